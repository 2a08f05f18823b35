// The one maker of random host documents for the tests: every sample of an
// allocated document drawn from a seed, within the host's ranges.
#pragma once
#include <random>

#include "host/imageio/document.h"

namespace fixtures {

// Fills the samples of every depth that doc holds: 8-bit samples with any
// byte, 16-bit ones on 0..32768, 32-bit ones on 0..1 in steps of 1/1000.
// The same seed gives the same samples.
inline void FillRandom(imageio::Document& doc, unsigned seed) {
  std::mt19937 random(seed);
  for (uint8_t& s : doc.samples8) s = uint8_t(random());
  for (uint16_t& s : doc.samples16) s = uint16_t(random() % 32769);
  for (float& s : doc.samples32) s = float(random() % 1001) / 1000.0f;
}

}  // namespace fixtures
