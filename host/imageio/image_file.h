// Reading and writing image files (PNG, TIFF, JPEG) as host documents.
// Nothing here throws or aborts: every failure returns false with a one-line
// message in `error` that names the file and what is wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "host/imageio/document.h"

namespace imageio {

struct ReadOptions {
  // Most bytes that a document's samples and file values may take; 0 means
  // this machine's physical memory. Fuzzing and tests set it lower.
  uint64_t maxBytes = 0;
  // The caller's own limit on the documents it takes, asked with the shape
  // (sides, depth, mode and planes, no samples yet) before anything is
  // decoded: false with a reason refuses the file. Empty: every shape.
  std::function<bool(const Document& shape, std::string& why)> acceptShape;
};

struct WriteOptions {
  int compressionLevel = 2;  // zlib level 0..9 for PNG and deflate TIFF: fast by default
  int jpegQuality = 92;      // 1..100
  int threads = 0;           // for compressing strips and rows, 0: every core
};

// The format of a path's extension (.png, .tif, .tiff, .jpg, .jpeg; any case).
FileFormat FormatFromPath(const std::string& path);

// The format of a file's first bytes.
FileFormat FormatFromSignature(const uint8_t* data, size_t size);

// Reads a PNG, TIFF or JPEG file, whatever its extension, into doc.
bool ReadImageFile(const std::string& path, Document& doc, std::string& error,
                   const ReadOptions& options = {});

// The same from bytes in memory (name is used in messages).
bool ReadImageMemory(const uint8_t* data, size_t size, const std::string& name, Document& doc,
                     std::string& error, const ReadOptions& options = {});

// Reads a whole stream (standard input) and decodes it by its signature;
// name is used in messages.
bool ReadImageStream(FILE* stream, const std::string& name, Document& doc, std::string& error,
                     const ReadOptions& options = {});

// Writes doc to path in the format of its extension. The file is written to
// a temporary file beside it and renamed into place, so that an existing
// file of that name is left as it was when anything fails.
bool WriteImageFile(const std::string& path, const Document& doc, std::string& error,
                    const WriteOptions& options = {});

// Writes doc in format to the file descriptor fd (standard output), which
// need not be seekable: the file is encoded into an unnamed temporary file
// first, so that nothing reaches fd unless the whole encoding succeeded.
bool WriteImageStream(int fd, FileFormat format, const std::string& name, const Document& doc,
                      std::string& error, const WriteOptions& options = {});

}  // namespace imageio
