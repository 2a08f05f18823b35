// The GIMP tests' shared helpers.
#include "tests/gimp/gimp_fixture.h"

#include "host/imageio/image_file.h"
#include "host/imageio/sample_scale.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace gimptest {

namespace {

// Gives the GIMP tests their processes, files and pixel comparisons. Commands are assembled as
// quoted shell lines and run synchronously, with their output sent to log files that the tests
// print on failure. Images are made from a seed or read from disk, and samples are compared on the
// file's scale through FileSample, so 16-bit values are not judged on the host's coarser one.
// Image helpers throw on failure, whereas ReadText returns an empty string for a file it cannot
// open.
std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value ? value : fallback;
}

// Within single quotes the shell leaves everything alone except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool OnPath(const std::string& program) {
  std::stringstream path(Env("PATH", "/usr/bin:/bin"));
  std::string dir;
  while (std::getline(path, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  // Follows the shell's convention: an ending by signal 9 gives 137. If the command neither exited
  // nor was signalled, the result is 128, so it cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

double Linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Perceptual(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

}  // namespace

// ctest passes DOG_BUILD_DIR; the folders the build was made with stand in
// for either when a test runs without it.
std::string SourceDir() { return Env("DOG_SOURCE_DIR", GIMP_TEST_SOURCE_DIR); }
std::string BuildDir() { return Env("DOG_BUILD_DIR", GIMP_TEST_BUILD_DIR); }

namespace {

// Returns the reason for skipping, or an empty string when both the console program and the built
// bridge can be executed. The program is looked for first, so a machine without GIMP is not told
// to build the bridge.
std::string Missing(const std::string& console, const std::string& folder, const std::string& package) {
  if (!OnPath(console)) return "GIMP is not installed (no " + console + " on PATH)";
  const std::string bridge = BuildDir() + "/" + folder + "/filterhost-gimp";
  if (access(bridge.c_str(), X_OK) != 0)
    return "the GIMP bridge was not built (" + bridge + " is missing; " + package + " is needed)";
  return "";
}

// options goes in unquoted and must bring its own leading space. Each item of extraEnv is a whole
// NAME=value, quoted as one argument of env. Standard input is /dev/null, so a prompt cannot hang
// the test, and the log is overwritten by each run.
int RunGimpWith(const std::string& options, const std::string& profile, const std::string& script,
                const std::string& log, const std::vector<std::string>& extraEnv) {
  std::string command = "env DOG_SOURCE_DIR=" + Quote(SourceDir()) + " DOG_BUILD_DIR=" + Quote(BuildDir());
  for (const std::string& e : extraEnv) command += " " + Quote(e);
  command += " bash " + Quote(SourceDir() + "/tests/gimp/run-gimp.sh") + options + " " + Quote(profile) + " " +
             Quote(script) + " >" + Quote(log) + " 2>&1 </dev/null";
  return Run(command);
}

}  // namespace

std::string MissingForGimp() { return Missing("gimp-console-2.10", "gimp", "libgimp2.0-dev"); }
std::string MissingForGimp3() { return Missing("gimp-console-3.0", "gimp3", "libgimp-3.0-dev"); }

int RunGimp(const std::string& profile, const std::string& script, bool gui, const std::string& log,
            const std::vector<std::string>& extraEnv) {
  return RunGimpWith(gui ? " --gui" : "", profile, script, log, extraEnv);
}

int RunGimp3(const std::string& profile, const std::string& script, const std::string& log,
             const std::vector<std::string>& extraEnv) {
  return RunGimpWith(" --gimp3", profile, script, log, extraEnv);
}

// The configuration folder comes from the caller, which keeps the user's own settings out of the
// result. The log is appended to, so one file collects all the runs of a test.
int RunFilterhost(const std::vector<std::string>& args, const std::string& configHome, const std::string& log) {
  std::string command = "env XDG_CONFIG_HOME=" + Quote(configHome) + " " + Quote(BuildDir() + "/filterhost");
  for (const std::string& a : args) command += " " + Quote(a);
  return Run(command + " >>" + Quote(log) + " 2>&1 </dev/null");
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Maps the first word of each line to the words after it. An unreadable file gives an empty map,
// which the tests then report as missing results.
std::map<std::string, std::vector<std::string>> ReadResults(const std::string& path) {
  std::map<std::string, std::vector<std::string>> results;
  std::stringstream lines(ReadText(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string name, word;
    if (!(words >> name)) continue;
    // A name that occurs twice adds its words to the same entry, which then no longer has the
    // length the tests expect.
    std::vector<std::string>& entry = results[name];
    while (words >> word) entry.push_back(word);
  }
  return results;
}

// The same arguments give the same image, since the generator starts from seed and is drawn from
// in a fixed order: rows, then pixels, then planes. Alpha draws no noise.
imageio::Document MakeImage(int width, int height, int colourPlanes, bool alpha, int depth, unsigned seed) {
  imageio::Document doc;
  std::string error;
  const imageio::Mode mode = colourPlanes == 3 ? imageio::Mode::rgb : imageio::Mode::grey;
  if (!imageio::AllocateDocument(doc, width, height, depth, mode, colourPlanes, alpha ? 1 : 0, error))
    throw std::runtime_error(error);
  if (alpha) doc.extraKinds.assign(1, imageio::ExtraKind::unassociatedAlpha);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-0.12, 0.12);
  const double top = depth == 16 ? 65535.0 : 255.0;
  // With the file values kept beside the host samples, FileSample returns the exact 16-bit number
  // instead of one rounded through the host's scale.
  if (depth == 16) doc.fileValues16.resize(doc.samples16.size());
  size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < doc.planes(); ++p, ++i) {
        double v;
        if (p < colourPlanes) {
          // The wave reaches 0.3 and the noise 0.12 either side of 0.5, so colours stay between
          // 0.08 and 0.92 and are not clipped. Using p in the phase makes the planes differ, so
          // swapped planes would show.
          v = 0.5 + 0.3 * std::sin(x / (4.0 + p) + seed) * std::cos(y / 6.0 - p) + noise(random);
        } else {
          // Opaque on the left, fading, a fully transparent band on the right.
          v = x < width / 3 ? 1.0 : (x >= width - 5 ? 0.0 : 1.0 - double(y) / height);
        }
        const uint32_t file = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * top));
        if (depth == 16) {
          doc.fileValues16[i] = static_cast<uint16_t>(file);
          doc.samples16[i] = imageio::FileToHost16(file);
        } else {
          doc.samples8[i] = static_cast<uint8_t>(file);
        }
      }
  return doc;
}

