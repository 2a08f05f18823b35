// filterhost with the real filter module: random PNG files of many sizes and
// settings come out exactly as the filter's reference says, through the
// host's 16-bit scale; readable names, ranges and --info; four at once.
#include "tests/std_regex.h"  // first: the standard headers it quiets come in through it

#include "tests/host/child_process.h"
#include "tests/host/cli/filterhost_folder.h"
#include "tests/host/dog_expectation.h"
#include "filter/dog_settings.h"
#include "host/imageio/image_file.h"
#include "tests/random_images.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace {

using imageio::Document;
using imageio::Mode;

const std::string kHost = FILTERHOST_PATH;
const std::string kDog = DOG_MODULE_PATH;

// A random PNG-able document.
Document RandomFile(Mode mode, int depth, int alpha, int width, int height, unsigned seed) {
  return fixtures::RandomDocument(mode, depth, mode == Mode::rgb ? 3 : 1, alpha, width, height, seed,
                                  {.fileValues16 = true});
}

class FilterhostDog : public FilterhostFolderTest {
 protected:
  ChildResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--plugin", kDog});
    return RunChild(kHost, args, env, dir);
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // The file that filterhost must write for input with these settings.
  void ExpectOutput(const Document& in, const std::string& name, float w1, float w2, float gain) {
    Document out;
    std::string why;
    ASSERT_TRUE(imageio::ReadImageFile(Path(name), out, why)) << why;
    ExpectResult(in, out, w1, w2, gain);
  }
  // The document that filterhost must make of in with these settings.
  void ExpectResult(const Document& in, const Document& out, float w1, float w2, float gain) {
    const Document expected = ExpectedDogResult(in, Rect{0, 0, SInt16(in.height), SInt16(in.width)}, w1, w2, gain);
    if (in.depth == 8) {
      EXPECT_EQ(out.samples8, expected.samples8);
      return;
    }
    ASSERT_EQ(out.fileValues16.size(), in.fileValues16.size());
    for (size_t i = 0; i < in.fileValues16.size(); ++i) {
      // Back to the file scale, unless the plug-in left the host value alone.
      const uint32_t h = expected.samples16[i];
      const uint32_t file = h == in.samples16[i] ? in.fileValues16[i] : (h * 65535 + 16384) / 32768;
      ASSERT_EQ(out.fileValues16[i], file) << "sample " << i;
    }
  }
};

TEST_F(FilterhostDog, RandomPngsOfManySizesAndSettingsComeOutBitForBit) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{15, 1}, {16, 7}, {33, 20}, {61, 3}};
  const float settings[][3] = {{1, 4, 100}, {0, 0, 0}, {4, 10, 200}, {0.01f, 2.5f, 37.5f}, {3.3f, 0.2f, 150}};
  std::mt19937 random(42);
  int run = 0;
  for (Mode mode : {Mode::grey, Mode::rgb})
    for (int depth : {8, 16})
      for (int alpha : {0, 1})
        for (const Size& size : sizes) {
          const float* s = settings[run % 5];
          SCOPED_TRACE(testing::Message() << imageio::ModeName(mode) << depth << " alpha " << alpha << " "
                                          << size.width << "x" << size.height << " w1 " << s[0] << " w2 " << s[1]
                                          << " G " << s[2]);
          const Document in = RandomFile(mode, depth, alpha, size.width, size.height, unsigned(random()));
          Write("in.png", in);
          char w1[32], w2[32], g[32];
          std::snprintf(w1, sizeof w1, "DOGa=%.9g", s[0]);
          std::snprintf(w2, sizeof w2, "DOGb=%.9g", s[1]);
          std::snprintf(g, sizeof g, "DOGc=%.9g", s[2]);
          const ChildResult r = Run({"--param", w1, "--param", w2, "--param", g, "in.png", "out.png"});
          ASSERT_EQ(r.status, 0) << r.errors;
          ExpectOutput(in, "out.png", s[0], s[1], s[2]);
          ++run;
        }
}

