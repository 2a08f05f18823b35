// What a page read from a file becomes in the output, said on stderr: the
// storage the filter's new colours cannot keep (palettes, 1-bit greys), and
// the conversions of images that the output format cannot hold as they are.
#pragma once
#include <string>
#include <vector>

#include "host/imageio/document.h"

namespace filterhost {

// One notice for a palette page (written as RGB) or a page of fewer than 8
// bits (written as 8-bit grey).
void ReportStorageChanges(const std::string& label, const imageio::Document& page);

// Converts a page that format cannot hold as it is but holds its colours
// (alpha or 16 bits into JPEG), with a notice; with strict, nothing is
// converted and the writer refuses it.
void FitPageForOutput(imageio::FileFormat format, bool strict, const std::string& label, imageio::Document* page);
// The shape such a page takes in the output, for the checks made before
// any page is written.
// Whether the page is converted for the output (which needs it whole).
bool OutputConverts(imageio::FileFormat format, bool strict, const imageio::Document& shape);
imageio::Document OutputShape(imageio::FileFormat format, bool strict, const imageio::Document& shape);

}  // namespace filterhost
