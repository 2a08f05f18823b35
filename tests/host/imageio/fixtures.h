// Test files made and read with libpng, libtiff and libjpeg directly, so
// that the host's readers and writers are checked against the libraries'
// own view of the bytes, not against themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace fixtures {

// Samples as a file stores them, before any convention: unsigned integers
// of `bits` bits, or float bit patterns when isFloat.
struct Raw {
  int width = 0;
  int height = 0;
  int spp = 1;
  int bits = 8;
  bool isFloat = false;
  std::vector<uint32_t> v;  // interleaved per pixel

  uint32_t at(int x, int y, int s) const {
    return v[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * static_cast<size_t>(spp) +
             static_cast<size_t>(s)];
  }
  size_t count() const { return v.size(); }
};

// Random samples with the extremes included; floats mostly in [0, 1] with a
// few outside it.
Raw MakeRaw(int width, int height, int spp, int bits, bool isFloat, uint32_t seed);
float AsFloat(uint32_t bits);
uint32_t FloatBits(float value);

struct TiffRecipe {
  int photometric = 1;  // PHOTOMETRIC_MINISBLACK
  bool separate = false;
  int compression = 1;
  int predictor = 0;  // 0: not set
  int tile = 0;       // tile width and height, 0 for strips
  int rowsPerStrip = 0;
  int sampleFormat = 0;  // 0: from Raw::isFloat
  bool bigEndian = false;
  int bitsTag = 0;  // a BitsPerSample tag other than Raw::bits (data left as packed)
  std::vector<uint16_t> extraSamples;
  int inkSet = 0;
  std::string inkNames;  // NUL-separated
  std::vector<uint16_t> colourMap;  // red, green, blue tables one after another
  float xResolution = 0, yResolution = 0;
  int resolutionUnit = 2;
  int orientation = 0;
  std::vector<uint8_t> icc;
  std::string description;
  bool jpegYCbCr = false;  // JPEG compression of YCbCr data, RGB given
};

bool MakeTiff(const std::string& path, const Raw& raw, const TiffRecipe& recipe);

struct RawTiff {
  Raw raw;
  int photometric = -1;
  int planar = 1;
  int compression = 1;
  int predictor = 1;
  int sampleFormat = 1;
  std::vector<uint16_t> extraSamples;
  int inkSet = 0;
  float xResolution = 0, yResolution = 0;
  int resolutionUnit = 0;
  int orientation = 0;
  std::vector<uint8_t> icc;
  std::string description;
};

// Reads any strip or tile layout; false when libtiff cannot.
bool ReadRawTiff(const std::string& path, RawTiff& out);

struct PngRecipe {
  int colourType = 0;  // PNG_COLOR_TYPE_*
  bool interlace = false;
  std::vector<uint8_t> palette;       // r, g, b per entry
  std::vector<uint8_t> paletteAlpha;  // tRNS of a palette
  bool transparentColour = false;     // tRNS of grey or RGB
  uint16_t transparent[3] = {};       // grey in [0], or r, g, b
  std::vector<uint8_t> icc;
  uint32_t ppmX = 0, ppmY = 0;        // pHYs in pixels per metre
  std::vector<uint8_t> exif;
  std::vector<std::pair<std::string, std::string>> texts;
};

bool MakePng(const std::string& path, const Raw& raw, const PngRecipe& recipe);

struct RawPng {
  Raw raw;  // samples as stored (palette indices for palettes)
  int colourType = -1;
  bool interlace = false;
  std::vector<uint8_t> icc;
  uint32_t ppmX = 0, ppmY = 0;
  int ppmUnit = -1;
  std::vector<uint8_t> exif;
  std::vector<std::pair<std::string, std::string>> texts;
};

bool ReadRawPng(const std::string& path, RawPng& out);

struct JpegRecipe {
  int colourSpace = 1;  // J_COLOR_SPACE: 1 grey, 2 RGB, 4 CMYK
  int quality = 95;
  bool fullChroma = false;  // 4:4:4 instead of 4:2:0
  bool dropApp14 = false;   // remove the APP14 marker libjpeg writes for CMYK
  std::vector<uint8_t> exif;  // APP1 body after "Exif\0\0"
  std::vector<uint8_t> icc;
  int densityUnit = 0, xDensity = 0, yDensity = 0;
  std::string comment;
};

bool MakeJpeg(const std::string& path, const Raw& raw, const JpegRecipe& recipe);

struct RawJpeg {
  Raw raw;            // samples as libjpeg decodes them
  int colourSpace = 0;  // the file's J_COLOR_SPACE
  bool hasApp14 = false;
  bool hasExif = false;
  std::vector<uint8_t> icc;
  int densityUnit = -1, xDensity = 0, yDensity = 0;
};

bool ReadRawJpeg(const std::string& path, RawJpeg& out);

// A small ICC profile that libpng accepts: class 'mntr', the given colour
// space ("GRAY", "RGB ", "CMYK", "Lab ") and a few XYZ tags.
std::vector<uint8_t> MinimalIcc(const char colourSpace[4]);

// A big-endian Exif block with IFD0 holding only the orientation.
std::vector<uint8_t> OrientationExif(int orientation);

std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

using dogtest::TempFolder;

}  // namespace fixtures
