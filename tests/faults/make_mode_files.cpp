// Writes one small image file of each document mode into the folder given,
// for the runs of filterhost under valgrind.
#include "host/imageio/image_file.h"

#include <cstdio>
#include <string>

#include "tests/random_images.h"

namespace {

using imageio::Document;
using imageio::Mode;

// One row of the table below. depth is in bits per sample; colour and extra count a pixel's
// samples, so rgb8-alpha.png has 3 + 1.
struct ModeFile {
  const char* name;
  Mode mode;
  int depth;
  int colour;
  int extra;
};

const ModeFile kFiles[] = {
    {"grey8.png", Mode::grey, 8, 1, 0},          {"rgb8-alpha.png", Mode::rgb, 8, 3, 1},
    {"rgb16.tif", Mode::rgb, 16, 3, 0},          {"cmyk8.tif", Mode::cmyk, 8, 4, 0},
    {"lab16.tif", Mode::lab, 16, 3, 0},          {"multichannel8.tif", Mode::multichannel, 8, 2, 0},
    {"grey32.tif", Mode::grey, 32, 1, 0},
};

bool Write(const std::string& folder, const ModeFile& f) {
  Document doc;
  std::string why;
  if (!imageio::AllocateDocument(doc, 37, 21, f.depth, f.mode, f.colour, f.extra, why)) {
    std::fprintf(stderr, "%s: %s\n", f.name, why.c_str());
    return false;
  }
  doc.extraKinds.assign(size_t(f.extra), imageio::ExtraKind::unassociatedAlpha);
  // The seed comes from the table row, so every run passes the same one: 8 * 10 + 3 = 83 for the
  // 8-bit RGB file, and 163 for both 16-bit files with three colours.
  fixtures::FillRandom(doc, unsigned(f.depth * 10 + f.colour));
  if (!imageio::WriteImageFile(folder + "/" + f.name, doc, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_mode_files FOLDER\n");
    return 2;
  }
  // The first failure ends the run with status 1 and leaves the files already written; status 2
  // means a wrong argument count.
  for (const ModeFile& f : kFiles)
    if (!Write(argv[1], f)) return 1;
  return 0;
}