TEST_F(FilterhostDog, ReadableNamesRangesAndTheModuleInfo) {
  const Document in = RandomFile(Mode::rgb, 8, 0, 20, 10, 5);
  Write("in.png", in);
  ChildResult r = Run({"--param", "first-width=1", "--param", "Second width=4", "--param", "gain=100", "in.png",
                       "named.png"});
  ASSERT_EQ(r.status, 0) << r.errors;
  ExpectOutput(in, "named.png", 1, 4, 100);

  struct Refusal {
    std::string param;
    std::string reasonPart;
  };
  const Refusal refusals[] = {{"DOGb=10.5", "10.5 is outside 0 to 10 for 'DOGb' (Second width)"},
                              {"Gain=lots", "'lots' is not a float value for 'DOGc' (Gain)"},
                              {"sigma=2", "unknown key 'sigma'"}};
  for (const Refusal& f : refusals) {
    r = Run({"--param", f.param, "in.png", "refused.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find(f.reasonPart), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("DOGa  First width: float 0 to 4 px^2, default 1"), std::string::npos) << r.errors;
    EXPECT_EQ(access(Path("refused.png").c_str(), F_OK), -1);
  }

  r = Run({"--info"});
  ASSERT_EQ(r.status, 0) << r.errors;
  for (const char* part : {"name: Difference of Gaussians", "category: Band Pass", "RGB 16-bit",
                           "DOGc  Gain: float 0 to 200 %, default 100"})
    EXPECT_NE(r.output.find(part), std::string::npos) << r.output;
}

// --version: the program's, the module's (from its version resource) and the
// image libraries' versions, one a line, on standard output.
TEST_F(FilterhostDog, VersionNamesTheProgramTheModuleAndTheLibraries) {
  const ChildResult r = Run({"--version"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  const std::regex expected(
      "filterhost [0-9]+\\.[0-9]+\\.[0-9]+\n"
      "module: Difference of Gaussians 1\\.0 \\(.*/dog\\.so\\)\n"
      "libpng 1\\.[0-9]+\\.[0-9]+\n"
      "libtiff 4\\.[0-9]+\\.[0-9]+\n"
      "libjpeg(-turbo [0-9.]+ \\(libjpeg [0-9a-z]+\\)| [0-9a-z]+)\n");
  EXPECT_TRUE(std::regex_match(r.output, expected)) << r.output;

  // A module that cannot be read is named as such; the rest still printed.
  const ChildResult missing = RunChild(kHost, {"--plugin", Path("none.so"), "--version"}, env, dir);
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.output.find("module: " + Path("none.so") + ": "), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("libtiff "), std::string::npos) << missing.output;
}

// A first run, before any preferences file: the last-used values are the
// settings' defaults, which --info advertises, the dialog opens at and a
// partial --param completes.
TEST_F(FilterhostDog, AFirstRunFiltersWithTheAdvertisedDefaults) {
  const float w1 = kDogSettings[kDogIndexW1].defaultValue, w2 = kDogSettings[kDogIndexW2].defaultValue,
              gain = kDogSettings[kDogIndexGain].defaultValue;
  const Document in = RandomFile(Mode::rgb, 8, 0, 30, 20, 6);
  Write("in.png", in);
  WriteText("ok.txt", "click 1\n");
  struct Case {
    std::vector<std::string> args;
    float w1, w2, gain;
  };
  const Case cases[] = {{{"--no-dialog"}, w1, w2, gain},
                        {{"--dialog-script", Path("ok.txt")}, w1, w2, gain},
                        {{"--param", "DOGa=2"}, 2, w2, gain},
                        {{"--param", "gain=50"}, w1, w2, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::remove((dir + "/config/NORVpref").c_str());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"in.png", "out.png"});
    const ChildResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.errors;
    ExpectOutput(in, "out.png", c.w1, c.w2, c.gain);
  }

  const ChildResult info = Run({"--info"});
  for (const DogSetting& setting : kDogSettings) {
    char line[128];
    std::snprintf(line, sizeof line, "%s: float %g to %g %s, default %g", setting.name, double(setting.minimum),
                  double(setting.maximum), setting.unit, double(setting.defaultValue));
    EXPECT_NE(info.output.find(line), std::string::npos) << line << " in " << info.output;
  }
}

// A -128 of the plug-in is a cancel (3) only when the user cancelled (here:
// Cancel in the dialog, whether or not the filter would have declined the
// image); the filter declining an image narrower than its kernel by itself
// leaves it unchanged (5), with the reason. No output either way.
TEST_F(FilterhostDog, NarrowImagesAreDeclinedUnchangedAndOnlyTheUsersCancelIsACancel) {
  Write("narrow.png", RandomFile(Mode::grey, 8, 0, 14, 30, 1));
  Write("wide.png", RandomFile(Mode::grey, 8, 0, 30, 30, 2));
  WriteText("ok.txt", "click 1\n");
  WriteText("cancel.txt", "click 2\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--param", "DOGa=1", "narrow.png"}, 5,
       "narrow.png: the image is narrower than 15 pixels; the filter leaves it unchanged; no output written"},
      {{"--dialog-script", "ok.txt", "narrow.png"}, 5, "narrow.png: the image is narrower than 15 pixels"},
      {{"--param", "DOGa=1", "--rect", "0,0,14,30", "wide.png"}, 5,
       "wide.png: the filter rectangle is narrower than 15"},
      {{"--dialog-script", "cancel.txt", "wide.png"}, 3, "wide.png: cancelled in the dialog; no output written"},
      {{"--dialog-script", "cancel.txt", "narrow.png"}, 3, "narrow.png: cancelled in the dialog; no output written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("out.png");
    const ChildResult r = Run(args);
    EXPECT_EQ(r.status, c.status) << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_EQ(access(Path("out.png").c_str(), F_OK), -1);
  }
}

// A TIFF-able document of random samples with a resolution and description
// of its own.
Document RandomPage(Mode mode, int depth, int colour, int alpha, int width, int height, unsigned seed) {
  Document d = fixtures::RandomDocument(mode, depth, colour, alpha, width, height, seed, {.fileValues16 = true});
  d.meta.resolution = {true, 100.0 + seed, 50.0 + seed, imageio::ResolutionUnit::inch};
  imageio::TextEntry description;
  description.key = "Description";
  description.value = "page " + std::to_string(seed);
  d.meta.texts.push_back(description);
  return d;
}

// Each page of a TIFF is its own document through the plug-in: the output
// holds every page in order, each filtered in its own mode and size with its
// own tags. A format of one page refuses such an input.
TEST_F(FilterhostDog, EveryPageOfATiffIsFilteredInTurn) {
  const std::vector<Document> pages = {RandomPage(Mode::rgb, 8, 3, 0, 30, 20, 1),
                                       RandomPage(Mode::grey, 16, 1, 1, 25, 18, 2),
                                       RandomPage(Mode::cmyk, 8, 4, 0, 20, 16, 3)};
  std::string why;
  ASSERT_TRUE(imageio::WriteImagePages(Path("pages.tif"), pages, why)) << why;
  const ChildResult r = Run({"--param", "DOGa=1.5", "pages.tif", "out.tif"});
  ASSERT_EQ(r.status, 0) << r.errors;
  std::vector<Document> out;
  ASSERT_TRUE(imageio::ReadImagePages(Path("out.tif"), out, why)) << why;
  ASSERT_EQ(out.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].mode, pages[i].mode);
    EXPECT_EQ(out[i].depth, pages[i].depth);
    EXPECT_EQ(out[i].extraPlanes, pages[i].extraPlanes);
    EXPECT_EQ(out[i].meta.resolution.x, pages[i].meta.resolution.x);
    ASSERT_EQ(out[i].meta.texts.size(), 1u);
    EXPECT_EQ(out[i].meta.texts[0].value, pages[i].meta.texts[0].value);
    ExpectResult(pages[i], out[i], 1.5f, 4, 100);
  }

  for (const char* output : {"out.png", "out.jpg"}) {
    const ChildResult refused = Run({"--param", "DOGa=1.5", "pages.tif", output});
    EXPECT_EQ(refused.status, 2) << refused.errors;
    EXPECT_NE(refused.errors.find("pages.tif: has 3 pages and " + std::string(output) + " can hold only one"),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(access(Path(output).c_str(), F_OK), -1);
  }
}

