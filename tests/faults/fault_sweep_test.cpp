// Whole filterhost runs of one file (read, plug-in run, blend through the
// mask, write) with exactly one platform operation failing on purpose: every
// allocation in turn, and every file write in turn while the named images
// live in files. After each run: the ending code is the one the failure
// calls for, the host said so, nothing of the platform layer is left
// allocated or open, the private image folder is empty, and the output file
// is absent or byte for byte the clean run's output, which itself matches the
// filter's reference.
#include "tests/host/dog_expectation.h"
#include "host/cli/filter_file.h"
#include "host/core/mask_blend.h"
#include "host/core/status_text.h"
#include "host/imageio/image_file.h"
#include "platform/control.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/random_images.h"
#include "tests/temp_folder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using imageio::Document;
using imageio::Mode;

constexpr float kW1 = 1.0f, kW2 = 4.0f, kGain = 120.0f;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The names in a folder, without . and ..
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// Files inside every private image folder under root.
std::vector<std::string> ImageFilesLeft(const std::string& root) {
  std::vector<std::string> left;
  for (const std::string& name : Entries(root)) {
    if (name.rfind("dogimages-", 0) != 0) continue;
    for (const std::string& file : Entries(root + "/" + name)) left.push_back(name + "/" + file);
  }
  return left;
}

hostcore::Descriptor Values() {
  hostcore::Descriptor d;
  d.values = {hostcore::FloatValue(FOUR_CHAR_CODE("DOGa"), kW1), hostcore::FloatValue(FOUR_CHAR_CODE("DOGb"), kW2),
              hostcore::FloatValue(FOUR_CHAR_CODE("DOGc"), kGain)};
  return d;
}

// 8-bit RGB with an alpha plane (some pixels fully transparent), and a mask
// that selects an inner rectangle with graded strength.
void MakeRgbAlphaCase(const std::string& folder, std::string* input, std::string* mask) {
  Document doc;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(doc, 41, 23, 8, Mode::rgb, 3, 1, why)) << why;
  doc.extraKinds = {imageio::ExtraKind::unassociatedAlpha};
  fixtures::FillRandom(doc, 11);
  for (size_t i = 3; i < doc.samples8.size(); i += 4)
    if (doc.samples8[i - 1] % 6 == 0) doc.samples8[i] = 0;
  *input = folder + "/rgba.png";
  ASSERT_TRUE(imageio::WriteImageFile(*input, doc, why)) << why;

  Document m;
  ASSERT_TRUE(imageio::AllocateDocument(m, 41, 23, 8, Mode::grey, 1, 0, why)) << why;
  for (int y = 2; y < 20; ++y)
    for (int x = 3; x < 37; ++x) m.samples8[size_t(y) * 41 + size_t(x)] = uint8_t(40 + (x * 7 + y * 13) % 216);
  *mask = folder + "/mask.png";
  ASSERT_TRUE(imageio::WriteImageFile(*mask, m, why)) << why;
}

void MakeLab16Case(const std::string& folder, std::string* input) {
  const Document doc = fixtures::RandomDocument(Mode::lab, 16, 3, 0, 33, 19, 12);
  std::string why;
  *input = folder + "/lab16.tif";
  ASSERT_TRUE(imageio::WriteImageFile(*input, doc, why)) << why;
}

struct SweepCase {
  const char* name;
  bool lab16;                      // else 8-bit RGB with alpha and a mask
  PlatformFaultKind kind;
  bool fileImages;                 // named images forced into files
};

const SweepCase kSweeps[] = {
    {"rgb8 alpha mask, allocations", false, kPlatformFaultAllocation, false},
    {"rgb8 alpha mask, allocations, file images", false, kPlatformFaultAllocation, true},
    {"rgb8 alpha mask, file writes", false, kPlatformFaultFileWrite, true},
    {"lab16, allocations", true, kPlatformFaultAllocation, false},
    {"lab16, allocations, file images", true, kPlatformFaultAllocation, true},
    {"lab16, file writes", true, kPlatformFaultFileWrite, true},
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class FaultSweep : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    folder_ = dogtest::MakeTempFolder("dog-fault-sweep");
    ASSERT_FALSE(folder_.empty());
    // Preferences and image files go to folders of this test alone.
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
    ASSERT_EQ(mkdir((folder_ + "/out").c_str(), 0700), 0);
    output_ = folder_ + "/out/result" + (GetParam().lab16 ? ".tif" : ".png");
    prefs_ = folder_ + "/NORVpref";
  }
  void TearDown() override {
    PlatformFaultReset();
    PlatformSetTempMemoryLimit(-1);
    PlatformRemovePrivateFolder();
    dogtest::RemoveTempFolder(folder_);
  }

  // One run of filterhost's file step with a freshly loaded module, so that
  // the plug-in's first allocation (its globals) is part of every run.
  filterhost::ExitStatus Run(const filterhost::FilterSettings& base, std::string* messages) {
    hostcore::Module module;
    std::string why;
    EXPECT_TRUE(module.Load(DOG_MODULE_PATH, &why)) << why;
    filterhost::FilterSettings settings = base;
    settings.module = &module;
    testing::internal::CaptureStderr();
    const filterhost::ExitStatus status = filterhost::FilterFile(settings, input_, output_);
    *messages = testing::internal::GetCapturedStderr();
    return status;
  }

  std::string folder_, input_, output_, prefs_;
};

