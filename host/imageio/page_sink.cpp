/*
 * Encodes pages one after the other into a file beside the target or a scratch file, and delivers
 * the result only once the count promised at opening is reached. Both ways of opening go through
 * OpenTarget, which has the shapes checked, puts a descriptor in sink_ and, for a TIFF, opens the
 * page writer on it. WritePage encodes through that sink in page order. Commit comes last: it
 * finishes the TIFF, looks at the sink's error, then renames or copies.
 */
#include "host/imageio/page_io.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

namespace imageio {
namespace {

// Checks that the document's vectors match its shape before a writer reads them.
bool Consistent(const Document& doc, std::string& why) {
  if (!CheckDocumentShape(doc.width, doc.height, doc.depth, doc.planes(), UINT64_MAX, nullptr, why)) return false;
  size_t count = doc.samplesPerRow() * static_cast<size_t>(doc.height);
  size_t have = doc.depth == 8 ? doc.samples8.size() : doc.depth == 16 ? doc.samples16.size() : doc.samples32.size();
  int colour = ColourPlanesOf(doc.mode);
  // The count must match exactly: 300 samples per row and 50 rows need 15000 in the vector of the
  // document's depth. A mode for which ColourPlanesOf gives 0 fixes no number of colour planes, so
  // that test is skipped.
  if (have != count || doc.extraKinds.size() != static_cast<size_t>(doc.extraPlanes) ||
      (colour != 0 && doc.colourPlanes != colour)) {
    why = "the document's samples do not match its size";
    return false;
  }
  return true;
}

bool FormatCanWrite(FileFormat format, const Document& shape, std::string& why) {
  switch (format) {
    case FileFormat::png: return CanWritePng(shape, why);
    case FileFormat::tiff: return CanWriteTiff(shape, why);
    case FileFormat::jpeg: return CanWriteJpeg(shape, why);
    case FileFormat::unknown: break;
  }
  why = "unknown output format; use a name ending in .png, .tif, .tiff, .jpg or .jpeg";
  return false;
}

// "cannot write: " and the reason, except for a cancel, which says so alone.
std::string WriteFailed(const std::string& why) { return why == kCodecCancelled ? why : "cannot write: " + why; }

// Copies the whole of the file `from` (from its start) to the descriptor fd.
bool CopyToDescriptor(FILE* from, int fd, std::string& why) {
  // The encoder wrote through the descriptor, which shares its file position with this stream, so
  // reading has to go back to the start first.
  if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) {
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
  // fread gives 0 at the end and on an error alike; only this tells a complete copy from one cut
  // short.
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
    // Without O_NONBLOCK, opening a FIFO that has no reader would block here and no cancel could
    // be noticed; with it the call fails with ENXIO and is tried again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      // Blocking is restored for the copy: a full pipe then makes a write wait instead of failing
      // with EAGAIN.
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

}  // namespace

PageSink::~PageSink() {
  // Members are destroyed only after this body, so the TIFF writer is released by hand before the
  // file it was opened on is closed.
  tiff_.reset();
  if (scratch_) std::fclose(scratch_);
}

bool PageSink::Start(FileFormat format, const std::vector<const Document*>& shapes, std::string& why) {
  format_ = format;
  pageCount_ = int(shapes.size());
  if (format == FileFormat::unknown || shapes.empty()) {
    // Asked only for its message, which an unknown format gets even when there are no pages.
    if (format == FileFormat::unknown) return FormatCanWrite(format, Document(), why);
    why = "no page to write";
    return false;
  }
  if (shapes.size() > 1 && !FormatHoldsPages(format)) {
    why = "the image has " + std::to_string(shapes.size()) + " pages, and " +
          (format == FileFormat::png ? "PNG" : "JPEG") + " holds one; write a TIFF to keep every page";
    return false;
  }
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (FormatCanWrite(format, *shapes[i], why)) continue;
    // Kept for Failure, which then names this page instead of the file alone.
    failedPage_ = int(i);
    return false;
  }
  return true;
}

bool PageSink::Open(const std::string& path, const std::vector<const Document*>& shapes, std::string& error) {
  name_ = path;
  const bool asItIs = WrittenAsItIs(path);
  if (asItIs) path_ = path;
  // A null target selects the scratch file; path_ is then what Commit opens and copies into.
  return OpenTarget(FormatFromPath(path), shapes, asItIs ? nullptr : &path, error);
}

bool PageSink::OpenStream(int fd, FileFormat format, const std::string& name,
                          const std::vector<const Document*>& shapes, std::string& error) {
  name_ = name;
  streamFd_ = fd;
  return OpenTarget(format, shapes, nullptr, error);
}

bool PageSink::OpenTarget(FileFormat format, const std::vector<const Document*>& shapes, const std::string* target,
                          std::string& error) {
  std::string why;
  bool ok = false;
  try {
    if (Start(format, shapes, why)) {
      if (target) {
        if (atomic_.Open(*target, why)) sink_.fd = atomic_.fd();
      } else if ((scratch_ = OpenScratchFile())) {
        sink_.fd = fileno(scratch_);
      } else {
        why = "no temporary file: " + SystemReason(errno);
      }
      ok = sink_.fd >= 0 && OpenTiff(shapes, why);
      if (!ok) why = "cannot write: " + why;
    }
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  }
  if (!ok) error = Failure(why);
  return ok;
}

bool PageSink::OpenTiff(const std::vector<const Document*>& shapes, std::string& why) {
  if (format_ != FileFormat::tiff) return true;
  uint64_t sampleBytes = 0;
  // The writer is opened once, before any page arrives, so the total is summed from the shapes.
  // The 64-bit product matters: 70000 rows of 70000 bytes are 4.9 billion, more than 32 bits hold.
  for (const Document* shape : shapes) sampleBytes += uint64_t(shape->rowBytes()) * uint64_t(shape->height);
  tiff_ = OpenTiffPages(sink_, sampleBytes, why);
  return tiff_ != nullptr;
}

bool PageSink::WritePage(const Document& page, const WriteOptions& options, std::string& error) {
  std::string why;
  bool ok = false;
  try {
    // The page is checked again below although its shape passed at opening, since the document
    // given here may be a different one.
    if (written_ >= pageCount_) {
      why = "more pages than the output was opened for";
    } else if (Consistent(page, why) && FormatCanWrite(format_, page, why)) {
      switch (format_) {
        case FileFormat::png: ok = WritePng(sink_, page, options, why); break;
        case FileFormat::jpeg: ok = WriteJpeg(sink_, page, options, why); break;
        case FileFormat::tiff: ok = WriteTiffPage(*tiff_, page, options, why); break;
        case FileFormat::unknown: break;
      }
      if (!ok) why = WriteFailed(why);
    } else {
      why = "cannot write: " + why;
    }
  } catch (const std::bad_alloc&) {
    why = "cannot write: out of memory";
  } catch (const std::exception& e) {
    why = std::string("cannot write: ") + e.what();
  }
  if (!ok) {
    // written_ is also the index of the page in hand: after two good pages of three it is 2, the
    // third page.
    error = PageName(name_, written_, pageCount_) + ": " + why;
    return false;
  }
  // Counted only on success, so Commit refuses while a page is missing.
  ++written_;
  return true;
}

bool PageSink::Commit(const WriteOptions& options, std::string& error) {
  std::string why;
  bool ok = written_ == pageCount_;
  if (!ok) why = "not every page was written";
  // Finished before the sink's error is looked at, so that a write failing at this stage still
  // keeps the file from being put in place.
  if (ok && tiff_) ok = CloseTiffPages(*tiff_, why);
  tiff_.reset();
  if (ok && sink_.error) {
    why = WriteFailure(sink_, "");
    ok = false;
  }
  if (ok && scratch_) {
    const int fd = streamFd_ >= 0 ? streamFd_ : OpenAsItIs(path_, options, why);
    ok = fd >= 0 && CopyToDescriptor(scratch_, fd, why);
    // Only a descriptor opened here is closed; the stream's belongs to the caller. A failed close
    // counts only after a good copy, so that an earlier reason is not overwritten.
    if (fd >= 0 && fd != streamFd_ && ::close(fd) != 0 && ok && errno != EINTR) {
      why = SystemReason(errno);
      ok = false;
    }
  } else if (ok) {
    ok = atomic_.Commit(why);
  }
  if (!ok) error = name_ + ": " + WriteFailed(why);
  return ok;
}

std::string PageSink::Failure(const std::string& why) {
  const std::string label = failedPage_ >= 0 ? PageName(name_, failedPage_, pageCount_) : name_;
  return label + ": " + why;
}

}  // namespace imageio
