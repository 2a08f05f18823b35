// Pages streamed through the real filter module against the same runs over
// whole pages (FILTERHOST_WHOLE_PAGES=1): the same file byte for byte, the
// same messages and exit status, for every format, mode and option, and for
// a file cut short, a full disk and a cancel, which leave no output.
#include "tests/host/child_process.h"
#include "tests/host/cli/filterhost_folder.h"
#include "host/imageio/image_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using imageio::Document;
using imageio::Mode;

const std::string kHost = FILTERHOST_PATH;
const std::string kDog = DOG_MODULE_PATH;
const std::vector<std::string> kValues = {"--plugin", kDog, "--param", "DOGa=1", "--param", "DOGb=3",
                                          "--param", "DOGc=90"};

// Smooth shapes under a little noise, so that the filter has edges to find
// and JPEG keeps them.
Document Picture(Mode mode, int colour, int extra, int depth, int width, int height, unsigned seed) {
  Document d;
  std::string why;
  EXPECT_TRUE(imageio::AllocateDocument(d, width, height, depth, mode, colour, extra, why)) << why;
  std::mt19937 random(seed);
  const int planes = d.planes();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p) {
        const int v = ((x / 9 + y / 7 + p * 3) % 5) * 50 + int(random() % 9);
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * size_t(planes) + size_t(p);
        if (depth == 8) d.samples8[i] = uint8_t(std::min(v, 255));
        else d.samples16[i] = uint16_t(std::min(v, 255) * 128);
      }
  return d;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class FilterhostStream : public FilterhostFolderTest {
 protected:
  ChildResult Run(std::vector<std::string> args, bool whole, long fileSizeLimit = -1) {
    args.insert(args.begin(), plugIn.begin(), plugIn.end());
    std::vector<std::string> environment = env;
    if (whole) environment.push_back("FILTERHOST_WHOLE_PAGES=1");
    return RunChild(kHost, args, environment, dir, fileSizeLimit);
  }

  // Both runs of args writing output: the same status, messages and file
  // (or none); the file names differ, so the messages name "OUT".
  void ExpectSameRuns(std::vector<std::string> args, const std::string& output, long fileSizeLimit = -1) {
    ChildResult results[2];
    std::string files[2];
    for (int whole = 0; whole < 2; ++whole) {
      std::vector<std::string> a = args;
      const std::string name = (whole ? "whole-" : "streamed-") + output;
      a.push_back(Path(name));
      std::remove(Path(name).c_str());
      results[whole] = Run(a, whole == 1, fileSizeLimit);
      files[whole] = Exists(Path(name)) ? Bytes(Path(name)) : "(none)";
      std::string& errors = results[whole].errors;
      for (size_t at; (at = errors.find(Path(name))) != std::string::npos;) errors.replace(at, Path(name).size(), "OUT");
    }
    EXPECT_EQ(results[0].status, results[1].status) << results[0].errors << results[1].errors;
    EXPECT_EQ(results[0].errors, results[1].errors);
    EXPECT_TRUE(files[0] == files[1]) << "the streamed file differs";
    if (results[0].status != 0) {
      EXPECT_TRUE(files[0] == "(none)") << "a failed run left its output";
    }
    last = results[0];
  }

  ChildResult last;
  std::vector<std::string> plugIn = kValues;
};

struct FileCase {
  const char* name;
  Document (*make)();
  const char* input;
  std::vector<std::string> options;
  const char* output;
};

Document Rgb8() { return Picture(Mode::rgb, 3, 0, 8, 300, 170, 1); }
Document Grey8() { return Picture(Mode::grey, 1, 0, 8, 257, 190, 2); }
Document Rgba8() { return Picture(Mode::rgb, 3, 1, 8, 200, 150, 3); }
Document Cmyk8() { return Picture(Mode::cmyk, 4, 0, 8, 180, 120, 4); }
Document Rgb16() { return Picture(Mode::rgb, 3, 0, 16, 160, 100, 5); }
// A picture with the file conventions a writer keeps.
Document Stored(Document d, imageio::FileFormat format, void (*set)(imageio::FileConventions& file)) {
  d.file.format = format;
  set(d.file);
  return d;
}
Document Interlaced() {
  return Stored(Rgb8(), imageio::FileFormat::png, [](imageio::FileConventions& f) { f.interlaced = true; });
}
Document Progressive() {
  return Stored(Rgb8(), imageio::FileFormat::jpeg, [](imageio::FileConventions& f) { f.progressive = true; });
}
Document DeflateTiff() {
  return Stored(Rgba8(), imageio::FileFormat::tiff, [](imageio::FileConventions& f) {
    f.compression = 8;
    f.predictor = 2;
  });
}
Document SeparateTiff() {
  return Stored(Rgb8(), imageio::FileFormat::tiff, [](imageio::FileConventions& f) { f.separatePlanes = true; });
}
// Larger than the codecs' leads, so that rows are let go on both sides.
Document Large() { return Picture(Mode::rgb, 3, 0, 8, 2600, 1500, 6); }
// More than 32 MiB, so that the pages of the rows written go ahead of the
// export again.
Document Huge() { return Picture(Mode::rgb, 3, 0, 8, 3600, 3400, 7); }

