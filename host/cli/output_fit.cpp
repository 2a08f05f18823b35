/*
 * Works out what becomes of a page on its way to the output. ReportStorageChanges only speaks of
 * it and leaves the page alone; FitPageForOutput changes the page. OutputConverts and OutputShape
 * answer from a shape, without touching pixels, and rest on the same condition as
 * FitPageForOutput, JPEG without strict, so a change to one has to be made in the others.
 */
#include "host/cli/output_fit.h"

#include "host/cli/filter_file.h"
#include "host/imageio/jpeg_fit.h"

namespace filterhost {

void ReportStorageChanges(const std::string& label, const imageio::Document& page) {
  constexpr int kTiffPalette = 3;
  // A TIFF page whose photometric value is 3 counts as a palette page even when its palette flag
  // is unset.
  const bool palette = page.file.palette || (page.file.format == imageio::FileFormat::tiff &&
                                             page.file.photometric == kTiffPalette);
  // Palette is tested first, so a 4-bit palette page gets the RGB notice and not the grey one.
  if (palette) {
    Report(label + ": a palette image; written as RGB, since the filter makes colours the palette lacks");
  } else if (page.file.bitsPerSample < 8 && page.mode == imageio::Mode::grey) {
    Report(label + ": a " + std::to_string(page.file.bitsPerSample) +
           "-bit grey image; written as 8-bit grey, since the filter makes greys between its levels");
  }
}

void FitPageForOutput(imageio::FileFormat format, bool strict, const std::string& label, imageio::Document* page) {
  if (format != imageio::FileFormat::jpeg || strict) return;
  // Converts *page in place; the text returned names the conversion, and an empty one gives no
  // notice.
  const std::string what = imageio::FitForJpeg(*page);
  if (!what.empty()) Report(label + ": written as JPEG with " + what + " (--strict refuses instead)");
}

bool OutputConverts(imageio::FileFormat format, bool strict, const imageio::Document& shape) {
  return format == imageio::FileFormat::jpeg && !strict && imageio::JpegFitConverts(shape);
}

imageio::Document OutputShape(imageio::FileFormat format, bool strict, const imageio::Document& shape) {
  if (!OutputConverts(format, strict, shape)) return shape;
  return imageio::JpegFitShape(shape);
}

}  // namespace filterhost
