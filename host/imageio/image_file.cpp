#include "host/imageio/image_file.h"

#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "host/imageio/atomic_file.h"
#include "host/imageio/embedded_metadata.h"
#include "host/imageio/formats.h"

namespace imageio {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// With pages, every page of the file into them (doc unused); else the first
// page into doc.
bool Decode(FileFormat format, Source& source, Document& doc, const ReadOptions& options, std::string& why,
            std::vector<Document>* pages) {
  bool ok = false;
  switch (format) {
    case FileFormat::png: ok = ReadPng(source, doc, options, why); break;
    case FileFormat::tiff: return ReadTiff(source, doc, options, why, pages);
    case FileFormat::jpeg: ok = ReadJpeg(source, doc, options, why); break;
    case FileFormat::unknown: why = "not a PNG, TIFF or JPEG file"; return false;
  }
  if (ok && pages) {
    // assign(1, ...) would copy the samples: moved, they cost nothing.
    pages->clear();
    pages->push_back(std::move(doc));
  }
  return ok;
}

// Decodes with every failure, an exhausted heap included, as a message.
bool DecodeSafely(const uint8_t* head, size_t headSize, Source& source, Document& doc,
                  const ReadOptions& options, std::string& why, std::vector<Document>* pages = nullptr) {
  doc = Document();
  bool ok = false;
  try {
    ok = Decode(FormatFromSignature(head, headSize), source, doc, options, why, pages);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!ok) {
    doc = Document();
    if (pages) pages->clear();
  }
  return ok;
}

// Checks that the document's vectors match its shape before a writer reads them.
bool Consistent(const Document& doc, std::string& why) {
  if (!CheckDocumentShape(doc.width, doc.height, doc.depth, doc.planes(), UINT64_MAX, nullptr, why)) return false;
  size_t count = doc.samplesPerRow() * static_cast<size_t>(doc.height);
  size_t have = doc.depth == 8 ? doc.samples8.size() : doc.depth == 16 ? doc.samples16.size() : doc.samples32.size();
  int colour = ColourPlanesOf(doc.mode);
  if (have != count || doc.extraKinds.size() != static_cast<size_t>(doc.extraPlanes) ||
      (colour != 0 && doc.colourPlanes != colour)) {
    why = "the document's samples do not match its size";
    return false;
  }
  return true;
}

}  // namespace

FileFormat FormatFromPath(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileFormat::unknown;
  std::string extension = Lower(path.substr(dot + 1));
  if (extension == "png") return FileFormat::png;
  if (extension == "tif" || extension == "tiff") return FileFormat::tiff;
  if (extension == "jpg" || extension == "jpeg") return FileFormat::jpeg;
  return FileFormat::unknown;
}

FileFormat FormatFromSignature(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return FileFormat::png;
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
    return FileFormat::tiff;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileFormat::jpeg;
  return FileFormat::unknown;
}

namespace {

bool ReadFile(const std::string& path, Document& doc, std::string& error, const ReadOptions& options,
              std::vector<Document>* pages) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": cannot open: " + (errno == ENAMETOOLONG ? SystemReason(errno) : strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = path + ": is a folder, not an image file";
    return false;
  }
  if (st.st_size == 0) {
    error = path + ": the file is empty";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open: " + strerror(errno);
    return false;
  }
  uint8_t head[16] = {};
  size_t headSize = std::fread(head, 1, sizeof head, file);
  std::string why;
  bool ok = false;
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    why = "cannot read the file";
  } else {
    Source source;
    source.file = file;
    ok = DecodeSafely(head, headSize, source, doc, options, why, pages);
  }
  if (ok) AddEmbeddedMetadata(path, pages ? pages->front() : doc);
  std::fclose(file);
  if (!ok) error = path + ": " + why;
  return ok;
}

bool ReadMemory(const uint8_t* data, size_t size, const std::string& name, Document& doc, std::string& error,
                const ReadOptions& options, std::vector<Document>* pages) {
  if (size == 0 || !data) {
    error = name + ": the file is empty";
    return false;
  }
  Source source;
  source.data = data;
  source.size = size;
  std::string why;
  bool ok = DecodeSafely(data, size, source, doc, options, why, pages);
  if (ok) AddEmbeddedMetadata(data, size, pages ? pages->front() : doc);
  if (!ok) error = name + ": " + why;
  return ok;
}

}  // namespace