TEST_P(FaultSweep, EveryFailureEndsTheRunCleanly) {
  const SweepCase& c = GetParam();
  filterhost::FilterSettings settings;
  std::string maskFile, why;
  if (c.lab16) {
    MakeLab16Case(folder_, &input_);
  } else {
    MakeRgbAlphaCase(folder_, &input_, &maskFile);
    ASSERT_TRUE(filterhost::LoadMask(maskFile, &settings, &why)) << why;
  }
  settings.playback = Values();
  PlatformSetTempMemoryLimit(c.fileImages ? 0 : -1);

  // The clean run: its output is the reference of every later run. It also
  // leaves the preferences file that each run starts from.
  std::string messages;
  ASSERT_EQ(Run(settings, &messages), filterhost::kExitSuccess) << messages;
  {
    Document original, result;
    ASSERT_TRUE(imageio::ReadImageFile(input_, original, why)) << why;
    ASSERT_TRUE(imageio::ReadImageFile(output_, result, why)) << why;
    const Rect rect = c.lab16 ? Rect{0, 0, SInt16(original.height), SInt16(original.width)}
                              : *hostcore::MaskBounds(settings.mask, settings.maskWidth, settings.maskHeight);
    Document expected = ExpectedDogResult(original, rect, kW1, kW2, kGain);
    if (!c.lab16) hostcore::BlendThroughMask(original, settings.mask, rect, &expected);
    ASSERT_TRUE(result.samples8 == expected.samples8 && result.samples16 == expected.samples16);
  }
  const std::vector<uint8_t> golden = ReadBytes(output_);
  // Each run starts from the preferences the clean run wrote, with texts in
  // two string blocks and bytes in numeric fields that the plug-in does not
  // use; every run, whatever failed, must write them back as they were.
  std::vector<uint8_t> prefs = ReadBytes(prefs_);
  ASSERT_EQ(prefs.size(), 53248u);
  for (int block : {4, 40}) {
    const std::string text = "string preference " + std::to_string(block);
    std::memcpy(&prefs[size_t(1024 * (block + 1))], text.c_str(), text.size() + 1);
  }
  for (size_t i = 600; i < 700; ++i) prefs[i] = uint8_t(i);
  for (size_t i = 51000; i < 51100; ++i) prefs[i] = uint8_t(i * 3);
  const long liveBlocks = PlatformLiveAllocationCount(), openFiles = PlatformOpenFileCount();

  auto counted = [&](PlatformFaultKind kind) {
    std::remove(output_.c_str());
    WriteBytes(prefs_, prefs);
    PlatformFaultReset();
    EXPECT_EQ(Run(settings, &messages), filterhost::kExitSuccess) << messages;
    return PlatformFaultCount(kind);
  };
  const long total = counted(c.kind);
  ASSERT_GT(total, 0);
  const std::vector<uint8_t> prefsAfter = ReadBytes(prefs_);
  ASSERT_EQ(std::vector<uint8_t>(prefsAfter.begin() + 5120, prefsAfter.begin() + 6144),
            std::vector<uint8_t>(prefs.begin() + 5120, prefs.begin() + 6144));
  ASSERT_EQ(counted(c.kind), total) << "the count of operations must not vary between runs";
  // Writes to the image files come first; the preferences file's writes at
  // the end of the processing step are the last ones of a run, and a failure
  // there never reaches the result.
  long imageWrites = total;  // for allocations: every one
  if (c.kind == kPlatformFaultFileWrite) {
    PlatformSetTempMemoryLimit(-1);
    imageWrites = total - counted(kPlatformFaultFileWrite);
    PlatformSetTempMemoryLimit(0);
    ASSERT_GT(imageWrites, 0);
  }

  const OSErr failure = c.kind == kPlatformFaultAllocation ? memFullErr : dskFulErr;
  const std::string failureText = hostcore::DescribeStatus(failure);
  long ended = 0, handled = 0;
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << c.name << ": operation " << n << " of " << total);
    std::remove(output_.c_str());
    WriteBytes(prefs_, prefs);
    PlatformFaultReset();
    PlatformFaultArm(c.kind, n, false);
    const filterhost::ExitStatus status = Run(settings, &messages);
    const long fired = PlatformFaultFiredCount(c.kind);
    PlatformFaultReset();

    EXPECT_EQ(fired, 1);
    EXPECT_EQ(PlatformLiveAllocationCount(), liveBlocks);
    EXPECT_EQ(PlatformOpenFileCount(), openFiles);
    EXPECT_EQ(ImageFilesLeft(folder_), std::vector<std::string>{});
    // A failed write leaves its block as it was, except the first: when that
    // falls short, zeros are written for the rest of the numeric block.
    std::vector<uint8_t> expectedPrefs = prefsAfter;
    if (c.kind == kPlatformFaultFileWrite && n == imageWrites + 1)
      std::fill(expectedPrefs.begin(), expectedPrefs.begin() + 1024, 0);
    EXPECT_TRUE(ReadBytes(prefs_) == expectedPrefs) << "the preferences file changed";
    if (status == filterhost::kExitSuccess) {
      ++handled;
      EXPECT_EQ(ReadBytes(output_), golden);
      EXPECT_EQ(messages, "");
      EXPECT_EQ(Entries(folder_ + "/out"), std::vector<std::string>{"result" + output_.substr(output_.rfind('.'))});
    } else {
      ++ended;
      EXPECT_EQ(status, filterhost::kExitPlugInError);
      EXPECT_NE(messages.find("failed with " + failureText), std::string::npos) << messages;
      EXPECT_EQ(Entries(folder_ + "/out"), std::vector<std::string>{});
    }
    // The preferences file's own errors never reach the result. (Of the image
    // writes, a header that the clear writes again and the clear of a
    // selection image, which only drops the mask, leave the result as it is.)
    if (n > imageWrites) {
      EXPECT_EQ(status, filterhost::kExitSuccess);
    }
  }
  std::printf("[ fault sweep ] %s: %ld failed on purpose, %ld ended the run with %s, %ld handled with the exact "
              "result",
              c.name, total, ended, failureText.c_str(), handled);
  if (c.kind == kPlatformFaultFileWrite) std::printf(" (%ld of them the preferences file's)", total - imageWrites);
  std::printf("\n");
  // Where memory for a named image is refused, it falls back to a file and the
  // run succeeds; at least those faults are handled.
  if (c.kind == kPlatformFaultAllocation && !c.fileImages) {
    EXPECT_GT(handled, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultSweep, ::testing::ValuesIn(kSweeps),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The counters that the sweep relies on follow the platform calls.
TEST(LeakCounters, FollowBlocksHandlesAndOpenFiles) {
  const long blocks = PlatformLiveAllocationCount();
  const Size bytes = PlatformLiveAllocationBytes();
  PlatformResetPeakAllocationBytes();
  Ptr p = NewPtr(10);
  Handle h = NewHandle(3);
  OSErr err;
  Handle t = TempNewHandle(5, &err);
  EXPECT_EQ(PlatformLiveAllocationCount(), blocks + 3);
  SetHandleSize(h, 103);
  SetHandleSize(t, 1);
  EXPECT_EQ(PlatformLiveAllocationBytes(), bytes + 10 + 103 + 1);
  EXPECT_EQ(PlatformPeakAllocationBytes(), bytes + 10 + 103 + 5);
  PlatformFaultArm(kPlatformFaultAllocation, 1, false);
  EXPECT_EQ(NewPtr(1), nullptr);
  EXPECT_EQ(PlatformLiveAllocationCount(), blocks + 3);
  DisposePtr(p);
  DisposeHandle(h);
  DisposeHandle(t);
  DisposePtr(nullptr);
  EXPECT_EQ(PlatformLiveAllocationCount(), blocks);
  EXPECT_EQ(PlatformLiveAllocationBytes(), bytes);
  PlatformFaultReset();

  const long files = PlatformOpenFileCount();
  const char path[] = "/dev/null";
  Str255 name;
  name[0] = UInt8(sizeof path - 1);
  std::memcpy(name + 1, path, sizeof path - 1);
  FSSpec fsSpec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, name, &fsSpec), noErr);
  SInt16 refNum = 0;
  ASSERT_EQ(FSpOpenDF(&fsSpec, fsRdPerm, &refNum), noErr);
  EXPECT_EQ(PlatformOpenFileCount(), files + 1);
  EXPECT_EQ(FSClose(refNum), noErr);
  EXPECT_EQ(PlatformOpenFileCount(), files);
}

}  // namespace
