#include "whole_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct WholeCase {
  const char* name;
  const char* input;        // made from the photograph by vips
  const char* inputOptions;
  const char* output;
  const char* oursOptions;
  const char* vipsOptions;  // what filterhost writes for this input, in vips' words
};

// filterhost writes PNG at zlib level 2 and JPEG at quality 92 (its
// defaults), and a TIFF in the compression it came in; vips is told the
// same. vips 8.14 deflates TIFF at zlib's default level 6 whatever its
// `level` says (the files come out byte for byte the same), so ours is
// asked for 6 there.
const WholeCase kWholeCases[] = {
    {"tiff", "in.tif", "", "out.tif", "", ""},
    {"deflate_tiff", "in_deflate.tif", "[compression=deflate,predictor=horizontal]", "out_deflate.tif",
     "--compression 6 ", "[compression=deflate,predictor=horizontal]"},
    {"png", "in.png", "[compression=2]", "out.png", "", "[compression=2]"},
    {"jpeg", "in.jpg", "[Q=92]", "out.jpg", "", "[Q=92]"},
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Wall seconds of one command, or a negative number when it failed.
double TimeCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1.0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1.0 : v[v.size() / 2];
}

}  // namespace

void RunWholeFileCases(int runs) {
  const std::string vips = DOG_BENCH_VIPS, filterhost = DOG_BENCH_FILTERHOST, photo = DOG_BENCH_PHOTO;
  if (vips.empty() || !fs::exists(vips)) {
    std::fprintf(stderr, "dog_bench: no whole-run cases: vips (libvips-tools) is not installed\n");
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  fs::path folder = fs::path(tmp && *tmp ? tmp : "/tmp") / ("dog_bench_whole_" + std::to_string(std::random_device{}()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string dir = folder.string() + "/";
  // 600 x 400 to 4000 x 3000.
  bool made = std::system((Quoted(vips) + " resize " + Quoted(photo) + " " + Quoted(dir + "photo.v") +
                           " 6.6667 --vscale 7.5 >/dev/null 2>&1").c_str()) == 0;
  for (const WholeCase& c : kWholeCases)
    made = made && std::system((Quoted(vips) + " copy " + Quoted(dir + "photo.v") + " " +
                                Quoted(dir + c.input + c.inputOptions) + " >/dev/null 2>&1").c_str()) == 0;
  if (!made) {
    std::fprintf(stderr, "dog_bench: no whole-run cases: vips could not make the input files\n");
  } else {
    for (const WholeCase& c : kWholeCases) {
      const std::string ours = Quoted(filterhost) + " --param DOGa=1 --param DOGb=4 --param DOGc=100 " +
                               c.oursOptions + Quoted(dir + c.input) + " " + Quoted(dir + c.output);
      const std::string theirs =
          Quoted(vips) + " copy " + Quoted(dir + c.input) + " " + Quoted(dir + "vips_" + c.output + c.vipsOptions);
      std::vector<double> oursTimes, theirTimes;
      TimeCommand(ours);  // the file and the programs in the page cache
      TimeCommand(theirs);
      for (int i = 0; i < runs; i++) {  // in turn, so that both see the same machine
        oursTimes.push_back(TimeCommand(ours));
        theirTimes.push_back(TimeCommand(theirs));
      }
      if (*std::min_element(oursTimes.begin(), oursTimes.end()) < 0 ||
          *std::min_element(theirTimes.begin(), theirTimes.end()) < 0) {
        std::fprintf(stderr, "dog_bench: case whole_%s: a command failed\n", c.name);
        continue;
      }
      std::printf("case=whole_%s ours_s=%.3f vips_copy_s=%.3f\n", c.name, Median(oursTimes), Median(theirTimes));
    }
  }
  fs::remove_all(folder, ec);
}
