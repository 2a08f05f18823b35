// What the GIMP bridge's tests share: GIMP starts with a fresh profile each,
// filterhost runs on the same files, test images, and the comparison of
// GIMP's result with the command-line host's.
#pragma once
#include "host/imageio/document.h"
#include "tests/temp_folder.h"

#include <map>
#include <string>
#include <vector>

namespace gimptest {

// The source and build folders of this checkout.
std::string SourceDir();
std::string BuildDir();

// Why GIMP tests cannot run here (GIMP or the built bridge missing), or an
// empty text when they can; for GIMP 2.10, and for GIMP 3.
std::string MissingForGimp();
std::string MissingForGimp3();

using dogtest::TempFolder;

// Runs the Script-Fu file in a GIMP start whose profile is the folder
// profile (made fresh by tests/gimp/run-gimp.sh unless it has a gimprc).
// extraEnv entries are "NAME=value". Returns the exit status; GIMP's output
// goes to log.
int RunGimp(const std::string& profile, const std::string& script, bool gui, const std::string& log,
            const std::vector<std::string>& extraEnv = {});
// The same with GIMP 3, headless.
int RunGimp3(const std::string& profile, const std::string& script, const std::string& log,
             const std::vector<std::string>& extraEnv = {});

// Runs build/filterhost with args; its preferences go to configHome.
int RunFilterhost(const std::vector<std::string>& args, const std::string& configHome, const std::string& log);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// The lines of a Script-Fu results file: the first word of each line names
// the case, the rest are its words.
std::map<std::string, std::vector<std::string>> ReadResults(const std::string& path);

// A test image: smooth waves with noise on every colour plane and, with
// alpha, opacities that include fully transparent and fully opaque pixels.
imageio::Document MakeImage(int width, int height, int colourPlanes, bool alpha, int depth, unsigned seed);
void WritePng(const std::string& path, const imageio::Document& document);
imageio::Document ReadPng(const std::string& path);

// A plane of samples as the file holds them (0..255 or 0..65535).
struct Plane {
  int width = 0;
  int height = 0;
  int top = 255;
  std::vector<uint32_t> values;
  uint32_t at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};
// Sample (x, y, plane) of a document as the file held it.
uint32_t FileSample(const imageio::Document& document, int x, int y, int plane);
// The first plane of a grey file, cut to the rectangle (x, y, width, height).
Plane ReadMask(const std::string& path, int x, int y, int width, int height);
// The mask as an 8-bit grey PNG for filterhost --mask.
void WriteMask8(const std::string& path, const Plane& mask);

// How GIMP's result compares with the command-line host's. Where the mask is
// 0 or full (or there is none), GIMP's pixels must equal filterhost's
// masked result exactly. Where the selection is partial, GIMP blends the
// module's output into the layer itself, in linear light:
//   out = f(lin(original) + (lin(filtered) - lin(original)) x m / top)
// with lin and f the sRGB curve and its inverse; partial pixels are compared
// with that, computed from filterhost's unmasked result over the same
// rectangle. Extra planes must come back unchanged.
struct Comparison {
  long samples = 0;
  long exactMismatches = 0;    // fully selected or unselected samples that differ
  long partialSamples = 0;
  long partialBeyond = 0;      // partial samples further than tolerance from the blend
  uint32_t worstPartial = 0;
  std::string firstMismatch;   // where, for the failure message
};
Comparison CompareWithHost(const imageio::Document& gimp, const imageio::Document& hostMasked,
                           const imageio::Document& hostFiltered, const imageio::Document& original,
                           const Plane* mask, uint32_t tolerance);

// Whether two documents hold the same file samples.
bool SameSamples(const imageio::Document& a, const imageio::Document& b);

}  // namespace gimptest
