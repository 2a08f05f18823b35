// The tests' makers of random images, one per kind: a host document
// (imageio::Document) and the plug-in's image (the reference's RefImage, which
// imagetest::PutImageRows puts into a named image). Every sample is drawn from
// a seed within the range of its depth; the same seed gives the same samples.
#pragma once
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/imageio/document.h"
#include "tests/filter/reference_dog.h"

namespace fixtures {

// One sample of each depth: any byte; 0..32768, the 16-bit range of the host
// and the plug-in; 0..1 in steps of 1/1000.
inline uint8_t RandomSample8(std::mt19937& random) { return uint8_t(random()); }
inline uint16_t RandomSample16(std::mt19937& random) { return uint16_t(random() % 32769); }
inline float RandomSample32(std::mt19937& random) { return float(random() % 1001) / 1000.0f; }

// What a host document's samples hold besides noise.
struct RandomSamples {
  // About one pixel in n with its first extra plane 0 (fully transparent); 0
  // for none.
  int transparentOneIn = 0;
  // 16-bit samples drawn as file values (0..65535) and carried as the host
  // reads them, so that a file written from the document reads back alike.
  bool fileValues16 = false;
};

// Fills the samples of every depth that doc holds.
inline void FillRandom(imageio::Document& doc, unsigned seed, RandomSamples how = {}) {
  std::mt19937 random(seed);
  const size_t planes = size_t(doc.planes()), firstExtra = size_t(doc.colourPlanes);
  auto fill = [&](auto& samples, auto draw) {
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = draw();
      if (how.transparentOneIn > 0 && doc.extraPlanes > 0 && i % planes == firstExtra &&
          random() % unsigned(how.transparentOneIn) == 0)
        samples[i] = 0;
    }
  };
  fill(doc.samples8, [&] { return RandomSample8(random); });
  if (how.fileValues16) {
    doc.fileValues16.resize(doc.samples16.size());
    fill(doc.fileValues16, [&] { return uint16_t(random()); });
    for (size_t i = 0; i < doc.samples16.size(); ++i)
      doc.samples16[i] = uint16_t((uint32_t(doc.fileValues16[i]) * 32768 + 32767) / 65535);
  } else {
    fill(doc.samples16, [&] { return RandomSample16(random); });
  }
  fill(doc.samples32, [&] { return RandomSample32(random); });
}

// A document of that shape filled by FillRandom; throws when the host refuses
// the shape.
inline imageio::Document RandomDocument(imageio::Mode mode, int depth, int colour, int extra, int width, int height,
                                        unsigned seed, RandomSamples how = {}) {
  imageio::Document doc;
  std::string why;
  if (!imageio::AllocateDocument(doc, width, height, depth, mode, colour, extra, why)) throw std::runtime_error(why);
  FillRandom(doc, seed, how);
  return doc;
}

// An image of the plug-in's, 1 or 2 bytes a sample.
inline RefImage RandomImage(int width, int height, int spp, int bytesPerSample, unsigned seed) {
  RefImage image;
  image.width = width;
  image.height = height;
  image.samplesPerPixel = spp;
  image.bytesPerSample = bytesPerSample;
  image.samples.resize(size_t(width) * size_t(height) * size_t(spp));
  std::mt19937 random(seed);
  for (uint32_t& s : image.samples) s = bytesPerSample == 1 ? RandomSample8(random) : RandomSample16(random);
  return image;
}

}  // namespace fixtures
