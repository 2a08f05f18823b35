// Every reader and writer tells its progress row by row up to the whole file
// and stops, writing nothing, at the first row after it is asked to: PNG
// (plain and interlaced), TIFF (contiguous, separate planes, deflate, several
// pages) and JPEG (baseline and progressive).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/imageio/image_file.h"
#include "tests/random_images.h"
#include "tests/temp_folder.h"

namespace {

using imageio::Document;
using imageio::FileFormat;
using imageio::Mode;

struct Case {
  const char* name;
  const char* extension;
  Mode mode;
  int colour;
  std::function<void(Document&)> conventions;  // how the file stores it
  int pages;
};

Document Page(const Case& c, unsigned seed) {
  // Tall enough for several strips, pieces and batches of rows in every codec.
  Document d = fixtures::RandomDocument(c.mode, 8, c.colour, 0, 300, 3000, seed);
  c.conventions(d);
  return d;
}

// Records every report; answers false from call number stopAt (0: never).
struct Recorder {
  int stopAt = 0;
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  imageio::CodecProgress Callback() {
    return [this](uint64_t done, uint64_t total) {
      calls.emplace_back(done, total);
      return stopAt == 0 || int(calls.size()) < stopAt;
    };
  }
  // The reports never go back and end with the whole file.
  void ExpectWholeAndInOrder() const {
    ASSERT_FALSE(calls.empty());
    double last = 0;
    for (const auto& [done, total] : calls) {
      ASSERT_GT(total, 0u);
      const double fraction = double(done) / double(total);
      EXPECT_GE(fraction, last);
      last = fraction;
    }
    EXPECT_EQ(calls.back().first, calls.back().second);
  }
};

TEST(CodecProgress, EveryCodecReportsEveryRowAndStopsWhenAsked) {
  const Case cases[] = {
      {"png", "png", Mode::rgb, 3, [](Document&) {}, 1},
      {"interlaced png", "png", Mode::grey, 1,
       [](Document& d) {
         d.file.format = FileFormat::png;
         d.file.interlaced = true;
       },
       1},
      {"tiff", "tif", Mode::rgb, 3, [](Document&) {}, 1},
      {"separate-plane deflate tiff", "tif", Mode::cmyk, 4,
       [](Document& d) {
         d.file.format = FileFormat::tiff;
         d.file.separatePlanes = true;
         d.file.compression = 8;  // deflate
       },
       1},
      {"tiff of three pages", "tif", Mode::grey, 1, [](Document&) {}, 3},
      {"jpeg", "jpg", Mode::rgb, 3, [](Document&) {}, 1},
      {"progressive jpeg", "jpg", Mode::rgb, 3,
       [](Document& d) {
         d.file.format = FileFormat::jpeg;
         d.file.progressive = true;
       },
       1},
  };
  dogtest::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Document> pages;
    for (int i = 0; i < c.pages; ++i) pages.push_back(Page(c, unsigned(i + 1)));
    const std::string file = folder / (std::string("whole.") + c.extension);
    std::string why;
    Recorder written;
    imageio::WriteOptions writeOptions;
    writeOptions.threads = 1;  // the PNG writer's batches: one piece of rows each
    writeOptions.progress = written.Callback();
    ASSERT_TRUE(imageio::WriteImagePages(file, pages, why, writeOptions)) << why;
    written.ExpectWholeAndInOrder();

    Recorder read;
    imageio::ReadOptions readOptions;
    readOptions.progress = read.Callback();
    std::vector<Document> back;
    ASSERT_TRUE(imageio::ReadImagePages(file, back, why, readOptions)) << why;
    EXPECT_EQ(back.size(), pages.size());
    read.ExpectWholeAndInOrder();

    // Asked to stop at its first report, whichever row, strip or batch of
    // them that is, a codec goes no further.
    Recorder stopRead;
    stopRead.stopAt = 1;
    readOptions.progress = stopRead.Callback();
    EXPECT_FALSE(imageio::ReadImagePages(file, back, why, readOptions));
    EXPECT_NE(why.find("cancelled"), std::string::npos) << why;
    EXPECT_EQ(stopRead.calls.size(), 1u) << "the reader went on after it was asked to stop";

    Recorder stopWrite;
    stopWrite.stopAt = 1;
    writeOptions.progress = stopWrite.Callback();
    const std::string stopped = folder / (std::string("stopped-") + std::to_string(&c - cases) + "." + c.extension);
    EXPECT_FALSE(imageio::WriteImagePages(stopped, pages, why, writeOptions));
    EXPECT_NE(why.find("cancelled"), std::string::npos) << why;
    EXPECT_EQ(stopWrite.calls.size(), 1u) << "the writer went on after it was asked to stop";
    EXPECT_NE(access(stopped.c_str(), F_OK), 0) << "a cancelled write left its file";
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"whole.jpg", "whole.png", "whole.tif"}))
      << "a cancelled write left a temporary file";
}

}  // namespace
