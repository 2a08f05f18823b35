// A JPEG compressed in strips on several threads must be, byte for byte,
// the file one libjpeg compressor writes with the same settings and a
// restart interval of one strip, whatever the threads; an image of one
// strip has no restart interval at all. A cancel or a refused row stops
// the write.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/imageio/formats.h"
#include "host/imageio/image_file.h"
#include "host/imageio/jpeg_strips.h"
#include "tests/host/imageio/fixtures.h"

namespace {

using imageio::Document;
using imageio::Mode;
using Bytes = std::vector<uint8_t>;

struct StripCase {
  const char* name;
  Mode mode;
  int planes;
  int width, height;
  int lumaSampling;  // 0: libjpeg's default for the colour space
};

const StripCase kCases[] = {
    {"grey", Mode::grey, 1, 1000, 700, 0},
    {"rgb_420_odd_size", Mode::rgb, 3, 1001, 703, 0},
    {"rgb_444", Mode::rgb, 3, 640, 1200, 1},
    {"cmyk", Mode::cmyk, 4, 500, 611, 0},
    {"one_strip", Mode::rgb, 3, 64, 48, 0},
};

// Content that keeps the coder busy: edges, gradients and noise.
Document MakeDocument(const StripCase& c) {
  Document doc;
  std::string error;
  EXPECT_TRUE(imageio::AllocateDocument(doc, c.width, c.height, 8, c.mode, c.planes, 0, error)) << error;
  uint32_t state = 12345;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      for (int p = 0; p < c.planes; ++p) {
        state = state * 1664525u + 1013904223u;
        const int edge = ((x / 37 + y / 23) % 2) * 90;
        doc.samples8[(size_t(y) * c.width + x) * c.planes + p] = uint8_t(edge + (x + 2 * y + 40 * p) % 120 + (state >> 29));
      }
  if (c.lumaSampling) {
    doc.file.format = imageio::FileFormat::jpeg;
    doc.file.lumaHSampling = doc.file.lumaVSampling = c.lumaSampling;
  }
  return doc;
}

// What one compressor writes for the whole image with that restart interval.
Bytes OneCompressor(const Document& doc, const StripCase& c, unsigned interval) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = JDIMENSION(c.width);
  info.image_height = JDIMENSION(c.height);
  info.input_components = c.planes;
  info.in_color_space = c.mode == Mode::grey ? JCS_GRAYSCALE : c.mode == Mode::rgb ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  if (c.lumaSampling) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = c.lumaSampling;
  info.restart_interval = interval;
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < c.height; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(doc.samples8.data() + size_t(y) * c.width * c.planes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes file(memory, memory + size);
  jpeg_destroy_compress(&info);
  std::free(memory);
  return file;
}

int McuSide(const StripCase& c) {
  if (c.mode == Mode::rgb && c.lumaSampling != 1) return 16;
  return 8;
}

class JpegStrips : public ::testing::TestWithParam<StripCase> {};

TEST_P(JpegStrips, AreTheFileOneCompressorWritesWithTheirRestartInterval) {
  const StripCase& c = GetParam();
  const Document doc = MakeDocument(c);
  const imageio::JpegStrips plan = imageio::PlanJpegStrips(c.width, c.height, McuSide(c), McuSide(c));
  EXPECT_EQ(plan.count == 1, std::string(c.name) == "one_strip");
  const Bytes expected = OneCompressor(doc, c, plan.count == 1 ? 0 : plan.interval);
  fixtures::TempFolder folder;
  for (int threads : {1, 3, 16}) {
    imageio::WriteOptions options;
    options.threads = threads;
    std::string error;
    const std::string path = folder.path("out" + std::to_string(threads) + ".jpg");
    ASSERT_TRUE(imageio::WriteImageFile(path, doc, error, options)) << error;
    EXPECT_TRUE(fixtures::ReadBytes(path) == expected) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, JpegStrips, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegStripPlan, KeepsTheRestartIntervalWithinSixteenBits) {
  // 65535 pixels wide at 8 x 8: 8192 MCUs a row, so at most 7 rows a strip.
  const imageio::JpegStrips wide = imageio::PlanJpegStrips(65535, 4000, 8, 8);
  EXPECT_LE(wide.interval, 65535u);
  EXPECT_EQ(wide.interval % 8192u, 0u);
  EXPECT_EQ(wide.count, (4000 + wide.rows - 1) / wide.rows);
  const imageio::JpegStrips tall = imageio::PlanJpegStrips(8, 60000, 8, 8);
  EXPECT_EQ(tall.rows % 8, 0);
  EXPECT_GT(tall.count, 1);
}

// A cancel told by the progress, or rows that never arrive, stop the write
// at once, whatever strip the threads are on.
TEST(JpegStrips, StopWhenCancelledOrWhenRowsAreRefused) {
  const StripCase c = kCases[0];
  const Document doc = MakeDocument(c);
  for (int refuseAt : {0, 300}) {
    imageio::WriteOptions options;
    options.threads = 4;
    int told = 0;
    if (refuseAt == 0)
      options.progress = [&told](uint64_t, uint64_t) { return ++told < 2; };
    else
      options.awaitRows = [refuseAt](int rows) { return rows < refuseAt; };
    fixtures::TempFolder folder;
    std::string error;
    EXPECT_FALSE(imageio::WriteImageFile(folder.path("out.jpg"), doc, error, options));
    EXPECT_NE(error.find(imageio::kCodecCancelled), std::string::npos) << error;
    if (refuseAt == 0) {
      EXPECT_EQ(told, 2);
    }
  }
}

}  // namespace
