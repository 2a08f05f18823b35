// What the host should hold for a file sample, written out from the host's
// conventions, and a comparison of a whole document with a file's samples.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/imageio/document.h"
#include "tests/host/imageio/fixtures.h"

namespace expect {

// Per file sample: 'c' same meaning, 'i' inverted (min-is-white, 8-bit CMYK),
// 's' signed in the file (CIELab a, b).
inline uint32_t Host8(uint32_t raw, int bits, char conv) {
  uint32_t top = (1u << bits) - 1;
  uint32_t v = bits == 8 ? raw : raw * 255u / top;
  if (conv == 'i') return 255u - v;
  if (conv == 's') return v ^ 0x80u;
  return v;
}

// The file value with the file's convention undone, on 0..65535.
inline uint32_t Canonical16(uint32_t raw, char conv) {
  if (conv == 'i') return 65535u - raw;
  if (conv == 's') return raw ^ 0x8000u;
  return raw;
}

// The host's 16-bit scale, written out as the formula is stated.
inline uint32_t Host16(uint32_t raw, char conv) { return (Canonical16(raw, conv) * 32768u + 32767u) / 65535u; }
inline uint32_t File16(uint32_t host) { return (host * 65535u + 16384u) / 32768u; }

inline float Host32(uint32_t raw, char conv) {
  float f = fixtures::AsFloat(raw);
  if (conv == 'i') f = 1.0f - f;
  if (std::isnan(f) || f < 0.0f) return 0.0f;
  return f > 1.0f ? 1.0f : f;
}

inline double HostSample(const imageio::Document& doc, size_t i) {
  switch (doc.depth) {
    case 8: return doc.samples8[i];
    case 16: return doc.samples16[i];
    default: return doc.samples32[i];
  }
}

// Every sample of doc against raw under the conventions `conv` (one letter
// per file sample, or one letter for all). Reports the first mismatch only.
inline ::testing::AssertionResult SamplesMatch(const imageio::Document& doc, const fixtures::Raw& raw,
                                               const std::string& conv) {
  if (doc.width != raw.width || doc.height != raw.height || doc.planes() != raw.spp)
    return ::testing::AssertionFailure() << "shape " << doc.width << "x" << doc.height << "x" << doc.planes()
                                         << " instead of " << raw.width << "x" << raw.height << "x" << raw.spp;
  for (size_t i = 0; i < raw.count(); ++i) {
    char c = conv.size() == 1 ? conv[0] : conv[i % static_cast<size_t>(raw.spp)];
    double want = doc.depth == 8    ? Host8(raw.v[i], raw.bits, c)
                  : doc.depth == 16 ? Host16(raw.v[i], c)
                                    : Host32(raw.v[i], c);
    double got = HostSample(doc, i);
    if (want != got)
      return ::testing::AssertionFailure() << "sample " << i << " (plane " << i % static_cast<size_t>(raw.spp)
                                           << ", file value " << raw.v[i] << "): host " << got << ", expected " << want;
  }
  return ::testing::AssertionSuccess();
}

// The layout a reader gave the document: mode, depth and plane counts, with
// every field that differs reported.
inline ::testing::AssertionResult LayoutIs(const imageio::Document& doc, imageio::Mode mode, int depth, int colour,
                                           int extra) {
  std::string wrong;
  auto check = [&wrong](const char* field, int got, int want) {
    if (got != want)
      wrong += (wrong.empty() ? "" : ", ") + std::string(field) + " " + std::to_string(got) + " instead of " +
               std::to_string(want);
  };
  check("mode", static_cast<int>(doc.mode), static_cast<int>(mode));
  check("depth", doc.depth, depth);
  check("colour planes", doc.colourPlanes, colour);
  check("extra planes", doc.extraPlanes, extra);
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong;
}

// Raw samples equal, with the first difference reported.
inline ::testing::AssertionResult RawEqual(const fixtures::Raw& got, const fixtures::Raw& want) {
  if (got.width != want.width || got.height != want.height || got.spp != want.spp || got.bits != want.bits)
    return ::testing::AssertionFailure() << "shape " << got.width << "x" << got.height << "x" << got.spp << " "
                                         << got.bits << "-bit instead of " << want.width << "x" << want.height << "x"
                                         << want.spp << " " << want.bits << "-bit";
  for (size_t i = 0; i < want.count(); ++i)
    if (got.v[i] != want.v[i])
      return ::testing::AssertionFailure() << "sample " << i << ": " << got.v[i] << " instead of " << want.v[i];
  return ::testing::AssertionSuccess();
}

}  // namespace expect
