// Files that cannot be read and outputs that cannot be written: a one-line
// message that names the file, nothing half-made, an existing file kept.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "host/imageio/atomic_file.h"
#include "host/imageio/image_file.h"
#include "tests/host/imageio/fixtures.h"
#include "tests/random_images.h"

namespace {

using imageio::Document;
using imageio::Mode;

// The maker writes made.png into the caller's folder and the bytes are read back from there, so a
// case can damage them in memory before the test stores them as its input.
std::vector<uint8_t> PngBytes(const fixtures::TempFolder& folder, int width, int height) {
  fixtures::PngRecipe recipe;
  recipe.colourType = PNG_COLOR_TYPE_RGB;
  std::string path = folder.path("made.png");
  EXPECT_TRUE(fixtures::MakePng(path, fixtures::MakeRaw(width, height, 3, 8, false, 1), recipe));
  return fixtures::ReadBytes(path);
}

// The samples in raw and the tags in the recipe are given apart, so a case can declare something
// the samples are not, such as 12 bits over 8-bit data.
std::vector<uint8_t> TiffBytes(const fixtures::TempFolder& folder, const fixtures::Raw& raw, fixtures::TiffRecipe recipe) {
  std::string path = folder.path("made.tif");
  EXPECT_TRUE(fixtures::MakeTiff(path, raw, recipe));
  return fixtures::ReadBytes(path);
}

std::vector<uint8_t> JpegBytes(const fixtures::TempFolder& folder, int width, int height) {
  fixtures::JpegRecipe recipe;
  recipe.colourSpace = JCS_RGB;
  std::string path = folder.path("made.jpg");
  EXPECT_TRUE(fixtures::MakeJpeg(path, fixtures::MakeRaw(width, height, 3, 8, false, 1), recipe));
  return fixtures::ReadBytes(path);
}

// Keeps the leading part and rounds down. The vector is taken by value, so the caller's bytes stay
// whole.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, double fraction) {
  bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
  return bytes;
}

// An 8-bit grey TIFF of one strip with its directory ahead of the strip, as
// many writers lay it out, so that a cut file keeps its directory.
std::vector<uint8_t> DirectoryFirstTiff(uint16_t width, uint16_t height) {
  // The tags stand in ascending order, as TIFF requires of a directory. The zeros of 273 (strip
  // offset) and 279 (strip byte count) are placeholders that the loop below replaces with computed
  // values.
  const uint16_t tags[][2] = {{256, width}, {257, height}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1},
                              {278, height}, {279, 0}};
  const uint32_t count = sizeof tags / sizeof tags[0];
  // The strip starts right after the header (8), the entry count (2), the entries (12 each) and
  // the offset of the next directory (4). With nine tags that is 8 + 2 + 108 + 4 = 122. For 64 x
  // 64 the file has 122 + 4096 = 4218 bytes, so its first half, 2109 bytes, still holds the whole
  // directory and part of the strip.
  const uint32_t stripOffset = 8 + 2 + 12 * count + 4;
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(count), 0};
  // Appends the low n bytes of v, lowest first, to match the 'II' byte order of the header.
  const auto put = [&bytes](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  for (const auto& tag : tags) {
    const bool offsets = tag[0] == 273 || tag[0] == 279;
    put(tag[0], 2);
    put(offsets ? 4 : 3, 2);  // LONG or SHORT
    put(1, 4);
    // The value field is four bytes wide even for a SHORT. Written little-endian, the number falls
    // in the first two bytes, where a reader looks for it, and the other two are zero.
    put(tag[0] == 273 ? stripOffset : tag[0] == 279 ? uint32_t(width) * height : tag[1], 4);
  }
  // A next-directory offset of zero ends the chain: the file has one page.
  put(0, 4);
  bytes.resize(bytes.size() + size_t(width) * height, 0x80);
  return bytes;
}

fixtures::TiffRecipe Photometric(int photometric) {
  fixtures::TiffRecipe recipe;
  recipe.photometric = photometric;
  return recipe;
}

fixtures::TiffRecipe Format(int photometric, int sampleFormat) {
  fixtures::TiffRecipe recipe;
  recipe.photometric = photometric;
  recipe.sampleFormat = sampleFormat;
  return recipe;
}

