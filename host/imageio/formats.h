// Internal: the per-format readers and writers behind image_file.h, and the
// byte source and sink they share. Messages returned here do not name the
// file; image_file.cpp puts the name in front.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/imageio/document.h"
#include "host/imageio/image_file.h"

namespace imageio {

// Bytes to decode: an open file or a block of memory.
struct Source {
  FILE* file = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;  // memory only
  // Set once a read or seek went past the end: a failure after it is a
  // truncated file, whatever the library calls it.
  bool ranOut = false;
};

// Reads up to count bytes; returns how many were read.
size_t ReadSource(Source& source, void* buffer, size_t count);
// Moves to an absolute offset; false when it lies outside the source.
bool SeekSource(Source& source, uint64_t offset);
uint64_t SourceSize(Source& source);
uint64_t SourcePosition(Source& source);

// An output file descriptor that remembers the first failed write.
struct Sink {
  int fd = -1;
  int error = 0;  // errno of the first failure
  uint64_t unstarted = 0;  // bytes written since the disk was last asked to start on them
};

bool WriteSink(Sink& sink, const void* data, size_t count);

// Sets the shape of doc and, once the shape has passed the memory limit and
// the caller's own check (options.acceptShape), reserves (without touching)
// room for its samples and file values; readers then grow the vectors row by
// row as they decode, so a truncated file never makes the process touch
// memory it did not need.
bool StartDocument(Document& doc, int width, int height, int depth, Mode mode, int colourPlanes,
                   int extraPlanes, const ReadOptions& options, std::string& error);

bool ReadPng(Source& source, Document& doc, const ReadOptions& options, std::string& why);
// The first page, or with pages every page (doc then unused).
bool ReadTiff(Source& source, Document& doc, const ReadOptions& options, std::string& why,
              std::vector<Document>* pages = nullptr);
bool ReadJpeg(Source& source, Document& doc, const ReadOptions& options, std::string& why);

// Whether a format can hold the document, without writing anything.
bool CanWritePng(const Document& doc, std::string& why);
bool CanWriteTiff(const Document& doc, std::string& why);
bool CanWriteJpeg(const Document& doc, std::string& why);

bool WritePng(Sink& sink, const Document& doc, const WriteOptions& options, std::string& why);
bool WriteTiff(Sink& sink, const std::vector<const Document*>& pages, const WriteOptions& options,
               std::string& why);
bool WriteJpeg(Sink& sink, const Document& doc, const WriteOptions& options, std::string& why);

// Tells options.progress of rows done out of total; false when it asks to
// stop. Without a progress callback, always true.
inline bool TellProgress(const CodecProgress& progress, uint64_t done, uint64_t total) {
  return !progress || progress(done, total);
}

// The 16-bit file value of host sample i (the stored file value while the
// host value is unchanged).
uint16_t OutputValue16(const Document& doc, size_t i);
// The float to write for host sample i.
float OutputValue32(const Document& doc, size_t i);

// A short text for a system error number ("the disk is full").
std::string SystemReason(int error);

// Why a write failed: the system's reason for the sink's error when there
// is one, else the library's message.
std::string WriteFailure(const Sink& sink, const std::string& libraryMessage);

}  // namespace imageio
