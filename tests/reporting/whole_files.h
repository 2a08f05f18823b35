// A private folder under $TMPDIR for one test, removed with everything in it.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Gives a test its own uniquely named folder for as long as the object lives, with helpers that
// read and write whole files as unchanged bytes.
class TempFolder {
 public:
  TempFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dog-reporting-XXXXXX";
    // mkdtemp overwrites the X's in place, hence the writable string; on failure it returns null
    // and path_ stays empty.
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::canonical(made).string() : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing from the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder when it went out of scope.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path without a final '/', and paths inside it.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }
