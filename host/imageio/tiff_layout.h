// Internal: how the samples of a TIFF file map onto the planes of a host
// document, shared by the TIFF reader and writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/imageio/document.h"

namespace imageio {

// What a file sample needs on its way to the host's convention (and back).
enum class SampleRole {
  copy,      // same meaning in file and host
  invert,    // top - v: min-is-white grey; 8-bit CMYK (file 0 = no ink)
  flipSign,  // CIELab a and b: signed in the file, offset in the host
  palette,   // an index into the colour map, three host planes
};

// The host role of each file sample for a photometric interpretation.
std::vector<SampleRole> TiffSampleRoles(int photometric, Mode mode, int depth, int samplesPerPixel);

// The TIFF ASCII tags kept as texts, with the keyword each one goes under.
struct TiffTextTag {
  uint32_t tag;
  const char* key;
};
extern const TiffTextTag kTiffTextTags[];
extern const int kTiffTextTagCount;

// Compressions that lose nothing and that libtiff here can write.
bool TiffCompressionKept(int compression);

}  // namespace imageio
