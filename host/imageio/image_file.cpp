/*
 * Recognises image formats and offers whole-file reads and writes on top of page-by-page sources
 * and sinks. A read opens a PageSource on a path, memory or a stream, then decodes either page 0
 * or every page in order. A write opens a PageSink with the list of pages, hands them over one by
 * one and commits after the last. Each call makes its own source or sink, so calls share no state
 * here, and the first step that fails ends the call with its message in error.
 */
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

#include "host/imageio/formats.h"
#include "host/imageio/page_io.h"

namespace imageio {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

FileFormat FormatFromPath(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "scans.tif/page" the dot is at 5 and the
  // slash at 9, so the path has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileFormat::unknown;
  std::string extension = Lower(path.substr(dot + 1));
  if (extension == "png") return FileFormat::png;
  if (extension == "tif" || extension == "tiff") return FileFormat::tiff;
  if (extension == "jpg" || extension == "jpeg") return FileFormat::jpeg;
  return FileFormat::unknown;
}

FileFormat FormatFromSignature(const uint8_t* data, size_t size) {
  // The size is tested before the bytes in each case below, so short or empty data is never read
  // past its end and comes out as unknown.
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return FileFormat::png;
  // The two letters give the byte order of the number after them: 42 is a classic TIFF, 43 a
  // BigTIFF.
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
    return FileFormat::tiff;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileFormat::jpeg;
  return FileFormat::unknown;
}

namespace {

// Reads every page of an opened source into pages. The pages share the
// memory limit, as they are all held at once; progress runs over the rows of
// every page.
bool ReadAllPages(PageSource& source, std::vector<Document>& pages, std::string& error,
                  const ReadOptions& options) {
  // The total is added up from the page shapes before any page is decoded, so it stays the same
  // throughout the read.
  uint64_t rowsInAll = 0;
  for (int i = 0; i < source.PageCount(); ++i) rowsInAll += uint64_t(source.Shape(i).height);
  const uint64_t limit = MemoryLimit(options.maxBytes);
  uint64_t used = 0, rowsBefore = 0;
  ReadOptions pageOptions = options;
  pages.assign(size_t(source.PageCount()), Document());
  for (int i = 0; i < source.PageCount(); ++i) {
    // Each page gets what the pages before it left. Once nothing is left the limit is 1 and not 0,
    // because 0 asks for the default limit and would lift the caller's.
    pageOptions.maxBytes = limit > used ? limit - used : 1;
    const uint64_t height = uint64_t(source.Shape(i).height);
    if (options.progress && source.PageCount() > 1)
      pageOptions.progress = [&, height](uint64_t done, uint64_t total) {
        return options.progress(rowsBefore + (total ? done * height / total : 0), rowsInAll);
      };
    if (!source.ReadPage(i, pages[size_t(i)], pageOptions, error)) {
      // The pages decoded so far are dropped too, so a failed read leaves no partial list.
      pages.clear();
      return false;
    }
    used += HeldBytes(pages[size_t(i)]);
    rowsBefore += uint64_t(pages[size_t(i)].height);
  }
  return true;
}

using Pages = std::vector<const Document*>;

// The list points into documents, which must outlive it and not be resized meanwhile.
Pages PagesOf(const std::vector<Document>& documents) {
  Pages pages;
  for (const Document& d : documents) pages.push_back(&d);
  return pages;
}

// Writes every page into an opened sink and puts the file in place; progress
// runs over the rows of every page.
bool WriteAllPages(PageSink& sink, const Pages& pages, std::string& error, const WriteOptions& options) {
  uint64_t rowsInAll = 0, rowsBefore = 0;
  for (const Document* page : pages) rowsInAll += uint64_t(page->height);
  WriteOptions pageOptions = options;
  for (const Document* page : pages) {
    const uint64_t height = uint64_t(page->height);
    // A single page keeps the caller's callback, copied with the options, and reports the codec's
    // own counts.
    if (options.progress && pages.size() > 1)
      pageOptions.progress = [&, height](uint64_t done, uint64_t total) {
        return options.progress(rowsBefore + (total ? done * height / total : 0), rowsInAll);
      };
    // Returning here skips Commit, so a page that fails or is cancelled keeps the file from being
    // put in place.
    if (!sink.WritePage(*page, pageOptions, error)) return false;
    rowsBefore += uint64_t(page->height);
  }
  return sink.Commit(options, error);
}

}  // namespace

const char kCodecCancelled[] = "cancelled";

bool FormatHoldsPages(FileFormat format) { return format == FileFormat::tiff; }

bool ReadImageFile(const std::string& path, Document& doc, std::string& error, const ReadOptions& options) {
  PageSource source;
  return source.Open(path, options, error) && source.ReadPage(0, doc, options, error);
}

bool ReadImagePages(const std::string& path, std::vector<Document>& pages, std::string& error,
                    const ReadOptions& options) {
  PageSource source;
  return source.Open(path, options, error) && ReadAllPages(source, pages, error, options);
}

bool ReadImageMemory(const uint8_t* data, size_t size, const std::string& name, Document& doc,
                     std::string& error, const ReadOptions& options) {
  PageSource source;
  return source.OpenMemory(data, size, name, options, error) && source.ReadPage(0, doc, options, error);
}

bool ReadImageStream(FILE* stream, const std::string& name, std::vector<Document>& pages, std::string& error,
                     const ReadOptions& options) {
  PageSource source;
  return source.OpenStream(stream, name, options, error) && ReadAllPages(source, pages, error, options);
}

bool WriteImageFile(const std::string& path, const Document& doc, std::string& error,
                    const WriteOptions& options) {
  PageSink sink;
  return sink.Open(path, {&doc}, error) && WriteAllPages(sink, {&doc}, error, options);
}

bool WriteImagePages(const std::string& path, const std::vector<Document>& pages, std::string& error,
                     const WriteOptions& options) {
  PageSink sink;
  return sink.Open(path, PagesOf(pages), error) && WriteAllPages(sink, PagesOf(pages), error, options);
}

bool WriteImageStream(int fd, FileFormat format, const std::string& name, const std::vector<Document>& documents,
                      std::string& error, const WriteOptions& options) {
  PageSink sink;
  return sink.OpenStream(fd, format, name, PagesOf(documents), error) &&
         WriteAllPages(sink, PagesOf(documents), error, options);
}

bool WrittenAsItIs(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a FIFO counts as one. A path that does not exist gives false.
  return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

FILE* OpenScratchFile() {
  const char* env = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  const std::string folder = env && *env ? env : "/tmp";
  // O_TMPFILE makes a file that never has a name, but not every file system supports it; the
  // fallback makes a named one and unlinks it at once, leaving it alive only through its
  // descriptor.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // mkostemp writes the chosen name over the X's, so name must be a modifiable string and
    // afterwards holds the path to unlink.
    std::string name = folder + "/filterhost-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
  }
  // On success the FILE owns fd and fclose closes it; on failure fd is still ours to close.
  FILE* file = ::fdopen(fd, "w+b");
  if (!file) ::close(fd);
  return file;
}

}  // namespace imageio
