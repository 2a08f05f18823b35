// The one temporary folder of the tests and fuzzers: a fresh folder (mode
// 0700) under $TMPDIR, default /tmp, removed with everything in it when its
// owner goes. The base is $TMPDIR as the process started, so that a test that
// points TMPDIR into a folder of its own (for the module's image files) does
// not make the next folder inside one that is about to be removed.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace dogtest {

inline const std::string kTempBase = [] {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp");
}();

// A fresh folder named prefix-XXXXXX under the base; empty when it cannot be
// made.
inline std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = kTempBase + "/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  std::error_code ignored;
  std::string canonical = std::filesystem::canonical(pattern, ignored).string();
  return canonical.empty() ? pattern : canonical;
}

// Removes the folder and everything in it; false when something stayed.
inline bool RemoveTempFolder(const std::string& path) {
  if (path.empty()) return true;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error;
}

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "dog-test") : path_(MakeTempFolder(prefix)) {}
  ~TempFolder() { RemoveTempFolder(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path without a final '/' (empty when it could not be made),
  // and paths inside it.
  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return path(name); }

  // The names of what the folder holds, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

}  // namespace dogtest
