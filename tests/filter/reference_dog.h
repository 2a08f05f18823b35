// A plain, slow statement of the filter's arithmetic: every response formed
// directly from the image, in the same order of operations per sample as
// the filter's definition. The tests compare the real filter against it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct RefImage {
  int width = 0;
  int height = 0;
  int samplesPerPixel = 1;
  int bytesPerSample = 1;
  std::vector<uint32_t> samples;  // row by row, width x samplesPerPixel each

  uint32_t& at(int row, int index) { return samples[(size_t)row * width * samplesPerPixel + index]; }
  uint32_t at(int row, int index) const { return samples[(size_t)row * width * samplesPerPixel + index]; }
};

// The image as the filter leaves it, and its result, when the user cancels
// before row cancelRow of pass cancelPass (cancelPass -1: never).
int ReferenceDOG(const RefImage& in, float w1, float w2, float G, int cancelPass, int cancelRow, RefImage* out);

// The unstretched response of every pixel, row by row.
void ReferenceResponses(const RefImage& in, float w1, float w2, float G, std::vector<double>* responses);