// Throws on failure, so a test cannot go on with a file that was not written.
void WritePng(const std::string& path, const imageio::Document& document) {
  std::string error;
  if (!imageio::WriteImageFile(path, document, error)) throw std::runtime_error(error);
}

imageio::Document ReadPng(const std::string& path) {
  imageio::Document doc;
  std::string error;
  if (!imageio::ReadImageFile(path, doc, error)) throw std::runtime_error(error);
  return doc;
}

// Samples are interleaved: in an image 48 wide with 4 planes, plane 3 of pixel (2, 1) has index
// (48 + 2) * 4 + 3 = 203. Stored 16-bit file values are used only when there is one for every
// sample; otherwise the host value is converted. The coordinates are not checked.
uint32_t FileSample(const imageio::Document& d, int x, int y, int plane) {
  const size_t i = (static_cast<size_t>(y) * d.width + x) * d.planes() + plane;
  if (d.depth == 8) return d.samples8[i];
  if (d.fileValues16.size() == d.samples16.size()) return d.fileValues16[i];
  return imageio::HostToFile16(d.samples16[i]);
}

Plane ReadMask(const std::string& path, int x, int y, int width, int height) {
  const imageio::Document doc = ReadPng(path);
  Plane mask;
  mask.width = width;
  mask.height = height;
  mask.top = doc.depth == 16 ? 65535 : 255;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const int sx = x + i, sy = y + j;
      // The window may reach past the mask image; pixels out there count as not selected.
      const bool inside = sx >= 0 && sy >= 0 && sx < doc.width && sy < doc.height;
      mask.values.push_back(inside ? FileSample(doc, sx, sy, 0) : 0);
    }
  return mask;
}

