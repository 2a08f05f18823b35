// The PNG reader inflates the image data at once and gives libpng stored
// blocks; whatever the image data chunks hold (split anyhow, damaged, too
// short or too long, cut off), the reader must agree with libpng reading
// the file itself, and give libpng the file's own bytes when it does not
// take the fast way.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/imageio/formats.h"
#include "host/imageio/image_file.h"
#include "host/imageio/png_stored_idat.h"
#include "tests/host/imageio/fixtures.h"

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

// Reads the file as standard input would give it: through a pipe.
bool ReadThroughPipe(const Bytes& file, std::vector<imageio::Document>& pages, std::string& error) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::thread writer([&file, fd = ends[1]] {
    size_t done = 0;
    while (done < file.size()) {
      const ssize_t n = write(fd, file.data() + done, file.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
  });
  FILE* stream = fdopen(ends[0], "rb");
  const bool read = imageio::ReadImageStream(stream, "pipe", pages, error);
  fclose(stream);
  writer.join();
  return read;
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
      // Inflated piece by piece, no further than the image's rows.
      {"a row too many", true, [] { return PngFile(ImageStream(kHeight + 1), 500); }},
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
    // Through a pipe, which cannot seek back: inflated piece by piece.
    std::vector<imageio::Document> pages;
    ASSERT_EQ(ReadThroughPipe(file, pages, error), libpngRead) << error;
    if (libpngRead) {
      EXPECT_EQ(pages.at(0).samples8, doc.samples8);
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

// Image data that inflates far past the image's rows (here 64 MiB of zeros
// after a 16 x 16 image, in a file of 64 KiB): the rows are read and the rest
// is skipped unread by any inflater, with a notice (libpng inflated all of
// it, 4 GiB in 7.7 s for a 4 MB file), from a file and from a pipe alike.
TEST(PngImageData, DataPastTheRowsIsNeverInflated) {
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  const Bytes zeros(size_t(1) << 20, 0);
  Bytes piece(size_t(1) << 20);
  const auto deflated = [&](int flush, size_t bytes) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(bytes);
    z.next_out = piece.data();
    z.avail_out = uInt(piece.size());
    deflate(&z, flush);
    return Bytes(piece.begin(), piece.end() - long(z.avail_out));
  };
  Bytes data = deflated(Z_FULL_FLUSH, zeros.size());
  const Bytes again = deflated(Z_FULL_FLUSH, zeros.size());  // flushed whole: it can be repeated
  for (int i = 1; i < 64; ++i) data.insert(data.end(), again.begin(), again.end());
  const Bytes end = deflated(Z_FINISH, 0);
  deflateEnd(&z);
  data.insert(data.end(), end.begin(), end.end());
  Put32(0, data);  // a check value nobody reaches
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Put32(16, header);
  Put32(16, header);
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  Chunk("IHDR", header, png);
  Chunk("IDAT", data, png);
  Chunk("IEND", {}, png);
  ASSERT_LT(png.size(), size_t(128) << 10);

  bool stored = false;
  const Bytes given = StreamBytes(png, &stored);
  EXPECT_TRUE(stored);
  EXPECT_LT(given.size(), size_t(2000)) << "libpng was given more than the image's rows";

  fixtures::TempFolder folder;
  const std::string path = folder.path("bomb.png");
  ASSERT_TRUE(fixtures::WriteBytes(path, png));
  std::vector<std::string> notices;
  imageio::ReadOptions options;
  options.notice = [&notices](const std::string& notice) { notices.push_back(notice); };
  imageio::Document doc;
  std::string error;
  ASSERT_TRUE(imageio::ReadImageFile(path, doc, error, options)) << error;
  EXPECT_EQ(doc.samples8, Bytes(16 * 16 * 3, 0));
  EXPECT_EQ(notices, std::vector<std::string>{"the image data goes on past the image's rows; the rest was ignored"});
  std::vector<imageio::Document> pages;
  ASSERT_TRUE(ReadThroughPipe(png, pages, error)) << error;
  EXPECT_EQ(pages.at(0).samples8, doc.samples8);
}

}  // namespace