// Changes only the declared sample size in its own copy of the recipe, so it can wrap
// Photometric() or Format(). The samples that MakeRaw made keep their real size.
fixtures::TiffRecipe Bits(fixtures::TiffRecipe recipe, int bits) {
  recipe.bitsTag = bits;
  return recipe;
}

// A PNG whose header claims another size; its CRC made right again.
std::vector<uint8_t> ClaimSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  // A PNG starts with 8 bytes of signature, then IHDR's length (4) and type (4), so the width lies
  // at 16 to 19 and the height at 20 to 23, highest byte first. 20000 is 0x4E20 and is stored as
  // 00 00 4E 20.
  for (int i = 0; i < 4; ++i) {
    png[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, but not the length,
  // and is stored right after them at 29. With the old CRC the reader would reject the header
  // itself and never get to act on the claimed size.
  uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// The bytes are made by a function so that files are built only when the case runs, in that test's
// own folder. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct ReadCase {
  const char* name;
  std::function<std::vector<uint8_t>(const fixtures::TempFolder&)> bytes;
  const char* message;  // part of the expected message
};

// Three kinds of failure meet here: damaged or cut bytes, sides beyond 32767, and sample kinds the
// reader does not take. The oversized images are long on one side only (40000 x 1 or x 8), which
// breaks the limit with a small file.
const ReadCase kReadCases[] = {
    {"empty", [](const auto&) { return std::vector<uint8_t>(); }, "the file is empty"},
    {"garbage",
     [](const auto&) {
       // The fixed seed gives the same bytes in every run.
       std::mt19937 random(3);
       std::vector<uint8_t> bytes(1000);
       for (auto& b : bytes) b = static_cast<uint8_t>(random());
       // PNG starts with 0x89, TIFF with 'I' or 'M' and JPEG with 0xFF, so a first byte of 'G'
       // rules out a chance match with any of the three signatures.
       bytes[0] = 'G';
       return bytes;
     },
     "not a PNG, TIFF or JPEG file"},
    {"png_signature_only", [](const auto&) { return std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10}; },
     "truncated"},
    {"png_truncated", [](const auto& f) { return Cut(PngBytes(f, 64, 64), 0.6); }, "truncated"},
    {"png_bad_crc",
     [](const auto& f) {
       auto bytes = PngBytes(f, 16, 16);
       // This is the third byte of the width, so 16 becomes 16 + 0x4000 = 16400. That is still
       // below 32767, so the size limit has no cause to refuse it; the CRC, left as it was, no
       // longer fits.
       bytes[18] ^= 0x40;  // inside IHDR
       return bytes;
     },
     "cannot read PNG"},
    {"png_wide", [](const auto& f) { return PngBytes(f, 40000, 1); }, "wider or taller than 32767"},
    {"png_tall", [](const auto& f) { return PngBytes(f, 1, 40000); }, "wider or taller than 32767"},
    {"tiff_header_only", [](const auto&) { return std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0}; }, "cannot read TIFF"},
    {"tiff_truncated",
     [](const auto& f) { return Cut(TiffBytes(f, fixtures::MakeRaw(64, 64, 3, 8, false, 1), Photometric(PHOTOMETRIC_RGB)), 0.5); },
     "cannot read TIFF: the file is truncated"},
    // libtiff called it "Read error at scanline 4294967295".
    {"tiff_cut_in_its_strip", [](const auto&) { return Cut(DirectoryFirstTiff(64, 64), 0.5); },
     "cannot read TIFF: the file is truncated"},
    {"tiff_wide",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(40000, 1, 1, 8, false, 1), Photometric(PHOTOMETRIC_MINISBLACK)); },
     "wider or taller than 32767"},
    {"tiff_float_cmyk",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 4, 32, true, 1), Photometric(PHOTOMETRIC_SEPARATED)); },
     "32-bit CMYK files are not supported"},
    {"tiff_float_lab",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 3, 32, true, 1), Photometric(PHOTOMETRIC_CIELAB)); },
     "32-bit Lab files are not supported"},
    {"tiff_double",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 1, 8, false, 1), Bits(Format(PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP), 64)); },
     "64-bit floating-point samples are not supported"},
    {"tiff_16bit_float",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 1, 16, false, 1), Format(PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP)); },
     "16-bit floating-point samples are not supported"},
    {"tiff_12bit",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 1, 8, false, 1), Bits(Photometric(PHOTOMETRIC_MINISBLACK), 12)); },
     "12-bit integer samples are not supported"},
    {"tiff_signed",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 1, 16, false, 1), Format(PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT)); },
     "16-bit signed samples are not supported"},
    {"tiff_uncompressed_ycbcr",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 3, 8, false, 1), Photometric(PHOTOMETRIC_YCBCR)); },
     "YCbCr"},
    {"tiff_logluv",
     [](const auto& f) { return TiffBytes(f, fixtures::MakeRaw(8, 8, 3, 8, false, 1), Photometric(PHOTOMETRIC_LOGLUV)); },
     "photometric interpretation 32845 is not supported"},
    {"jpeg_truncated", [](const auto& f) { return Cut(JpegBytes(f, 64, 64), 0.5); }, "cannot read JPEG: the file is truncated"},
    {"jpeg_header_only", [](const auto& f) { return Cut(JpegBytes(f, 64, 64), 0.05); }, "cannot read JPEG"},
    {"jpeg_damaged_data",
     [](const auto& f) {
       auto bytes = JpegBytes(f, 64, 64);
       // Overwriting in place keeps the file's length, unlike the cut cases. In coded JPEG data
       // 0xFF introduces a marker and does not stand for itself, so the run upsets the decoding of
       // the scan.
       for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 40; ++i) bytes[i] = 0xFF;
       return bytes;
     },
     "cannot read JPEG"},
    {"jpeg_wide", [](const auto& f) { return JpegBytes(f, 40000, 8); }, "wider or taller than 32767"},
};