const char kCodecCancelled[] = "cancelled";

bool FormatHoldsPages(FileFormat format) { return format == FileFormat::tiff; }

bool ReadImageFile(const std::string& path, Document& doc, std::string& error, const ReadOptions& options) {
  return ReadFile(path, doc, error, options, nullptr);
}

bool ReadImagePages(const std::string& path, std::vector<Document>& pages, std::string& error,
                    const ReadOptions& options) {
  Document unused;
  return ReadFile(path, unused, error, options, &pages);
}

bool ReadImageMemory(const uint8_t* data, size_t size, const std::string& name, Document& doc,
                     std::string& error, const ReadOptions& options) {
  return ReadMemory(data, size, name, doc, error, options, nullptr);
}

bool ReadImageStream(FILE* stream, const std::string& name, std::vector<Document>& pages, std::string& error,
                     const ReadOptions& options) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t got = 0;
  try {
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  } catch (const std::bad_alloc&) {
    error = name + ": out of memory";
    return false;
  }
  if (std::ferror(stream)) {
    error = name + ": cannot read: " + strerror(errno);
    return false;
  }
  Document unused;
  return ReadMemory(bytes.data(), bytes.size(), name, unused, error, options, &pages);
}

namespace {

using Pages = std::vector<const Document*>;

// Encodes the pages into the open file of sink; false with the reason
// (kCodecCancelled when the progress stopped it).
bool Encode(FileFormat format, Sink& sink, const Pages& pages, const WriteOptions& options, std::string& why) {
  switch (format) {
    case FileFormat::png: return WritePng(sink, *pages[0], options, why);
    case FileFormat::tiff: return WriteTiff(sink, pages, options, why);
    case FileFormat::jpeg: return WriteJpeg(sink, *pages[0], options, why);
    case FileFormat::unknown: break;
  }
  why = "unknown output format";
  return false;
}

// Whether format can hold the pages, and each is whole, before anything is
// written.
bool CanWrite(FileFormat format, const Pages& pages, std::string& why) {
  if (format == FileFormat::unknown) {
    why = "unknown output format; use a name ending in .png, .tif, .tiff, .jpg or .jpeg";
    return false;
  }
  if (pages.empty()) {
    why = "no page to write";
    return false;
  }
  if (pages.size() > 1 && !FormatHoldsPages(format)) {
    why = "the image has " + std::to_string(pages.size()) + " pages, and " +
          (format == FileFormat::png ? "PNG" : "JPEG") + " holds one; write a TIFF to keep every page";
    return false;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    const Document& doc = *pages[i];
    const bool fits = Consistent(doc, why) && (format == FileFormat::png    ? CanWritePng(doc, why)
                                               : format == FileFormat::tiff ? CanWriteTiff(doc, why)
                                                                            : CanWriteJpeg(doc, why));
    if (fits) continue;
    if (pages.size() > 1) why = "page " + std::to_string(i + 1) + ": " + why;
    return false;
  }
  return true;
}

// "cannot write: " and the reason, except for a cancel, which says so alone.
std::string WriteFailed(const std::string& why) { return why == kCodecCancelled ? why : "cannot write: " + why; }

Pages PagesOf(const std::vector<Document>& documents) {
  Pages pages;
  for (const Document& d : documents) pages.push_back(&d);
  return pages;
}

// An unnamed read-write file under $TMPDIR (default /tmp) that vanishes when
// closed; nullptr with errno set when none can be made.
FILE* OpenScratchFile() {
  const char* env = std::getenv("TMPDIR");
  const std::string folder = env && *env ? env : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = folder + "/filterhost-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
  }
  FILE* file = ::fdopen(fd, "w+b");
  if (!file) ::close(fd);
  return file;
}

// Copies the whole of the file `from` (from its start) to the descriptor fd.
bool CopyToDescriptor(FILE* from, int fd, std::string& why) {
  if (std::fseek(from, 0, SEEK_SET) != 0) {
    why = "cannot read the encoded file back";
    return false;
  }
  Sink out;
  out.fd = fd;
  char chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, from)) > 0)
    if (!WriteSink(out, chunk, got)) {
      why = WriteFailure(out, "");
      return false;
    }
  if (std::ferror(from)) {
    why = "cannot read the encoded file back";
    return false;
  }
  return true;
}

