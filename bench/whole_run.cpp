#include "whole_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const char* oursLevel;    // --compression, or null
  const char* vipsOptions;  // what filterhost writes for this input, in vips' words
};

// filterhost writes PNG at zlib level 2 and JPEG at quality 92 (its
// defaults), and a TIFF in the compression it came in; vips is told the
// same. vips 8.14 deflates TIFF at zlib's default level 6 whatever its
// `level` says (the files come out byte for byte the same), so ours is
// asked for 6 there.
const WholeCase kWholeCases[] = {
    {"tiff", "in.tif", "", "out.tif", nullptr, ""},
    {"deflate_tiff", "in_deflate.tif", "[compression=deflate,predictor=horizontal]", "out_deflate.tif", "6",
     "[compression=deflate,predictor=horizontal]"},
    {"png", "in.png", "[compression=2]", "out.png", nullptr, "[compression=2]"},
    {"jpeg", "in.jpg", "[Q=92]", "out.jpg", nullptr, "[Q=92]"},
};

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// One run of a program: wall seconds (negative when it failed) and its peak
// resident memory (MiB). The peak is read through GNU time, which starts the
// program as its own child: a child forked from this process would count in
// its peak the benchmark's own pages, shared with it until its exec.
struct Timed {
  double seconds;
  double peakMiB;
};

Timed TimeProgram(const std::vector<std::string>& argv, const std::string& dir) {
  const std::string peakFile = dir + "peak.txt";
  std::vector<std::string> wrapped = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& a : wrapped) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return {-1.0, 0.0};
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  double peakKiB = 0;
  if (FILE* f = std::fopen(peakFile.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &peakKiB) != 1) peakKiB = 0;
    std::fclose(f);
  }
  return {ok && peakKiB > 0 ? seconds : -1.0, peakKiB / 1024.0};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1.0 : v[v.size() / 2];
}

struct PhotoSize {
  const char* suffix;  // of the case names
  const char* scale;   // vips resize's factors from 600 x 400
};
const PhotoSize kSizes[] = {{"", "6.6667 --vscale 7.5"}, {"_12000x8000", "20"}};

// Every format at one size: the inputs made from the photograph, then the
// runs of each command in turn.
void RunSize(const PhotoSize& size, int runs, const std::string& dir) {
  const std::string vips = DOG_BENCH_VIPS, filterhost = DOG_BENCH_FILTERHOST, photo = DOG_BENCH_PHOTO;
  bool made = std::system((Quoted(vips) + " resize " + Quoted(photo) + " " + Quoted(dir + "photo.v") + " " +
                           size.scale + " >/dev/null 2>&1").c_str()) == 0;
  for (const WholeCase& c : kWholeCases)
    made = made && std::system((Quoted(vips) + " copy " + Quoted(dir + "photo.v") + " " +
                                Quoted(dir + c.input + c.inputOptions) + " >/dev/null 2>&1").c_str()) == 0;
  if (!made) {
    std::fprintf(stderr, "dog_bench: no whole-run cases%s: vips could not make the input files\n", size.suffix);
    return;
  }
  for (const WholeCase& c : kWholeCases) {
    std::vector<std::string> ours = {filterhost, "--param", "DOGa=1", "--param", "DOGb=4", "--param", "DOGc=100"};
    if (c.oursLevel) ours.insert(ours.end(), {"--compression", c.oursLevel});
    ours.insert(ours.end(), {dir + c.input, dir + c.output});
    const std::vector<std::string> theirs = {vips, "copy", dir + c.input, dir + "vips_" + c.output + c.vipsOptions};
    std::vector<double> oursTimes, theirTimes, oursPeaks, theirPeaks;
    TimeProgram(ours, dir);  // the file and the programs in the page cache
    TimeProgram(theirs, dir);
    bool failed = false;
    for (int i = 0; i < runs; i++) {  // in turn, so that both see the same machine
      const Timed a = TimeProgram(ours, dir), b = TimeProgram(theirs, dir);
      failed = failed || a.seconds < 0 || b.seconds < 0;
      oursTimes.push_back(a.seconds);
      theirTimes.push_back(b.seconds);
      oursPeaks.push_back(a.peakMiB);
      theirPeaks.push_back(b.peakMiB);
    }
    if (failed) {
      std::fprintf(stderr, "dog_bench: case whole_%s%s: a command failed\n", c.name, size.suffix);
      continue;
    }
    std::printf("case=whole_%s%s ours_s=%.3f vips_copy_s=%.3f ours_peak_mib=%.0f vips_peak_mib=%.0f\n", c.name,
                size.suffix, Median(oursTimes), Median(theirTimes), Median(oursPeaks), Median(theirPeaks));
    std::fflush(stdout);
  }
}

}  // namespace

void RunWholeFileCases(int runs) {
  const std::string vips = DOG_BENCH_VIPS;
  if (vips.empty() || !fs::exists(vips)) {
    std::fprintf(stderr, "dog_bench: no whole-run cases: vips (libvips-tools) is not installed\n");
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  fs::path folder = fs::path(tmp && *tmp ? tmp : "/tmp") / ("dog_bench_whole_" + std::to_string(std::random_device{}()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const PhotoSize& size : kSizes) RunSize(size, runs, folder.string() + "/");
  fs::remove_all(folder, ec);
}
