/*
 * Runs the filter on a plain array of samples and brings the outcome back for comparison.
 * RunFilter copies the samples into a named image, calls the filter for their depth, and reads the
 * pixels back whatever the status. Meanwhile the progress and cancel callbacks record into the
 * shared gProbe, which a test resets before a run whose calls it checks. The engine settings are
 * process-wide too: UseEngine overwrites them and RestoreEngine puts them back.
 */
#include "tests/filter/filter_test_support.h"

#include <cstdio>
#include <cstring>

#include "filter/dog_filter.h"
#include "platform/control.h"
#include "tests/imagestore/image_test_support.h"

ProgressProbe gProbe;

void DoProgress(RunContext*, SInt32 done, SInt32 total) {
  if (std::this_thread::get_id() != gProbe.testThread) gProbe.offThread = true;
  gProbe.progress.push_back({done, total});
}

// Compares the count before raising it, so cancelAtCall = 0 cancels at the first call and -1
// matches none.
Boolean CommandPeriod(RunContext*) {
  if (std::this_thread::get_id() != gProbe.testThread) gProbe.offThread = true;
  return gProbe.periodCalls++ == gProbe.cancelAtCall;
}

// Must run on the thread that will call the filter: until then testThread is the id of no thread,
// and every callback would count as off-thread.
void ResetProbe(int cancelAtCall) {
  gProbe = ProgressProbe();
  gProbe.cancelAtCall = cancelAtCall;
  gProbe.testThread = std::this_thread::get_id();
}

// Small strips and no size threshold make even tiny images use every thread
// and many strips in flight.
// Memory images are read and written by the computing threads themselves,
// file images through the calling thread; strips of fewer than 7 rows are
// read by several strips on either side.
const std::vector<EngineConfig> kEngines = {
    {"plain", 1, 0, 0, 0, false},
    {"vector_1_thread", 0, 1, 0, 0, false},
    {"vector_2_threads_strip_7", 0, 2, 7, 1, false},
    {"vector_3_threads_strip_2", 0, 3, 2, 1, false},
    {"vector_8_threads_strip_1", 0, 8, 1, 1, false},
    {"vector_default", 0, 0, 0, 0, false},
    {"file_plain", 1, 0, 0, 0, true},
    {"file_vector_1_thread", 0, 1, 0, 0, true},
    {"file_vector_3_threads_strip_2", 0, 3, 2, 1, true},
    {"file_vector_8_threads_strip_1", 0, 8, 1, 1, true},
};

// Copied at static initialisation, before any test changes the settings; both functions below
// start from this copy.
static DOGEngineSettings gSaved = gDOGEngine;

// Starts from the saved settings so nothing carries over from the previous configuration. A zero
// stripRows or minPixelsPerThread keeps the saved value, while usePlain and threads are copied
// even when zero.
void UseEngine(const EngineConfig& config) {
  gDOGEngine = gSaved;
  gDOGEngine.usePlain = config.usePlain;
  gDOGEngine.threads = config.threads;
  if (config.stripRows) gDOGEngine.stripRows = config.stripRows;
  if (config.minPixelsPerThread) gDOGEngine.minPixelsPerThread = config.minPixelsPerThread;
}

void RestoreEngine() { gDOGEngine = gSaved; }

// Needs a width of at least 2, since the first two pixels of row 0 pin the lowest and highest
// brightness and so fix the stretch scale.
StepImage StepFixture(int width, int height, int spp, int bytesPerSample, uint32_t seed) {
  StepImage step;
  step.lowest = bytesPerSample == 1 ? 10 : 100;
  step.span = bytesPerSample == 1 ? 200 : 25600;   // s = 1.275 or 1.28
  // 40 * 1.275 = 51 and 25 * 1.28 = 32.
  step.period = bytesPerSample == 1 ? 40 : 25;    // times s: whole samples
  RefImage& image = step.image;
  image = RandomImage(width, height, spp, bytesPerSample, seed);
  std::mt19937 random(seed);
  const int steps = step.span / step.period;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint32_t offset = random() % step.span;
      const bool onStep = y % 5 == 4 || (int)(random() % (uint32_t)width) < 3;
      // Picks one of steps + 1 multiples, both ends included: 0, 40 ... 200 for 8-bit samples.
      // Other pixels that land on a multiple by chance are moved up by one, which is off it
      // because period exceeds 1.
      if (onStep) offset = (uint32_t)((int)(random() % (uint32_t)(steps + 1)) * step.period);
      else if (offset % step.period == 0) offset++;
      if (y == 0 && x < 2) offset = x == 0 ? 0 : step.span;  // the range
      for (int c = 0; c < spp; c++) image.at(y, x * spp + c) = step.lowest + offset;
    }
  return step;
}

