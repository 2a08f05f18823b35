// Reading and writing image files (PNG, TIFF, JPEG) as host documents.
// Nothing here throws or aborts: every failure returns false with a one-line
// message in `error` that names the file and what is wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/imageio/document.h"

namespace imageio {

// Told after each row (or strip, or band of tiles) that a codec has decoded
// or encoded, with the rows done so far and the rows of the whole file (every
// page, every interlace pass). Answering false stops the codec there: the
// read or write then fails with the reason "cancelled" and writes nothing.
using CodecProgress = std::function<bool(uint64_t done, uint64_t total)>;

// The reason of a read or write that CodecProgress stopped.
extern const char kCodecCancelled[];

struct ReadOptions {
  // Most bytes that a document's samples and file values may take; 0 means
  // the memory available when the process first asks. Fuzzing, tests and
  // --max-memory set it.
  uint64_t maxBytes = 0;
  // The caller's own limit on the documents it takes, asked with the shape
  // (sides, depth, mode and planes, no samples yet) before anything is
  // decoded: false with a reason refuses the file. Empty: every shape.
  std::function<bool(const Document& shape, std::string& why)> acceptShape;
  CodecProgress progress;  // empty: none
  // Told of what the reader passed over in a file it still reads (a missing
  // end marker, data after the image), without the file's name. Empty: none.
  std::function<void(const std::string& notice)> notice;
  // How far ahead of the rows read their pages are faulted in (0: the
  // faulter's own window).
  size_t faultWindow = 0;
};

struct WriteOptions {
  int compressionLevel = 2;  // zlib level 0..9 for PNG and deflate TIFF: fast by default
  int jpegQuality = 92;      // 1..100
  int threads = 0;           // for compressing strips and rows, 0: every core
  CodecProgress progress;    // empty: none
  // For a page whose rows arrive while it is written: asked before the
  // writer reads rows [0, rows), true once they are there, false to stop
  // the write as cancelled. Empty: every row is there.
  std::function<bool(int rows)> awaitRows;
  // With awaitRows: how many rows the writer may ask for beyond those its
  // progress has told done (0: no bound); a writer working on several
  // pieces at once keeps them within it.
  int rowsAhead = 0;
};

// Whether rows [0, rows) may be read: options.awaitRows's answer, or true.
inline bool RowsArrived(const WriteOptions& options, int rows) {
  return !options.awaitRows || options.awaitRows(rows);
}

// The format of a path's extension (.png, .tif, .tiff, .jpg, .jpeg; any case).
FileFormat FormatFromPath(const std::string& path);

// The format of a file's first bytes.
FileFormat FormatFromSignature(const uint8_t* data, size_t size);

// Reads a PNG, TIFF or JPEG file, whatever its extension, into doc (a TIFF's
// first page). An animated PNG is refused: its frames would be lost.
bool ReadImageFile(const std::string& path, Document& doc, std::string& error,
                   const ReadOptions& options = {});

// Every page of the file, in order: each directory of a TIFF, the one image
// of a PNG or JPEG.
bool ReadImagePages(const std::string& path, std::vector<Document>& pages, std::string& error,
                    const ReadOptions& options = {});

// The same from bytes in memory (name is used in messages).
bool ReadImageMemory(const uint8_t* data, size_t size, const std::string& name, Document& doc,
                     std::string& error, const ReadOptions& options = {});

// Reads a whole stream (standard input) and decodes every page of it by its
// signature; name is used in messages.
bool ReadImageStream(FILE* stream, const std::string& name, std::vector<Document>& pages, std::string& error,
                     const ReadOptions& options = {});

// Writes doc to path in the format of its extension. The file is written to
// a temporary file beside it and renamed into place, so that an existing
// file of that name is left as it was when anything fails. A path that is
// WrittenAsItIs gets the whole encoded file once it is complete (a FIFO is
// opened when its reader comes); a folder, a socket or a block device is
// refused.
bool WriteImageFile(const std::string& path, const Document& doc, std::string& error,
                    const WriteOptions& options = {});

// Writes every page, in order, in the same way: a TIFF holds them all, one
// page after the other with its own mode, size and tags; PNG and JPEG hold
// one, and more are refused.
bool WriteImagePages(const std::string& path, const std::vector<Document>& pages, std::string& error,
                     const WriteOptions& options = {});

// Writes the pages in format to the file descriptor fd (standard output),
// which need not be seekable: the file is encoded into an unnamed temporary
// file first, so that nothing reaches fd unless the whole encoding succeeded.
bool WriteImageStream(int fd, FileFormat format, const std::string& name, const std::vector<Document>& pages,
                      std::string& error, const WriteOptions& options = {});

// Whether path is an existing FIFO or character device (through links), which
// an output is written into as it is, as the shell's "> FILE" would, instead
// of being replaced by a new file.
bool WrittenAsItIs(const std::string& path);

// Whether a format holds documents of several pages (TIFF does).
bool FormatHoldsPages(FileFormat format);

}  // namespace imageio