// The instantiated cases register under Table/ReadErrors. The plain TESTs named ReadErrors below
// form a suite of their own and do not use this fixture.
class ReadErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadErrors, GiveOneLineNamingTheFile) {
  const ReadCase& c = GetParam();
  fixtures::TempFolder folder;
  std::string path = folder.path("input.img");
  ASSERT_TRUE(fixtures::WriteBytes(path, c.bytes(folder)));
  Document doc;
  std::string error;
  EXPECT_FALSE(imageio::ReadImageFile(path, doc, error));
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with the path.
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // A failed read must hand back an empty document: no size and no samples at any of the three
  // depths.
  EXPECT_EQ(doc.width, 0);
  EXPECT_TRUE(doc.samples8.empty() && doc.samples16.empty() && doc.samples32.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ReadErrors, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadErrors, MissingFilesAndFolders) {
  fixtures::TempFolder folder;
  Document doc;
  std::string error;
  EXPECT_FALSE(imageio::ReadImageFile(folder.path("absent.png"), doc, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // Called without a name, path() gives the folder itself, which exists but is no file.
  EXPECT_FALSE(imageio::ReadImageFile(folder.path(), doc, error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

// A header that claims a huge image over a few bytes of data must fail
// without touching memory for the whole image.
TEST(ReadErrors, HugeClaimOverLittleDataTouchesLittleMemory) {
  fixtures::TempFolder folder;
  std::string path = folder.path("claim.png");
  // Both claimed sides are below 32767, so the limit on the sides does not refuse the file first.
  // The data behind the header is still that of 64 x 64 pixels.
  ASSERT_TRUE(fixtures::WriteBytes(path, ClaimSize(PngBytes(folder, 64, 64), 20000, 20000)));
  struct rusage before, after;
  // ru_maxrss is the highest resident size the process has reached so far, not the present one.
  // The difference therefore shows memory that was touched even if it was freed again before the
  // second call.
  getrusage(RUSAGE_SELF, &before);
  Document doc;
  std::string error;
  EXPECT_FALSE(imageio::ReadImageFile(path, doc, error));
  getrusage(RUSAGE_SELF, &after);
  EXPECT_NE(error.find("cannot read PNG"), std::string::npos) << error;
  // Touching the claimed 400 MB would show; AddressSanitizer's shadow of the
  // reserved block adds its own part.
#ifdef __SANITIZE_ADDRESS__
  const long limitKb = 200 * 1024;
#else
  const long limitKb = 100 * 1024;
#endif
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, limitKb) << "kB of peak memory grew";
}

TEST(ReadErrors, MemoryLimitRefusesLargeDocuments) {
  fixtures::TempFolder folder;
  std::string path = folder.path("big.png");
  ASSERT_TRUE(fixtures::WriteBytes(path, PngBytes(folder, 1000, 1000)));
  imageio::ReadOptions options;
  // 1000 x 1000 RGB pixels of 8 bits take 3,000,000 bytes, which is 2.86 MiB and is reported as
  // 2.9. That exceeds 1 << 20 (1.0 MiB) but fits the 4 MiB set further down, where the same file
  // must be read.
  options.maxBytes = 1 << 20;
  Document doc;
  std::string error;
  EXPECT_FALSE(imageio::ReadImageFile(path, doc, error, options));
  EXPECT_NE(error.find("the image needs 2.9 MiB of memory, more than the memory limit of 1.0 MiB set for the run"),
            std::string::npos)
      << error;
  options.maxBytes = 4 << 20;
  EXPECT_TRUE(imageio::ReadImageFile(path, doc, error, options)) << error;
}

// Random samples from a fixed seed. Depth comes first here but second in RandomDocument.
Document Filled(int depth, Mode mode, int colour, int extra, int size = 16) {
  return fixtures::RandomDocument(mode, depth, colour, extra, size, size, 5);
}

// Three bytes that no PNG, TIFF or JPEG output could equal, so finding them again proves that the
// target was not replaced.
const std::vector<uint8_t> kOld = {'O', 'L', 'D'};

// doc is a plain function pointer, so the lambdas in the table cannot capture anything. Each
// document is built when its test asks for it.
struct WriteCase {
  const char* name;
  const char* target;  // in the test's folder; "dir.png" is made a folder, "file" a file
  Document (*doc)();
  const char* message;
};

// The first three rows fail because of the path and the fourth because of the extension, all with
// an ordinary RGB image. The others have a good path and a document that the chosen format does
// not take.
const WriteCase kWriteCases[] = {
    {"missing_folder", "missing/out.png", [] { return Filled(8, Mode::rgb, 3, 0); }, "the folder does not exist"},
    {"path_through_a_file", "file/out.png", [] { return Filled(8, Mode::rgb, 3, 0); }, "not a folder"},
    {"target_is_a_folder", "dir.png", [] { return Filled(8, Mode::rgb, 3, 0); }, "it is a folder"},
    {"unknown_extension", "out.bmp", [] { return Filled(8, Mode::rgb, 3, 0); }, "unknown output format"},
    {"lab_as_png", "out.png", [] { return Filled(8, Mode::lab, 3, 0); }, "PNG holds"},
    {"two_extras_as_png", "out.png", [] { return Filled(16, Mode::rgb, 3, 2); }, "PNG holds"},
    {"16bit_as_jpeg", "out.jpg", [] { return Filled(16, Mode::rgb, 3, 0); }, "JPEG holds"},
    {"alpha_as_jpeg", "out.jpeg", [] { return Filled(8, Mode::grey, 1, 1); }, "JPEG holds"},
    {"float_cmyk_as_tiff", "out.tif", [] { return Filled(32, Mode::cmyk, 4, 0); }, "cannot be written"},
};

class WriteErrors : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteErrors, LeaveTheOldFileAndNoTemporaryFile) {
  const WriteCase& c = GetParam();
  fixtures::TempFolder folder;
  ASSERT_EQ(mkdir(folder.path("dir.png").c_str(), 0755), 0);
  ASSERT_TRUE(fixtures::WriteBytes(folder.path("file"), kOld));
  std::string target = folder.path(c.target);
  // Only a target directly in the folder can hold an old file. "out.bmp" gets one;
  // "missing/out.png" and "file/out.png" have no folder to hold it, and "dir.png" is a folder
  // itself.
  bool hasOld = std::string(c.target).find('/') == std::string::npos && std::string(c.target) != "dir.png";
  if (hasOld) {
    ASSERT_TRUE(fixtures::WriteBytes(target, kOld));
  }
  // Taken after all the preparations, so a temporary file left by the writer would show as an
  // extra name in the comparison below.
  std::vector<std::string> names = folder.Names();

  std::string error;
  EXPECT_FALSE(imageio::WriteImageFile(target, c.doc(), error));
  EXPECT_EQ(error.rfind(target + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
  EXPECT_EQ(folder.Names(), names);
  if (hasOld) {
    EXPECT_EQ(fixtures::ReadBytes(target), kOld);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WriteErrors, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails part-way (here: the file-size limit, as a full disk
// fails) keeps the old file in each format's writer.
TEST(WriteErrors, FailureDuringTheWriteKeepsTheOldFile) {
  fixtures::TempFolder folder;
  // 256 x 256 RGB pixels are 196608 bytes of random samples, which compress badly, so the output
  // passes the 4096 bytes allowed below in each format.
  Document rgb = Filled(8, Mode::rgb, 3, 0, 256);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ would end the test process at the limit. When it is ignored, the write
  // fails with EFBIG instead, and the writer gets an error it can report.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  for (const char* name : {"out.png", "out.tif", "out.jpg"}) {
    SCOPED_TRACE(name);
    std::string target = folder.path(name);
    ASSERT_TRUE(fixtures::WriteBytes(target, kOld));
    std::vector<std::string> names = folder.Names();
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the soft
    // one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    bool ok = imageio::WriteImageFile(target, rgb, error);
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves write output, and before the next round.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(fixtures::ReadBytes(target), kOld);
    EXPECT_EQ(folder.Names(), names);
  }
  signal(SIGXFSZ, previous);
}

TEST(WriteErrors, NoPermissionKeepsTheOldFile) {
  fixtures::TempFolder folder;
  std::string target = folder.path("out.png");
  ASSERT_TRUE(fixtures::WriteBytes(target, kOld));
  // Others may enter and list the folder but not write in it, which is what the child meets after
  // giving up root.
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  Document doc = Filled(8, Mode::grey, 1, 0);
  // Root writes anywhere: try as an ordinary user in a child process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // Run by an ordinary user from the start, the child owns the folder and must take away its own
    // write permission. After a drop from root this chmod fails without harm, since the folder
    // still belongs to root and 0755 already denies the write.
    if (geteuid() != 0) chmod(folder.path().c_str(), 0555);
    std::string error;
    bool ok = imageio::WriteImageFile(target, doc, error);
    // The child reports through its exit status, because checks made in it would not reach the
    // parent's results. _exit also skips the exit handlers and the destructor of the copied folder
    // object, which belong to the parent.
    _exit(ok ? 1 : error.find("permission denied") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Gives the write permission back before any check can end the test, since files cannot be
  // removed from a folder without it.
  chmod(folder.path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written anyway, 2: another message, 3: could not drop privileges";
  EXPECT_EQ(fixtures::ReadBytes(target), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
}

// A process killed while it writes leaves neither a changed target nor a
// temporary file beside it.
TEST(WriteErrors, AProcessKilledWhileWritingLeavesNothingBehind) {
  fixtures::TempFolder folder;
  std::string target = folder.path("out.png");
  ASSERT_TRUE(fixtures::WriteBytes(target, kOld));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    imageio::AtomicFile file;
    std::string error;
    if (!file.Open(target, error)) _exit(2);
    const char bytes[4096] = {1};
    if (::write(file.fd(), bytes, sizeof bytes) != ssize_t(sizeof bytes)) _exit(3);
    // SIGKILL cannot be caught, so neither the destructor of file nor any handler gets to clean
    // up. What the folder shows afterwards depends only on how the unfinished file was kept.
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Ending by a signal proves that the child got through Open and the write. A normal exit with 2
  // or 3 means that one of those failed.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(fixtures::ReadBytes(target), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"});
}

TEST(Write, ReplacesAnExistingFileAndKeepsItsPermissions) {
  fixtures::TempFolder folder;
  std::string target = folder.path("out.tif");
  ASSERT_TRUE(fixtures::WriteBytes(target, kOld));
  // The writer must carry this mode over from the old file to the new one, whatever the umask
  // would give a freshly created file.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(imageio::WriteImageFile(target, Filled(16, Mode::lab, 3, 1), error)) << error;
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask drops the file-type bits of st_mode and keeps the permissions with the set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(fixtures::ReadBytes(target), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.tif"});
}

}  // namespace
