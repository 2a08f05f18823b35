// Internal: the per-format readers and writers behind image_file.h, and the
// byte source and sink they share. Messages returned here do not name the
// file; image_file.cpp puts the name in front.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/imageio/document.h"
#include "host/imageio/image_file.h"

namespace imageio {

// Bytes to decode: an open file or a block of memory.
struct Source {
  FILE* file = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;  // memory only
  // A stream's first bytes, read to know its format, served before the rest.
  const uint8_t* head = nullptr;
  size_t headSize = 0;
  size_t headAt = 0;
  // A stream's copy of every byte read, for what reads the file again after
  // the decoder (its metadata); null: none.
  FILE* tee = nullptr;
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
// The two halves of StartDocument: the shape and its checks alone, for a
// reader that describes a page before it decodes it; and the room.
bool DescribeDocument(Document& doc, int width, int height, int depth, Mode mode, int colourPlanes,
                      int extraPlanes, const ReadOptions& options, std::string& error);
bool ReserveSamples(Document& doc, std::string& error);

bool ReadPng(Source& source, Document& doc, const ReadOptions& options, std::string& why);
// A TIFF read page by page from source: opened with the shape of every
// page from its directory (sides, mode, depth, planes, file conventions; no
// samples), each checked against the memory limit and options.acceptShape
// before any is decoded (a page refused: shapes holds every page, and
// *failedPage is its index, else -1); then any page decoded (progress over
// its own rows).
struct TiffPageReader;
struct TiffPageReaderDeleter {
  void operator()(TiffPageReader* reader) const;
};
using TiffPageReaderPtr = std::unique_ptr<TiffPageReader, TiffPageReaderDeleter>;
TiffPageReaderPtr OpenTiffPages(Source& source, const ReadOptions& options, std::vector<Document>& shapes,
                                std::string& why, int* failedPage);
bool ReadTiffPage(TiffPageReader& reader, int index, Document& doc, const ReadOptions& options, std::string& why);
bool ReadJpeg(Source& source, Document& doc, const ReadOptions& options, std::string& why);

// Whether a format can hold the document, without writing anything.
bool CanWritePng(const Document& doc, std::string& why);
bool CanWriteTiff(const Document& doc, std::string& why);
bool CanWriteJpeg(const Document& doc, std::string& why);

bool WritePng(Sink& sink, const Document& doc, const WriteOptions& options, std::string& why);
// A TIFF written page by page into sink: opened for pages whose samples
// take sampleBytes in all (BigTIFF beyond what a classic file addresses),
// each page written as it comes (progress over its own rows), then closed.
struct TiffPageWriter;
struct TiffPageWriterDeleter {
  void operator()(TiffPageWriter* writer) const;
};
using TiffPageWriterPtr = std::unique_ptr<TiffPageWriter, TiffPageWriterDeleter>;
TiffPageWriterPtr OpenTiffPages(Sink& sink, uint64_t sampleBytes, std::string& why);
bool WriteTiffPage(TiffPageWriter& writer, const Document& doc, const WriteOptions& options, std::string& why);
bool CloseTiffPages(TiffPageWriter& writer, std::string& why);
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

// An unnamed read-write file under $TMPDIR (default /tmp) that vanishes when
// closed; nullptr with errno set when none can be made.
FILE* OpenScratchFile();

// A short text for a system error number ("the disk is full").
std::string SystemReason(int error);

// Why a write failed: the system's reason for the sink's error when there
// is one, else the library's message.
std::string WriteFailure(const Sink& sink, const std::string& libraryMessage);

}  // namespace imageio