bool OnStep(const StepImage& step, uint32_t brightness) {
  return (brightness - step.lowest) % step.period == 0;
}

// A length byte of 10, then the ten characters. The literal is split because the F would otherwise
// be read as another hex digit of the escape.
static const unsigned char kName[] = "\x0a" "FilterTest";

// The caller owns the returned image and releases it with TossNamedImage; null means it could not
// be made as asked.
NamedImage* ToNamedImage(const RefImage& image, bool onDisk) {
  NamedImage* named = nullptr;
  // With no temporary memory the store keeps the pixels in a file.
  if (onDisk) PlatformSetTempMemoryLimit(0);
  OSErr made = MakeNamedImage(kName, 0, (SInt16)image.width, (SInt16)image.height,
                              (SInt16)(image.samplesPerPixel * image.bytesPerSample), &named);
  PlatformSetTempMemoryLimit(-1);
  // Also refuses an image that landed in the wrong kind of storage, so a file configuration can't
  // pass while really testing memory.
  if (made != noErr || (named->dataHandle != nullptr) == onDisk) {
    if (named) TossNamedImage(kName, named);
    return nullptr;
  }
  imagetest::PutImageRows(named, image);
  return named;
}

RefImage FromNamedImage(NamedImage* named, int spp, int bytesPerSample) {
  NamedImageInfo info;
  GetImageData(named, &info);
  RefImage image;
  image.width = info.width;
  image.height = info.height;
  image.samplesPerPixel = spp;
  image.bytesPerSample = bytesPerSample;
  image.samples.resize((size_t)image.width * image.height * spp);
  std::vector<uint8_t> row((size_t)image.width * spp * bytesPerSample);
  for (int y = 0; y < image.height; y++) {
    GetLine(named, 0, y, (SInt32)row.size(), row.data());
    for (int i = 0; i < image.width * spp; i++) {
      if (bytesPerSample == 1)
        image.at(y, i) = row[i];
      else {
        // Copied bytewise because the row buffer holds plain bytes, not uint16_t objects.
        uint16_t v;
        std::memcpy(&v, &row[2 * i], 2);
        image.at(y, i) = v;
      }
    }
  }
  return image;
}

// Returns the filter's status, or -9999 with *result unchanged when the image could not be built.
// DOG16 takes no showProgress, so the argument has no effect on 16-bit images.
SInt32 RunFilter(const RefImage& image, float w1, float w2, float G, RefImage* result, UInt8 showProgress,
                 bool onDisk) {
  NamedImage* named = ToNamedImage(image, onDisk);
  if (!named) return -9999;
  static RunContext context;  // large; one is enough
  // The context is shared by all runs, so it is cleared each time; this also means RunFilter can't
  // be called from two threads at once.
  std::memset(&context, 0, sizeof context);
  context.width = (SInt16)image.width;
  context.height = (SInt16)image.height;
  context.colourPlanes = (SInt16)image.samplesPerPixel;
  SInt32 status = image.bytesPerSample == 1 ? DOG8(named, &context, w1, w2, G, showProgress)
                                            : DOG16(named, &context, w1, w2, G);
  *result = FromNamedImage(named, image.samplesPerPixel, image.bytesPerSample);
  TossNamedImage(kName, named);
  return status;
}

std::string Describe(const RefImage& image, float w1, float w2, float G) {
  char text[200];
  std::snprintf(text, sizeof text, "%dx%d spp=%d bits=%d w1=%g w2=%g G=%g", image.width, image.height,
                image.samplesPerPixel, 8 * image.bytesPerSample, w1, w2, G);
  return text;
}

// Compares sample counts and values but not width or height. Differing counts give 0, the same
// answer as a difference in the first sample, so only -1 means equal.
long FirstDifference(const RefImage& a, const RefImage& b) {
  if (a.samples.size() != b.samples.size()) return 0;
  for (size_t i = 0; i < a.samples.size(); i++)
    if (a.samples[i] != b.samples[i]) return (long)i;
  return -1;
}
