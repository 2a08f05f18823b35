// The PNG reader inflates the image data at once and gives libpng stored
// blocks; whatever the image data chunks hold (split anyhow, damaged, too
// short or too long, cut off), the reader must agree with libpng reading
// the file itself, and give libpng the file's own bytes when it does not
// take the fast way.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/imageio/formats.h"
#include "host/imageio/image_file.h"
#include "host/imageio/png_stored_idat.h"
#include "hostio/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Several stored blocks of 65535 bytes.
constexpr int kWidth = 300, kHeight = 200;

void Put32(uint32_t v, Bytes& out) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(const char* type, const Bytes& data, Bytes& out) {
  Put32(uint32_t(data.size()), out);
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))), out);
}

// `rows` filtered rows of an 8-bit RGB image (every filter type in turn),
// deflated into one zlib stream.
Bytes ImageStream(int rows) {
  Bytes raw;
  for (int y = 0; y < rows; ++y) {
    raw.push_back(uint8_t(y % 5));
    for (int i = 0; i < kWidth * 3; ++i) raw.push_back(uint8_t(i * 7 + y * 13 + (i * y) % 11));
  }
  Bytes out(compressBound(uLong(raw.size())));
  uLongf size = uLongf(out.size());
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

// A PNG of kWidth x kHeight whose image data is `stream` in chunks of
// `piece` bytes, with a text chunk after it.
Bytes PngFile(const Bytes& stream, size_t piece) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Put32(kWidth, header);
  Put32(kHeight, header);
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  Chunk("IHDR", header, png);
  for (size_t at = 0; at < stream.size(); at += piece)
    Chunk("IDAT", Bytes(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + piece))), png);
  const std::string text = std::string("Comment") + '\0' + "after the image";
  Chunk("tEXt", Bytes(text.begin(), text.end()), png);
  Chunk("IEND", {}, png);
  return png;
}

struct Case {
  const char* name;
  bool stored;  // the reader takes the fast way
  std::function<Bytes()> make;
};

// Every byte the reader's stream gives libpng, and whether it went the fast way.
Bytes StreamBytes(const Bytes& file, bool* stored) {
  imageio::Source source;
  source.data = file.data();
  source.size = file.size();
  imageio::PngStoredIdat stream;
  stream.source = &source;
  stream.memoryLimit = uint64_t{1} << 30;
  Bytes out;
  uint8_t piece[1000];
  for (;;) {
    const bool full = imageio::ReadPngStream(stream, piece, sizeof piece);
    if (!full) break;
    out.insert(out.end(), piece, piece + sizeof piece);
  }
  *stored = imageio::ImageDataStored(stream);
  return out;  // the last, partial piece left out: enough to compare
}

// The most memory this process has held, in bytes.
uint64_t PeakMemory() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return uint64_t(usage.ru_maxrss) * 1024;
}

TEST(PngImageData, ReaderAgreesWithLibpngWhateverTheChunksHold) {
  const Case cases[] = {
      {"one chunk", true, [] { return PngFile(ImageStream(kHeight), SIZE_MAX); }},
      {"chunks of 97 bytes", true, [] { return PngFile(ImageStream(kHeight), 97); }},
      {"bytes after the zlib stream", true,
       [] {
         Bytes s = ImageStream(kHeight);
         s.insert(s.end(), {1, 2, 3});
         return PngFile(s, 500);
       }},
      {"a row too many", false, [] { return PngFile(ImageStream(kHeight + 1), 500); }},
      {"a row too few", false, [] { return PngFile(ImageStream(kHeight - 1), 500); }},
      {"damaged deflate data", false,
       [] {
         Bytes s = ImageStream(kHeight);
         s[s.size() / 2] ^= 0x5A;
         return PngFile(s, 500);
       }},
      {"wrong check value", false,
       [] {
         Bytes s = ImageStream(kHeight);
         s.back() ^= 1;
         return PngFile(s, 500);
       }},
      {"wrong chunk CRC", false,
       [] {
         Bytes png = PngFile(ImageStream(kHeight), 500);
         png[33 + 8 + 100] ^= 1;  // inside the first image data chunk
         return png;
       }},
      {"a chunk longer than the file", false,
       [] {
         Bytes png = PngFile(ImageStream(kHeight), 500);
         png[33] = 0x20;  // the first image data chunk's length: 512 MiB more
         return png;
       }},
      {"cut off in the image data", false,
       [] {
         Bytes png = PngFile(ImageStream(kHeight), 500);
         png.resize(png.size() / 2);
         return png;
       }},
  };
  fixtures::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.make();
    const uint64_t peak = PeakMemory();
    const std::string path = folder.path("case.png");
    ASSERT_TRUE(fixtures::WriteBytes(path, file));
    fixtures::RawPng expected;
    const bool libpngRead = fixtures::ReadRawPng(path, expected);
    imageio::Document doc;
    std::string error;
    const bool read = imageio::ReadImageFile(path, doc, error);
    ASSERT_EQ(read, libpngRead) << error;
    if (read) {
      ASSERT_EQ(doc.samples8.size(), expected.raw.count());
      for (size_t i = 0; i < doc.samples8.size(); ++i) ASSERT_EQ(doc.samples8[i], expected.raw.v[i]) << "sample " << i;
      ASSERT_EQ(doc.meta.texts.size(), 1u);
      EXPECT_EQ(doc.meta.texts[0].value, "after the image");
    } else {
      EXPECT_NE(error.find("PNG"), std::string::npos) << error;
    }
    bool stored = false;
    const Bytes given = StreamBytes(file, &stored);
    EXPECT_LT(PeakMemory(), peak + (uint64_t{64} << 20)) << "the reading took memory the file does not hold";
    EXPECT_EQ(stored, c.stored);
    if (!stored) {
      EXPECT_TRUE(std::equal(given.begin(), given.end(), file.begin())) << "libpng was not given the file's bytes";
    }
  }
}

}  // namespace
