// filterhost as a process over the probe module, which inverts what it is
// given: the fixture and the small helpers of those tests.
#pragma once
#include "tests/host/child_process.h"
#include "tests/host/cli/filterhost_folder.h"
#include "host/imageio/image_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace filterhost_process {

using imageio::Document;
using imageio::Mode;

inline const std::string kHost = FILTERHOST_PATH;
inline const std::string kProbe = PROBE_MODULE_PATH;

// A folder that cannot be opened gives the same empty list as an empty one; names come in
// readdir's order, unsorted.
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// A file that cannot be opened reads as an empty string, so compare with known content.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The same arguments give the same picture, so a test can rebuild its input instead of keeping it.
// With seed 1 the samples start 11, 48, 85; the extra planes are filled too.
inline Document Rgb8(int width, int height, unsigned seed, int extra = 0) {
  Document d;
  std::string why;
  EXPECT_TRUE(imageio::AllocateDocument(d, width, height, 8, Mode::rgb, 3, extra, why)) << why;
  for (size_t i = 0; i < d.samples8.size(); ++i) d.samples8[i] = uint8_t((i * 37 + seed * 11) & 0xFF);
  return d;
}

// Works on its own copy and inverts extra planes along with colour: 11 becomes 244.
inline Document Inverted8(Document d) {
  for (auto& s : d.samples8) s = uint8_t(255 - s);
  return d;
}

class FilterhostProcess : public FilterhostFolderTest {
 protected:
  // A test that kills the host outright must empty dir/tmp itself before this check.
  void TearDown() override {
    // Whatever the run, the platform's private image folder is gone.
    EXPECT_TRUE(Entries(dir + "/tmp").empty()) << "temporary files left behind";
    FilterhostFolderTest::TearDown();
  }

  ChildResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--plugin", kProbe});
    return RunChild(kHost, args, env, dir);
  }
};

}  // namespace filterhost_process
