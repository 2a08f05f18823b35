// Documents of several pages, one page at a time: a page source that knows
// every page's shape from the file's directories before it decodes any, and
// decodes each page on its own; and a page sink that takes the pages one
// after the other and puts the whole file in place only when every page is
// written. A run holds one page between the two, so its memory follows the
// largest page, not the file. Nothing here throws; every failure is a
// one-line message naming the file (and the page, "in.tif (page 2 of 3)").
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/imageio/atomic_file.h"
#include "host/imageio/formats.h"
#include "host/imageio/image_file.h"
#include "host/imageio/page_decoder.h"

namespace imageio {

class PageSource {
 public:
  PageSource() = default;
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;
  ~PageSource();

  // Opens a file, or bytes in memory, or a stream that cannot seek
  // (standard input), which is known by its first bytes: a PNG or JPEG is
  // decoded as it arrives, a TIFF is kept in an unnamed temporary file (as
  // large as the memory limit at most) and read from there, and anything else
  // is refused at once, before more is read. A PNG's or JPEG's one page is
  // decoded on opening.
  bool Open(const std::string& path, const ReadOptions& options, std::string& error);
  bool OpenMemory(const uint8_t* data, size_t size, const std::string& name, const ReadOptions& options,
                  std::string& error);
  bool OpenStream(FILE* stream, const std::string& name, const ReadOptions& options, std::string& error);

  int PageCount() const { return int(shapes_.size()); }
  // A page's shape and file conventions, without samples.
  const Document& Shape(int index) const { return shapes_[size_t(index)]; }
  FileFormat Format() const { return format_; }
  // The name messages give page index.
  std::string PageLabel(int index) const { return PageName(name_, index, PageCount()); }

  // Decodes page index into doc, with options.progress over its own rows.
  bool ReadPage(int index, Document& doc, const ReadOptions& options, std::string& error);

  // Set before Open: a PNG's or JPEG's page (from a file or memory, not a
  // stream) is decoded on a thread of its own, held once its shape is known,
  // so that it can be streamed; ReadPage still gives it whole.
  void DeferDecoding() { defer_ = true; }
  // Decodes page index on a thread of its own for the caller to take its
  // rows as they come, at most leadBytes ahead of the rows let go; null when
  // the page cannot be decoded so (a stream's PNG or JPEG, decoded already).
  PageDecoder* StreamPage(int index, const ReadOptions& options, size_t leadBytes);
  // The end of a streamed page: the document as ReadPage gives it (the rows
  // let go read as zeros), with its metadata; false with a message.
  bool FinishStreamedPage(int index, Document& doc, const ReadOptions& options, std::string& error);

 private:
  bool Start(const uint8_t* head, size_t headSize, const ReadOptions& options, std::string& why);
  // A PNG's or JPEG's page started on its own thread, held at its shape.
  bool StartDeferred(const ReadOptions& options, std::string& why);
  bool SpoolTiff(FILE* stream, const uint8_t* head, size_t headSize, const ReadOptions& options, std::string& why);
  // "name: why", or "name (page 2 of 3): why" for a page that was refused.
  std::string Failure(const std::string& why);
  // The file's Exif, IPTC and XMP into its first page, read from the file
  // again (a stream's copy, a spooled TIFF) or the bytes in memory.
  void AddMetadata(Document& first);

  std::string name_;
  FILE* file_ = nullptr;  // owned
  FILE* copy_ = nullptr;  // owned: a stream's bytes as they were read
  std::string metadataPath_;  // where the metadata is read again; empty: memory
  Source source_;
  FileFormat format_ = FileFormat::unknown;
  std::vector<Document> shapes_;
  Document single_;  // a PNG's or JPEG's page, decoded on opening
  TiffPageReaderPtr tiff_;
  int failedPage_ = -1;
  bool defer_ = false;
  std::unique_ptr<PageDecoder> decoder_;  // decodes pages on a thread of its own
  bool decoding_ = false;                 // with a page in hand
};

class PageSink {
 public:
  PageSink() = default;
  PageSink(const PageSink&) = delete;
  PageSink& operator=(const PageSink&) = delete;
  ~PageSink();

  // Opens the output for pages of these shapes, checked before anything is
  // written (a format that holds them, each one writable). A path in the
  // format of its extension, written beside its target and renamed into
  // place at Commit (or, when it is WrittenAsItIs, encoded into an unnamed
  // temporary file and copied into it at Commit); or a descriptor that need
  // not seek (standard output), which likewise gets the file at Commit only.
  bool Open(const std::string& path, const std::vector<const Document*>& shapes, std::string& error);
  bool OpenStream(int fd, FileFormat format, const std::string& name, const std::vector<const Document*>& shapes,
                  std::string& error);

  // Encodes the next page, with options.progress over its own rows.
  bool WritePage(const Document& page, const WriteOptions& options, std::string& error);
  // Puts the whole file in place; until then the target is as it was.
  bool Commit(const WriteOptions& options, std::string& error);

 private:
  bool Start(FileFormat format, const std::vector<const Document*>& shapes, std::string& why);
  // The file the pages are encoded into: beside target, renamed over it at
  // Commit, or (no target) an unnamed temporary file copied out at Commit.
  bool OpenTarget(FileFormat format, const std::vector<const Document*>& shapes, const std::string* target,
                  std::string& error);
  bool OpenTiff(const std::vector<const Document*>& shapes, std::string& why);
  std::string Failure(const std::string& why);

  std::string name_;
  std::string path_;        // a target written into as it is; empty otherwise
  int streamFd_ = -1;       // a stream's descriptor (not owned)
  AtomicFile atomic_;       // a regular target's file
  FILE* scratch_ = nullptr; // the encoded file on its way to a stream or device
  Sink sink_;
  FileFormat format_ = FileFormat::unknown;
  TiffPageWriterPtr tiff_;
  int pageCount_ = 0;
  int written_ = 0;
  int failedPage_ = -1;
};

}  // namespace imageio
