// What decoding may cost: files of a few bytes that declare tiles far larger
// than their image, texts that inflate to more than any image needs, and
// scans repeated over a large image are refused with a message before the
// memory is taken or the work done. Each file is made here, byte by byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/imageio/image_file.h"
#include "tests/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

long PeakKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// AddressSanitizer's shadow of a large reserved block adds its own part.
#ifdef __SANITIZE_ADDRESS__
constexpr long kLittleMemoryKb = 200 * 1024;
#else
constexpr long kLittleMemoryKb = 64 * 1024;
#endif

struct Outcome {
  bool read = false;
  std::string why;
  long grewKb = 0;
  imageio::Document doc;
};

Outcome Read(const Bytes& file, uint64_t maxBytes = 0) {
  Outcome out;
  imageio::ReadOptions options;
  options.maxBytes = maxBytes;
  const long before = PeakKilobytes();
  out.read = imageio::ReadImageMemory(file.data(), file.size(), "bomb", out.doc, out.why, options);
  out.grewKb = PeakKilobytes() - before;
  return out;
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An uncompressed little-endian TIFF of 8-bit samples in tiles of
// tile x tile pixels, `tiles` of them, each holding dataBytes bytes.
Bytes TiledTiff(uint32_t width, uint32_t height, int spp, uint32_t tile, uint32_t dataBytes, uint32_t tiles = 1) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint32_t ifdEntries = 11, arraysAt = 8 + 2 + 12 * ifdEntries + 4;
  const uint32_t dataAt = arraysAt + (tiles > 1 ? 8 * tiles : 0);
  const uint32_t offsets = tiles > 1 ? arraysAt : dataAt, counts = tiles > 1 ? arraysAt + 4 * tiles : dataBytes;
  const Entry entries[ifdEntries] = {
      {256, 4, 1, width},    {257, 4, 1, height}, {258, 3, 1, 8},           {259, 3, 1, 1},
      {262, 3, 1, spp == 3 ? 2u : 1u}, {277, 3, 1, uint32_t(spp)}, {284, 3, 1, 1}, {322, 4, 1, tile},
      {323, 4, 1, tile},     {324, 4, tiles, offsets}, {325, 4, tiles, counts}};
  Bytes b = {'I', 'I', 42, 0};
  Put32(b, 8);
  Put16(b, ifdEntries);
  for (const Entry& e : entries) {
    Put16(b, e.tag);
    Put16(b, e.type);
    Put32(b, e.count);
    if (e.type == 3) {
      Put16(b, e.value);
      Put16(b, 0);
    } else {
      Put32(b, e.value);
    }
  }
  Put32(b, 0);
  if (tiles > 1) {
    for (uint32_t t = 0; t < tiles; ++t) Put32(b, dataAt + t * dataBytes);
    for (uint32_t t = 0; t < tiles; ++t) Put32(b, dataBytes);
  }
  b.resize(b.size() + size_t(dataBytes) * tiles, 0x80);
  return b;
}

void PngChunk(Bytes& b, const char* type, const Bytes& data) {
  const uint32_t length = uint32_t(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(length >> shift));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(crc >> shift));
}

Bytes Deflated(const Bytes& data) {
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 1), Z_OK);
  out.resize(size);
  return out;
}

// A 32 x 32 grey PNG with `count` compressed text chunks whose texts
// inflate to `textBytes` letters each.
Bytes PngWithTexts(int count, size_t textBytes) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PngChunk(b, "IHDR", {0, 0, 0, 32, 0, 0, 0, 32, 8, 0, 0, 0, 0});
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const Bytes packed = Deflated(Bytes(textBytes, 'A'));
  text.insert(text.end(), packed.begin(), packed.end());
  for (int i = 0; i < count; ++i) PngChunk(b, "zTXt", text);
  PngChunk(b, "IDAT", Deflated(Bytes(33 * 32, 0)));
  PngChunk(b, "IEND", {});
  return b;
}

