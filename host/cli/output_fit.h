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

// Converts the pages that format cannot hold as they are but holds their
// colours (alpha or 16 bits into JPEG), with one notice each; with strict,
// none is converted and the writer refuses them.
void FitPagesForOutput(imageio::FileFormat format, bool strict, const std::string& input,
                       std::vector<imageio::Document>* pages);

}  // namespace filterhost
