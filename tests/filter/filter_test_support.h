// Test fixtures for the filter: images in and out of named images, a
// recording progress and cancel pair, and the engine configurations.
#pragma once
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interface/run_context.h"
#include "filter/dog_internal.h"
#include "hwy/targets.h"
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "tests/filter/reference_dog.h"
#include "tests/random_images.h"

// What DoProgress and CommandPeriod saw; CommandPeriod answers true on call
// number cancelAtCall (0-based), -1 for never.
struct ProgressProbe {
  std::vector<std::pair<int, int>> progress;
  int periodCalls = 0;
  int cancelAtCall = -1;
  bool offThread = false;  // a call came from a thread other than the test's
  std::thread::id testThread;
};
extern ProgressProbe gProbe;
void ResetProbe(int cancelAtCall = -1);

struct EngineConfig {
  const char* name;
  UInt8 usePlain;
  SInt32 threads;
  SInt32 stripRows;
  SInt32 minPixelsPerThread;
  bool onDisk;  // the image in a file: its rows move through the calling thread
};
void UseEngine(const EngineConfig& config);
void RestoreEngine();
extern const std::vector<EngineConfig> kEngines;

// Guards for what a test changes for the whole process: put back when the
// guard goes, also when a failed assertion leaves the test early.
// Highway's dispatch forced onto one target; back to the machine's best.
struct ForcedTarget {
  explicit ForcedTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }
  ~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }
  ForcedTarget(const ForcedTarget&) = delete;
  ForcedTarget& operator=(const ForcedTarget&) = delete;
};
// A cap on the filter's worker threads; back to none (the machine's cores).
struct ThreadCap {
  explicit ThreadCap(SInt32 count) { PlatformSetMaxWorkerThreads(count); }
  ~ThreadCap() { PlatformSetMaxWorkerThreads(0); }
  ThreadCap(const ThreadCap&) = delete;
  ThreadCap& operator=(const ThreadCap&) = delete;
};
// The strip engine configured for a test; back to its defaults.
struct EngineInUse {
  explicit EngineInUse(const EngineConfig& config) { UseEngine(config); }
  ~EngineInUse() { RestoreEngine(); }
  EngineInUse(const EngineInUse&) = delete;
  EngineInUse& operator=(const EngineInUse&) = delete;
};

using fixtures::RandomImage;
// Brightness in lowest ... lowest + span, whose stretch scale (T / span)
// takes every multiple of `period` above lowest exactly onto a step of the
// samples. With w1 = 0 and G = 0 the response is the brightness itself, so
// no estimate can settle those pixels: each row holds a few of them (exact
// single pixels), every fifth row nothing else (exact whole rows). Grey, or
// R = G = B.
struct StepImage {
  RefImage image;
  uint32_t lowest, span, period;
};
StepImage StepFixture(int width, int height, int spp, int bytesPerSample, uint32_t seed);
bool OnStep(const StepImage& step, uint32_t brightness);

NamedImage* ToNamedImage(const RefImage& image, bool onDisk = false);
RefImage FromNamedImage(NamedImage* image, int spp, int bytesPerSample);

// Runs DOG8 or DOG16 (by the image's depth) on a copy of image; the result
// image and status come back.
SInt32 RunFilter(const RefImage& image, float w1, float w2, float G, RefImage* result, UInt8 showProgress = 1,
                 bool onDisk = false);
std::string Describe(const RefImage& image, float w1, float w2, float G);
// Index of the first differing sample, or -1.
long FirstDifference(const RefImage& a, const RefImage& b);

inline void PrintTo(const EngineConfig& config, std::ostream* out) { *out << config.name; }