void WriteMask8(const std::string& path, const Plane& mask) {
  imageio::Document doc;
  std::string error;
  if (!imageio::AllocateDocument(doc, mask.width, mask.height, 8, imageio::Mode::grey, 1, 0, error))
    throw std::runtime_error(error);
  // Scales to 0..255 with rounding to the nearest step. From a 16-bit mask, 128 gives (32640 +
  // 32767) / 65535 = 0 and 129 gives 1, so the faintest selection vanishes in the 8-bit copy.
  for (size_t i = 0; i < mask.values.size(); ++i)
    doc.samples8[i] = static_cast<uint8_t>((mask.values[i] * 255 + mask.top / 2) / mask.top);
  WritePng(path, doc);
}

// Sorts each sample into one of two tests. Alpha must equal the original, and colour that is fully
// selected or not selected must equal filterhost's masked output, both exactly. Partly selected
// colour is checked against a blend computed here, within tolerance. The images must share size,
// planes and depth, as the loops follow original alone.
Comparison CompareWithHost(const imageio::Document& gimp, const imageio::Document& hostMasked,
                           const imageio::Document& hostFiltered, const imageio::Document& original,
                           const Plane* mask, uint32_t tolerance) {
  Comparison c;
  const double top = original.depth == 16 ? 65535.0 : 255.0;
  auto where = [&](int x, int y, int p, uint32_t got, double want) {
    // Only the first mismatch is described; the counters go on for the rest.
    if (!c.firstMismatch.empty()) return;
    std::ostringstream text;
    text << "pixel (" << x << ", " << y << ") plane " << p << ": GIMP " << got << ", expected " << want;
    if (mask) text << " (mask " << mask->at(x, y) << " of " << mask->top << ")";
    c.firstMismatch = text.str();
  };
  for (int y = 0; y < original.height; ++y)
    for (int x = 0; x < original.width; ++x) {
      // Without a mask the two values are equal, so every sample takes the exact path.
      const uint32_t m = mask ? mask->at(x, y) : 255;
      const uint32_t mtop = mask ? static_cast<uint32_t>(mask->top) : 255;
      for (int p = 0; p < original.planes(); ++p) {
        ++c.samples;
        const uint32_t got = FileSample(gimp, x, y, p);
        const bool colour = p < original.colourPlanes;
        if (!colour || m == 0 || m == mtop) {
          const uint32_t want = FileSample(colour ? hostMasked : original, x, y, p);
          if (got != want) ++c.exactMismatches, where(x, y, p, got, want);
          continue;
        }
        ++c.partialSamples;
        const double o = FileSample(original, x, y, p) / top;
        const double f = FileSample(hostFiltered, x, y, p) / top;
        const double w = double(m) / mtop;
        // Mixes in linear light and encodes the result again. Halfway between 0 and 1 this gives
        // about 0.735, or 188 of 255, where a plain average of the encoded values would give 128.
        const double want = Perceptual(Linear(o) + (Linear(f) - Linear(o)) * w) * top;
        // The distance is rounded before it is compared, so with a tolerance of 1 a difference of
        // 1.4 passes and one of 1.5 does not.
        const uint32_t off = static_cast<uint32_t>(std::lround(std::fabs(got - want)));
        c.worstPartial = std::max(c.worstPartial, off);
        if (off > tolerance) ++c.partialBeyond, where(x, y, p, got, want);
      }
    }
  return c;
}

bool SameSamples(const imageio::Document& a, const imageio::Document& b) {
  // Has to come first, because the loops index b with a's coordinates.
  if (a.width != b.width || a.height != b.height || a.planes() != b.planes() || a.depth != b.depth) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int p = 0; p < a.planes(); ++p)
        if (FileSample(a, x, y, p) != FileSample(b, x, y, p)) return false;
  return true;
}

}  // namespace gimptest