// A progressive arithmetic-coded grey JPEG whose DC scan, with no coded data
// (the decoder reads zeros up to the next marker), comes `scans` times.
Bytes ProgressiveJpeg(int width, int height, int scans) {
  auto segment = [](Bytes& b, uint8_t marker, const Bytes& data) {
    b.insert(b.end(), {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
    b.insert(b.end(), data.begin(), data.end());
  };
  Bytes b = {0xFF, 0xD8};
  Bytes table = {0};
  table.resize(65, 1);
  segment(b, 0xDB, table);
  segment(b, 0xCA, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
  for (int i = 0; i < scans; ++i) segment(b, 0xDA, {1, 1, 0, 0, 0, 0});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

bool Says(const Outcome& o, const char* part) { return o.why.find(part) != std::string::npos; }

// 146 bytes that declare a 32768 x 32768 RGB tile for a 1 x 1 image: the
// reader took the tile and a band of tiles, 3 GB each.
TEST(DecodeBudget, ATileFarLargerThanTheImageTakesNoMemory) {
  const Outcome o = Read(TiledTiff(1, 1, 3, 32768, 3));
  EXPECT_FALSE(o.read);
  EXPECT_TRUE(Says(o, "tiles of 32768 x 32768 pixels")) << o.why;
  EXPECT_LT(o.grewKb, kLittleMemoryKb);
}

TEST(DecodeBudget, TilesMayPadTheImageButNotFarBeyondIt) {
  struct Case {
    uint32_t side, tile;
    bool read;
  } cases[] = {
      {20, 256, true},     // the usual tile over a small image
      {1, 1024, true},     // 1 MiB of tile for one pixel: within the allowance
      {1, 4096, false},    // 16 MiB of tile and 16 of band for one pixel
      {300, 4096, false},
  };
  for (const Case& c : cases) {
    const Outcome o = Read(TiledTiff(c.side, c.side, 1, c.tile, c.tile * c.tile));
    EXPECT_EQ(o.read, c.read) << c.side << " with tiles of " << c.tile << ": " << o.why;
    if (!c.read) {
      EXPECT_TRUE(Says(o, "need more memory than the image")) << o.why;
    }
  }
  // A wide image lower than its tiles: only the rows inside it are kept.
  const Outcome wide = Read(TiledTiff(8000, 10, 1, 2048, 2048 * 2048, 4));
  EXPECT_TRUE(wide.read) << wide.why;
}

// 40 MiB texts from a file of a few hundred kilobytes: the reader kept every
// text twice (libpng's and the document's) and read on.
TEST(DecodeBudget, PngTextsBeyondTheMetadataBudgetAreRefusedEarly) {
  const Outcome o = Read(PngWithTexts(3, size_t(40) << 20));
  EXPECT_FALSE(o.read);
  EXPECT_TRUE(Says(o, "metadata and texts take more than the 64 MiB")) << o.why;
  // libpng holds at most the budget and one text being inflated.
  EXPECT_LT(o.grewKb, kLittleMemoryKb + 160 * 1024);

  const Outcome kept = Read(PngWithTexts(2, size_t(8) << 20));
  ASSERT_TRUE(kept.read) << kept.why;
  ASSERT_EQ(kept.doc.meta.texts.size(), 2u);
  EXPECT_EQ(kept.doc.meta.texts[1].value.size(), size_t(8) << 20);
}

// Each repeat of a scan decodes every block of the image again.
TEST(DecodeBudget, JpegScansAreHeldToWorkAgainstThePixelCount) {
  struct Case {
    int side, scans;
    bool read;
    const char* message;
  } cases[] = {
      {2048, 12, true, ""},
      {2048, 900, false, "scans take more decoding than"},
      {16, 1001, false, "more than 1000 scans"},
  };
  for (const Case& c : cases) {
    const Outcome o = Read(ProgressiveJpeg(c.side, c.side, c.scans));
    EXPECT_EQ(o.read, c.read) << c.side << " with " << c.scans << " scans: " << o.why;
    EXPECT_TRUE(Says(o, c.message)) << o.why;
  }
}

// The coefficients of a progressive file are held beside the document: both
// together stay within the memory limit, checked before either is taken.
TEST(DecodeBudget, JpegCoefficientsAreCheckedAgainstTheMemoryLimit) {
  const Outcome o = Read(ProgressiveJpeg(32767, 32767, 1), uint64_t(1536) << 20);
  EXPECT_FALSE(o.read);
  EXPECT_TRUE(Says(o, "MiB of coefficients beside the image")) << o.why;
  EXPECT_LT(o.grewKb, kLittleMemoryKb);
}

// The pages of a TIFF share the memory limit: three pages that each fit it
// alone but not together are refused at the page that would pass it.
TEST(DecodeBudget, ThePagesOfATiffShareTheMemoryLimit) {
  dogtest::TempFolder folder;
  std::vector<imageio::Document> pages(3);
  std::string why;
  for (imageio::Document& page : pages)
    ASSERT_TRUE(imageio::AllocateDocument(page, 64, 64, 8, imageio::Mode::rgb, 3, 0, why)) << why;
  ASSERT_TRUE(imageio::WriteImagePages(folder / "pages.tif", pages, why)) << why;
  const uint64_t pageBytes = 64 * 64 * 3;

  std::vector<imageio::Document> read;
  imageio::ReadOptions options;
  options.maxBytes = 3 * pageBytes + 1000;
  ASSERT_TRUE(imageio::ReadImagePages(folder / "pages.tif", read, why, options)) << why;
  EXPECT_EQ(read.size(), 3u);
  options.maxBytes = 2 * pageBytes + 1000;
  EXPECT_FALSE(imageio::ReadImagePages(folder / "pages.tif", read, why, options));
  EXPECT_NE(why.find("page 3 of 3"), std::string::npos) << why;
  EXPECT_TRUE(read.empty());
}

}  // namespace