// Opens an existing FIFO or character device for writing. A FIFO without a
// reader is waited for, with the codec's progress asked between tries so
// that a cancel still ends the wait.
int OpenAsItIs(const std::string& path, const WriteOptions& options, std::string& why) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) {
      why = SystemReason(errno);
      return -1;
    }
    if (!TellProgress(options.progress, 1, 1)) {
      why = kCodecCancelled;
      return -1;
    }
    ::usleep(20000);
  }
}

// Encodes the pages into an unnamed temporary file, then copies the whole of
// it to the descriptor that openTarget gives (closing it after when
// closeTarget): nothing reaches the target unless the encoding succeeded.
bool EncodeThenCopy(FileFormat format, const Pages& pages, const WriteOptions& options,
                    const std::function<int(std::string&)>& openTarget, bool closeTarget, std::string& why) {
  if (!CanWrite(format, pages, why)) return false;
  FILE* encoded = OpenScratchFile();
  if (!encoded) {
    why = "cannot write: no temporary file: " + SystemReason(errno);
    return false;
  }
  Sink sink;
  sink.fd = fileno(encoded);
  bool ok = false;
  if (!Encode(format, sink, pages, options, why)) {
    why = WriteFailed(why);
  } else {
    const int fd = openTarget(why);
    if (fd < 0) {
      why = WriteFailed(why);
    } else {
      ok = CopyToDescriptor(encoded, fd, why);
      if (closeTarget && ::close(fd) != 0 && ok && errno != EINTR) {
        why = SystemReason(errno);
        ok = false;
      }
      if (!ok) why = "cannot write: " + why;
    }
  }
  std::fclose(encoded);
  return ok;
}

bool WriteToFile(const std::string& path, FileFormat format, const Pages& pages, const WriteOptions& options,
                 std::string& why) {
  if (!CanWrite(format, pages, why)) return false;
  AtomicFile file;
  if (!file.Open(path, why)) {
    why = "cannot write: " + why;
    return false;
  }
  Sink sink;
  sink.fd = file.fd();
  if (!Encode(format, sink, pages, options, why)) {
    why = WriteFailed(why);
    return false;
  }
  if (!file.Commit(why)) {
    why = "cannot write: " + why;
    return false;
  }
  return true;
}

bool WritePages(const std::string& path, const Pages& pages, std::string& error, const WriteOptions& options) {
  std::string why;
  const FileFormat format = FormatFromPath(path);
  bool ok = false;
  try {
    if (WrittenAsItIs(path))
      ok = EncodeThenCopy(
          format, pages, options, [&](std::string& reason) { return OpenAsItIs(path, options, reason); }, true, why);
    else
      ok = WriteToFile(path, format, pages, options, why);
  } catch (const std::bad_alloc&) {
    why = "cannot write: out of memory";
  } catch (const std::exception& e) {
    why = std::string("cannot write: ") + e.what();
  }
  if (!ok) error = path + ": " + why;
  return ok;
}

}  // namespace

bool WriteImageFile(const std::string& path, const Document& doc, std::string& error,
                    const WriteOptions& options) {
  return WritePages(path, {&doc}, error, options);
}

bool WriteImagePages(const std::string& path, const std::vector<Document>& pages, std::string& error,
                     const WriteOptions& options) {
  return WritePages(path, PagesOf(pages), error, options);
}

bool WriteImageStream(int fd, FileFormat format, const std::string& name, const std::vector<Document>& documents,
                      std::string& error, const WriteOptions& options) {
  std::string why;
  bool ok = false;
  try {
    ok = EncodeThenCopy(format, PagesOf(documents), options, [fd](std::string&) { return fd; }, false, why);
  } catch (const std::bad_alloc&) {
    why = "cannot write: out of memory";
  } catch (const std::exception& e) {
    why = std::string("cannot write: ") + e.what();
  }
  if (!ok) error = name + ": " + why;
  return ok;
}

bool WrittenAsItIs(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

}  // namespace imageio
