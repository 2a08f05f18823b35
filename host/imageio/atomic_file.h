// A file written beside its target and renamed into place only when complete,
// so that the target is either the old file or the whole new one. It is
// written unnamed (O_TMPFILE) where the file system allows, so that not even a
// killed process leaves a temporary file; otherwise under a hidden name.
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
  std::string TemporaryName() const;
  int NameUnnamedFile();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

// Removes the named temporary file being written, if any; async-signal-safe,
// for a handler that ends the process.
void RemovePendingTemporaryFile();

// The whole of bytes as the file at path, through an AtomicFile: nothing is
// ever written through a name that another user could have planted.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace imageio