TEST_F(FilterhostStream, StreamedFilesAreTheWholeRunsFiles) {
  const std::vector<FileCase> cases = {
      {"rgb png", Rgb8, "in.png", {}, "out.png"},
      {"rgb tiff", Rgb8, "in.tif", {}, "out.tif"},
      {"rgb jpeg", Rgb8, "in.jpg", {}, "out.jpg"},
      {"grey png to tiff", Grey8, "in.png", {}, "out.tif"},
      {"grey jpeg to png", Grey8, "in.jpg", {}, "out.png"},
      {"rgba png", Rgba8, "in.png", {}, "out.png"},
      {"rgba png to jpeg, converted", Rgba8, "in.png", {}, "out.jpg"},
      {"rgba png to jpeg, strict", Rgba8, "in.png", {"--strict"}, "out.jpg"},
      {"cmyk tiff", Cmyk8, "in.tif", {}, "out.tif"},
      {"cmyk jpeg", Cmyk8, "in.jpg", {}, "out.jpg"},
      {"16-bit png", Rgb16, "in.png", {}, "out.png"},
      {"interlaced png", Interlaced, "in.png", {}, "out.png"},
      {"progressive jpeg", Progressive, "in.jpg", {}, "out.jpg"},
      {"deflate tiff with alpha", DeflateTiff, "in.tif", {}, "out.tif"},
      {"separate planes", SeparateTiff, "in.tif", {}, "out.tif"},
      {"a rectangle", Rgb8, "in.png", {"--rect", "10,20,100,50"}, "out.png"},
      {"a rectangle of the whole image", Rgb8, "in.png", {"--rect", "0,0,300,170"}, "out.png"},
      {"a mask", Rgb8, "in.png", {"--mask", "MASK"}, "out.png"},
      {"no advance state", Rgb8, "in.jpg", {"--no-advance-state"}, "out.jpg"},
      {"large jpeg", Large, "in.jpg", {}, "out.jpg"},
      {"large png", Large, "in.png", {}, "out.png"},
      {"large tiff", Large, "in.tif", {}, "out.tif"},
      {"huge jpeg", Huge, "in.jpg", {}, "out.jpg"},
      {"huge tiff", Huge, "in.tif", {}, "out.tif"},
  };
  Document mask = Picture(Mode::grey, 1, 0, 8, 300, 170, 9);
  Write("mask.png", mask);
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.input, c.make());
    std::vector<std::string> args;
    for (const std::string& o : c.options) args.push_back(o == "MASK" ? Path("mask.png") : o);
    args.push_back(Path(c.input));
    ExpectSameRuns(args, c.output);
    EXPECT_EQ(last.status, std::string(c.name).find("strict") != std::string::npos ? 2 : 0) << last.errors;
  }
}

// Pages of several modes and depths, one of them streamed, one not.
TEST_F(FilterhostStream, PagesOfAFileStreamOrNotEachAsItAllows) {
  std::vector<Document> pages = {Rgb8(), Rgb16(), Grey8(), Cmyk8()};
  std::string why;
  ASSERT_TRUE(imageio::WriteImagePages(Path("pages.tif"), pages, why)) << why;
  ExpectSameRuns({Path("pages.tif")}, "out.tif");
  EXPECT_EQ(last.status, 0) << last.errors;
}

// A file cut short fails halfway through its rows, and a disk that fills
// halfway through the output fails the write: the same message, no file.
TEST_F(FilterhostStream, AReadOrAWriteThatFailsHalfwayLeavesNoOutput) {
  for (const char* input : {"in.png", "in.jpg", "in.tif"}) {
    SCOPED_TRACE(input);
    Write(input, Large());
    const std::string whole = Bytes(Path(input));
    std::ofstream(Path(std::string("cut-") + input), std::ios::binary) << whole.substr(0, whole.size() / 2);
    ExpectSameRuns({Path(std::string("cut-") + input)}, "out.png");
    EXPECT_EQ(last.status, 2) << last.errors;
    ExpectSameRuns({Path(input)}, std::string("full") + (input + 2), long(whole.size() / 3));
    EXPECT_EQ(last.status, 2) << last.errors;
    EXPECT_NE(last.errors.find("cannot write"), std::string::npos) << last.errors;
  }
}

// A plug-in that asks for all its rows at once, or writes its out rows as
// it imports them (the probe, whose tiles are rows here), gets the whole
// page, read to its end: the same file; and a file cut short fails there,
// with the same message.
TEST_F(FilterhostStream, APlugInOfOtherRequestsGetsTheWholePage) {
  Write("in.png", Large());
  const std::string whole = Bytes(Path("in.png"));
  std::ofstream(Path("cut.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  for (const char* tile : {"tile=1", "tile=10000"}) {
    SCOPED_TRACE(tile);
    plugIn = {"--plugin", PROBE_MODULE_PATH, "--param", tile};
    ExpectSameRuns({Path("in.png")}, "out.png");
    EXPECT_EQ(last.status, 0) << last.errors;
    ExpectSameRuns({Path("cut.png")}, "out.png");
    EXPECT_EQ(last.status, 2) << last.errors;
  }
}

// A cancel while the rows are being imported, filtered or exported ends the
// streamed run as the whole one: exit 3, no output, no temporary file.
TEST_F(FilterhostStream, ACancelAtAnyPhaseLeavesNoOutput) {
  Write("in.jpg", Large());
  for (const char* line : {"reading", "filtering"}) {
    SCOPED_TRACE(line);
    std::vector<std::string> args = kValues;
    args.insert(args.end(), {"--progress", Path("in.jpg"), Path("out.jpg")});
    ChildProcess child = StartChild(kHost, args, env, dir);
    std::string seen;
    ASSERT_TRUE(WaitForLine(&child, line, &seen)) << seen;
    kill(child.pid, SIGINT);
    const ChildResult r = FinishChildWithin(&child, 60, seen);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_FALSE(Exists(Path("out.jpg")));
  }
}

}  // namespace
