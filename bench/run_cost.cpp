// build/run_cost: what whole runs of filterhost cost on inputs whose claims
// far exceed what a run needs, measured from outside: the child's peak
// resident memory (getrusage of the child) and its wall time, one line per
// case, `case=NAME status=S peak_mib=X seconds=Y`.
//
//   multipage   a TIFF of 40 deflate-compressed black 8000 x 8000 RGB pages
//               (12 MB on disk, 7.2 GiB of samples)
//   idat_bomb   a 16 x 16 RGB PNG whose image data inflates to 4 GiB (4 MB)
//   dev_zero    standard input /dev/zero
//
// run_cost [FILTERHOST [MODULE]] runs another build's program (to compare
// before and after); the defaults are this build's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace {

bool WriteBlackPages(const std::string& path, int pages, uint32_t side) {
  TIFF* tif = TIFFOpen(path.c_str(), "w8");
  if (!tif) return false;
  const uint32_t rowsPerStrip = 64;
  std::vector<uint8_t> strip(size_t(side) * 3 * rowsPerStrip, 0);
  bool ok = true;
  for (int page = 0; page < pages && ok; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (uint32_t s = 0; s < (side + rowsPerStrip - 1) / rowsPerStrip && ok; ++s) {
      const uint32_t rows = std::min(rowsPerStrip, side - s * rowsPerStrip);
      ok = TIFFWriteEncodedStrip(tif, s, strip.data(), tmsize_t(size_t(side) * 3 * rows)) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return ok;
}

void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift);
}

void PutChunk(FILE* file, const char* type, const std::string& data) {
  std::string chunk;
  Put32(chunk, uint32_t(data.size()));
  chunk += std::string(type, 4) + data;
  std::string crc;
  Put32(crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(chunk.size() - 4))));
  std::fwrite(chunk.data(), 1, chunk.size(), file);
  std::fwrite(crc.data(), 1, 4, file);
}

// Deflated zeros, flushed in full after each MiB so that one flushed piece
// can be repeated: the stream inflates to pieces MiB.
bool WriteIdatBomb(const std::string& path, uint32_t pieces) {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) return false;
  const std::vector<uint8_t> zeros(size_t(1) << 20, 0);
  std::vector<uint8_t> out(size_t(1) << 20);
  const auto piece = [&](int flush, size_t bytes) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(bytes);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    return std::string(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
  };
  const std::string first = piece(Z_FULL_FLUSH, zeros.size());
  const std::string repeated = piece(Z_FULL_FLUSH, zeros.size());
  const std::string end = piece(Z_FINISH, 0);
  deflateEnd(&z);
  uLong adler = adler32(0, zeros.data(), uInt(zeros.size()));
  for (uint32_t i = 1; i < pieces; ++i) adler = adler32_combine(adler, adler32(1, zeros.data(), uInt(zeros.size())), z_off_t(zeros.size()));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
  std::string header;
  Put32(header, 16);
  Put32(header, 16);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  PutChunk(file, "IHDR", header);
  constexpr uint32_t kPerChunk = 256;  // pieces per IDAT chunk
  std::string data = first;
  for (uint32_t i = 1; i < pieces; ++i) {
    data += repeated;
    if (i % kPerChunk == 0) {
      PutChunk(file, "IDAT", data);
      data.clear();
    }
  }
  data += end;
  Put32(data, uint32_t(adler));
  PutChunk(file, "IDAT", data);
  PutChunk(file, "IEND", "");
  return std::fclose(file) == 0;
}

struct Cost {
  int status = -1;
  double peakMib = 0;
  double seconds = 0;
};

Cost RunChild(const std::vector<std::string>& args, const std::string& input, const std::string& folder) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Cost cost;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  cost.peakMib = double(usage.ru_maxrss) / 1024.0;  // KiB
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string host = argc > 1 ? argv[1] : RUN_COST_FILTERHOST;
  const std::string module = argc > 2 ? argv[2] : RUN_COST_MODULE;
  const std::string folder = dogtest::MakeTempFolder("run-cost");
  if (folder.empty()) return 1;
  const std::string multipage = folder + "/pages.tif", bomb = folder + "/bomb.png";
  if (!WriteBlackPages(multipage, 40, 8000) || !WriteIdatBomb(bomb, 4096)) {
    std::fprintf(stderr, "run_cost: the inputs cannot be made in %s\n", folder.c_str());
    return 1;
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<std::string> common = {host, "--plugin", module, "--quiet", "--no-dialog", "--param", "DOGa=1"};
  const Case cases[] = {
      {"multipage", {multipage, folder + "/out.tif"}, "/dev/null"},
      {"idat_bomb", {bomb, folder + "/out.png"}, "/dev/null"},
      {"dev_zero", {"-", folder + "/zero.png"}, "/dev/zero"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = common;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Cost cost = RunChild(args, c.input, folder);
    std::printf("case=%s status=%d peak_mib=%.1f seconds=%.2f\n", c.name, cost.status, cost.peakMib, cost.seconds);
    std::fflush(stdout);
  }
  dogtest::RemoveTempFolder(folder);
  return 0;
}
