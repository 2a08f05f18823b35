// A file written under a temporary name beside its target and renamed into
// place only when complete, so that the target is either the old file or the
// whole new one, and no temporary file is left behind.
#pragma once
#include <string>

namespace imageio {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();

  // Creates the temporary file (exclusively) in the target's folder. Errors
  // are short reasons ("the folder does not exist").
  bool Open(const std::string& target, std::string& error);
  int fd() const { return fd_; }
  // Flushes the data to disk, closes and renames over the target.
  bool Commit(std::string& error);

 private:
  void Discard();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace imageio
