// The expected result of the filter module, from the reference.
#include "tests/host/dog_expectation.h"

#include "colour/colour_convert.h"
#include "tests/filter/reference_dog.h"

#include <gtest/gtest.h>

using imageio::Document;
using imageio::Mode;

namespace {

uint32_t Sample(const Document& d, size_t i) { return d.depth == 8 ? d.samples8[i] : d.samples16[i]; }
void SetSample(Document* d, size_t i, uint32_t v) {
  if (d->depth == 8) d->samples8[i] = uint8_t(v);
  else d->samples16[i] = uint16_t(v);
}

}  // namespace

Document ExpectedDogResult(const Document& in, const Rect& r, float w1, float w2, float gain) {
  const int K = in.colourPlanes, E = in.extraPlanes, planes = K + E;
  const bool converted = in.mode == Mode::cmyk || in.mode == Mode::lab;
  const int W = converted || in.mode == Mode::rgb ? 3 : 1;
  // Full scale of 16-bit samples is 32768 here, not 65535.
  const uint32_t top = in.depth == 8 ? 255 : 32768;
  const int width = r.right - r.left, height = r.bottom - r.top;
  RefImage ref;
  ref.width = width;
  ref.height = height;
  ref.samplesPerPixel = W;
  ref.bytesPerSample = in.depth / 8;
  ref.samples.resize(size_t(width) * size_t(height) * size_t(W));
  std::vector<uint16_t> row(size_t(width) * size_t(K));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Samples are interleaved by pixel. With a width of 40, 5 planes and a rectangle from top 3,
      // left 5, the first pixel starts at (3 x 40 + 5) x 5 = 625.
      const size_t pixel = (size_t(y + r.top) * size_t(in.width) + size_t(x + r.left)) * size_t(planes);
      // The first extra plane decides, and only 0 counts as transparent. An 8-bit RGB pixel with 0
      // there enters as 255, 255, 255; with 1 it keeps its colours.
      const bool transparent = E > 0 && Sample(in, pixel + size_t(K)) == 0;
      for (int k = 0; k < K; ++k) row[size_t(x * K + k)] = uint16_t(transparent ? top : Sample(in, pixel + size_t(k)));
    }
    if (in.depth == 8) {
      std::vector<uint8_t> bytes(row.begin(), row.end());
      if (in.mode == Mode::cmyk) _ConvertCMYK8toRGB24(bytes.data(), width);
      if (in.mode == Mode::lab) _ConvertLAB8toRGB24(bytes.data(), width);
      // Conversion works in place and leaves RGB packed at the front: of a CMYK row's width x 4
      // samples the first width x 3 are taken.
      for (size_t i = 0; i < size_t(width * W); ++i) ref.samples[size_t(y) * size_t(width * W) + i] = bytes[i];
    } else {
      if (in.mode == Mode::cmyk) _ConvertCMYK16toRGB48(row.data(), width);
      if (in.mode == Mode::lab) _ConvertLAB16toRGB48(row.data(), width);
      for (size_t i = 0; i < size_t(width * W); ++i) ref.samples[size_t(y) * size_t(width * W) + i] = row[i];
    }
  }
  RefImage out;
  EXPECT_EQ(ReferenceDOG(ref, w1, w2, gain, -1, 0, &out), 0);
  // Starting from a copy keeps the extra planes and the pixels outside the rectangle, since the
  // loop below stores colour planes alone.
  Document expected = in;
  for (int y = 0; y < height; ++y) {
    // Room for four samples a pixel, because RGB grows to CMYK in place: 34 pixels go from 102
    // samples to 136.
    std::vector<uint16_t> back(size_t(width) * 4);
    for (size_t i = 0; i < size_t(width * W); ++i) back[i] = uint16_t(out.samples[size_t(y) * size_t(width * W) + i]);
    if (in.depth == 8) {
      std::vector<uint8_t> bytes(back.begin(), back.end());
      if (in.mode == Mode::cmyk) _ConvertRGB24toCMYK8(bytes.data(), width);
      if (in.mode == Mode::lab) _ConvertRGB24toLAB8(bytes.data(), width);
      std::copy(bytes.begin(), bytes.end(), back.begin());
    } else {
      if (in.mode == Mode::cmyk) _ConvertRGB48toCMYK16(back.data(), width);
      if (in.mode == Mode::lab) _ConvertRGB48toLAB16(back.data(), width);
    }
    for (int x = 0; x < width; ++x) {
      const size_t pixel = (size_t(y + r.top) * size_t(in.width) + size_t(x + r.left)) * size_t(planes);
      // K fits each mode's row: grey and RGB rows hold W = K samples a pixel, and converted rows
      // are back at K.
      for (int k = 0; k < K; ++k) SetSample(&expected, pixel + size_t(k), back[size_t(x * K + k)]);
    }
  }
  return expected;
}

