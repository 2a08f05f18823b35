/*
 * Decides how each TIFF sample maps to a document sample, which texts are carried over and which
 * compressions can be kept. The reader asks for the roles once per page and then applies them to
 * every row.
 */
#include "host/imageio/tiff_layout.h"

#include <tiffio.h>

namespace imageio {

std::vector<SampleRole> TiffSampleRoles(int photometric, Mode mode, int depth, int samplesPerPixel) {
  std::vector<SampleRole> roles(static_cast<size_t>(samplesPerPixel), SampleRole::copy);
  // Multichannel planes keep the file's values, and an empty list has no roles[0] to set.
  if (roles.empty() || mode == Mode::multichannel) return roles;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: roles[0] = SampleRole::invert; break;
    case PHOTOMETRIC_PALETTE: roles[0] = SampleRole::palette; break;
    case PHOTOMETRIC_SEPARATED:
      // The host's 8-bit CMYK has 255 = no ink; its 16-bit CMYK, like the file, 0.
      if (depth == 8)
        for (size_t i = 0; i < 4 && i < roles.size(); ++i) roles[i] = SampleRole::invert;
      break;
    case PHOTOMETRIC_CIELAB:
      // L and any extra samples stay copy; ICC Lab, stored with the offset already, takes the
      // default.
      for (size_t i = 1; i < 3 && i < roles.size(); ++i) roles[i] = SampleRole::flipSign;
      break;
    default: break;
  }
  return roles;
}

const TiffTextTag kTiffTextTags[] = {
    {TIFFTAG_IMAGEDESCRIPTION, "Description"},
    {TIFFTAG_MAKE, "Make"},
    {TIFFTAG_MODEL, "Model"},
    {TIFFTAG_SOFTWARE, "Software"},
    {TIFFTAG_DATETIME, "Date Time"},
    {TIFFTAG_ARTIST, "Author"},
    {TIFFTAG_HOSTCOMPUTER, "Host Computer"},
    {TIFFTAG_COPYRIGHT, "Copyright"},
    {TIFFTAG_DOCUMENTNAME, "Title"},
    {TIFFTAG_PAGENAME, "Page Name"},
};
// Computed here because the header declares the array without a size.
const int kTiffTextTagCount = static_cast<int>(sizeof kTiffTextTags / sizeof kTiffTextTags[0]);

bool TiffCompressionKept(int compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
      break;
    default:
      return false;  // lossy, bilevel-only or unknown
  }
  // A lossless codec may still be left out of the libtiff build.
  return TIFFIsCODECConfigured(static_cast<uint16_t>(compression)) != 0;
}

}  // namespace imageio