// Modes the filter passes through unfiltered are refused before the run,
// naming the modes it filters, unless --allow-unchanged lets them through
// as they are, with a notice.
TEST_F(FilterhostDog, ModesTheFilterDoesNotFilterAreRefusedUnlessAllowed) {
  struct Case {
    const char* name;
    Document page;
    const char* mode;
  };
  const Case cases[] = {{"grey32.tif", RandomPage(Mode::grey, 32, 1, 0, 20, 10, 4), "grey 32-bit"},
                        {"rgb32.tif", RandomPage(Mode::rgb, 32, 3, 1, 20, 10, 5), "RGB 32-bit"},
                        {"multi.tif", RandomPage(Mode::multichannel, 8, 2, 0, 20, 10, 6), "multichannel 8-bit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    ASSERT_TRUE(imageio::WriteImageFile(Path(c.name), c.page, why)) << why;
    ChildResult r = Run({"--param", "DOGa=1", c.name, "out.tif"});
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find(std::string(c.name) + ": Difference of Gaussians does not filter " + c.mode +
                            " images, which would come out unchanged; it filters grey 8-bit, RGB 8-bit"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(access(Path("out.tif").c_str(), F_OK), -1);

    r = Run({"--allow-unchanged", "--param", "DOGa=1", c.name, "out.tif"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("passed through unchanged"), std::string::npos) << r.errors;
    const Document out = Read("out.tif");
    Document in = Read(c.name);
    EXPECT_EQ(out.samples8, in.samples8);
    EXPECT_EQ(out.fileValues32, in.fileValues32);
    std::remove(Path("out.tif").c_str());
  }
}

// An animated PNG would lose its frames after the first: refused.
TEST_F(FilterhostDog, AnAnimatedPngIsRefused) {
  Write("still.png", RandomFile(Mode::rgb, 8, 0, 20, 10, 7));
  std::ifstream in(Path("still.png"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // acTL (2 frames, played once) right after IHDR, where animations have it.
  std::string actl("\0\0\0\x08" "acTL" "\0\0\0\x02\0\0\0\0", 16);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(actl.data() + 4), 12);
  for (int shift = 24; shift >= 0; shift -= 8) actl.push_back(char((crc >> shift) & 0xFF));
  bytes.insert(8 + 25, actl);
  std::ofstream(Path("animated.png"), std::ios::binary) << bytes;
  const ChildResult r = Run({"--param", "DOGa=1", "animated.png", "out.png"});
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_NE(r.errors.find("animated.png: an animated PNG"), std::string::npos) << r.errors;
  EXPECT_EQ(access(Path("out.png").c_str(), F_OK), -1);
}

// Four processes share the preferences folder and each make a private image
// folder of their own.
TEST_F(FilterhostDog, FourHostsAtOnceOnDifferentFiles) {
  std::vector<Document> inputs;
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(RandomFile(i % 2 ? Mode::rgb : Mode::grey, i < 2 ? 8 : 16, i % 2, 300, 200, unsigned(i)));
    Write("in" + std::to_string(i) + ".png", inputs.back());
  }
  std::vector<ChildProcess> children;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    children.push_back(StartChild(kHost,
                                  {"--plugin", kDog, "--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100",
                                   "in" + n + ".png", "out" + n + ".png"},
                                  env, dir));
  }
  for (int i = 0; i < 4; ++i) {
    const ChildResult r = FinishChild(&children[size_t(i)]);
    ASSERT_EQ(r.status, 0) << r.errors;
    ExpectOutput(inputs[size_t(i)], "out" + std::to_string(i) + ".png", 1, 4, 100);
  }
}

}  // namespace

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --max-memory (or FILTERHOST_MAX_MEMORY) caps the run: a file whose header
// asks for more is refused with both figures, and with room for the page
// but not for the plug-in's working copy beside it, the working copy goes to
// an image file: the same result for less memory (getrusage of the child).
// The page is large against what a run holds besides it (libraries, codec
// buffers), so that the saving stands out from their changes.
TEST_F(FilterhostDog, TheMemoryLimitCapsTheRun) {
  constexpr int kWidth = 4000, kHeight = 3000;
  {
    Document in;
    std::string why;
    ASSERT_TRUE(imageio::AllocateDocument(in, kWidth, kHeight, 8, imageio::Mode::rgb, 3, 0, why)) << why;
    for (size_t i = 0; i < in.samples8.size(); ++i) in.samples8[i] = uint8_t((i / 3 % kWidth + i / 3 / kWidth) & 0xFF);
    Write("in.png", in);
  }  // a child's peak counts what it shares with this process until it starts filterhost
  const double pageMib = double(kWidth) * kHeight * 3 / (1 << 20);
  env.push_back(MeasurableMemoryEnv());
  const std::vector<std::string> values = {"--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100"};
  const auto run = [&](std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), values.begin(), values.end());
    args.insert(args.begin(), {"--plugin", kDog});
    environment.insert(environment.end(), env.begin(), env.end());
    return RunChild(kHost, args, environment, dir);
  };
  const ChildResult free = run({"in.png", "free.png"});
  ASSERT_EQ(free.status, 0) << free.errors;
  const ChildResult capped = run({"--max-memory", std::to_string(int(pageMib) + 3) + "M", "in.png", "capped.png"});
  ASSERT_EQ(capped.status, 0) << capped.errors;
  EXPECT_TRUE(Bytes(Path("capped.png")) == Bytes(Path("free.png")));
#ifndef __SANITIZE_ADDRESS__
  // Peaks are the plain allocator's to compare: the sanitizer's keeps pools
  // of its own, and gave both runs the same peak.
  EXPECT_LT(capped.peakMib, free.peakMib - 0.4 * pageMib) << "a page is " << pageMib << " MiB";
#endif

  const std::string refusal = "in.png: the image needs 34.3 MiB of memory, more than the memory limit of 4.0 MiB set "
                              "for the run";
  const ChildResult refused = run({"--max-memory", "4m", "in.png", "refused.png"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find(refusal), std::string::npos) << refused.errors;
  const ChildResult variable = run({"in.png", "refused.png"}, {"FILTERHOST_MAX_MEMORY=4096K"});
  EXPECT_EQ(variable.status, 2);
  EXPECT_NE(variable.errors.find(refusal), std::string::npos) << variable.errors;
  EXPECT_NE(access(Path("refused.png").c_str(), F_OK), 0);
  // The option wins over the variable.
  EXPECT_EQ(run({"--max-memory", "1G", "in.png", "option.png"}, {"FILTERHOST_MAX_MEMORY=4096K"}).status, 0);
}
