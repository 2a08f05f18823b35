/*
 * Opens an image from a path, from memory or from a stream, tells its format by its first bytes
 * and hands out its pages. The three opening methods fill source_ and meet in Start, which opens a
 * TIFF for page-by-page reading, decodes a PNG or JPEG at once into single_, or leaves that decode
 * to decoder_. A successful start leaves the page shapes in shapes_. Pages then come from
 * ReadPage, or from StreamPage followed by FinishStreamedPage, with decoding_ marking a page that
 * is still in the decoder.
 */
#include "host/imageio/page_io.h"

#include "host/imageio/embedded_metadata.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

namespace imageio {
namespace {

// Bytes that tell the formats apart.
constexpr size_t kHeadBytes = 16;

// Decodes a PNG or JPEG, with every failure, an exhausted heap included, as
// a message. A failure leaves what was decoded in doc: its rows may be in use
// while the page is streamed.
bool DecodeInto(FileFormat format, Source& source, Document& doc, const ReadOptions& options, std::string& why) {
  try {
    // The out-of-memory handler has to stand before the general one, since bad_alloc is itself a
    // std::exception.
    return format == FileFormat::png ? ReadPng(source, doc, options, why) : ReadJpeg(source, doc, options, why);
  } catch (const std::bad_alloc&) {
    why = "out of memory";
  } catch (const std::exception& e) {
    why = e.what();
  }
  return false;
}

bool DecodeSingle(FileFormat format, Source& source, Document& doc, const ReadOptions& options, std::string& why) {
  const bool ok = DecodeInto(format, source, doc, options, why);
  // Nobody is using the rows yet in a decode at opening, so a partial page is dropped here.
  if (!ok) doc = Document();
  return ok;
}

}  // namespace

// The order matters: the decoder's step may still use tiff_ and the open files, and tiff_ was
// opened on a source that may read from file_, so the files are closed last.
PageSource::~PageSource() {
  decoder_.reset();
  tiff_.reset();
  if (file_) std::fclose(file_);
  if (copy_) std::fclose(copy_);
}

// The path of an open unnamed file, which exiv2 opens again by name.
static std::string PathOf(FILE* file) { return "/proc/self/fd/" + std::to_string(fileno(file)); }

void PageSource::AddMetadata(Document& first) {
  // The path wins when there is one. A stream whose scratch copy could not be made has neither a
  // path nor data, and gets no embedded metadata.
  if (!metadataPath_.empty()) AddEmbeddedMetadata(metadataPath_, first);
  else if (source_.data) AddEmbeddedMetadata(source_.data, source_.size, first);
}

bool PageSource::Start(const uint8_t* head, size_t headSize, const ReadOptions& options, std::string& why) {
  format_ = FormatFromSignature(head, headSize);
  switch (format_) {
    case FileFormat::unknown: why = "not a PNG, TIFF or JPEG file"; return false;
    case FileFormat::tiff: {
      // Stays -1 unless OpenTiffPages names the page it failed on; Failure then puts that page in
      // the message.
      int failed = -1;
      try {
        tiff_ = OpenTiffPages(source_, options, shapes_, why, &failed);
      } catch (const std::bad_alloc&) {
        why = "out of memory";
      }
      if (tiff_) return true;
      failedPage_ = failed;
      return false;
    }
    case FileFormat::png:
    case FileFormat::jpeg:
      // A stream's head lies in a buffer local to OpenStream, and the stream may be closed right
      // after it, so such a source is decoded now even when deferral is asked for.
      if (defer_ && !source_.head) return StartDeferred(options, why);
      if (!DecodeSingle(format_, source_, single_, options, why)) return false;
      // The metadata is read through a second opening of the copy, which would miss bytes still
      // held in this FILE's buffer.
      if (copy_) std::fflush(copy_);
      AddMetadata(single_);
      shapes_.assign(1, ShapeOf(single_));
      return true;
  }
  return false;
}

std::string PageSource::Failure(const std::string& why) {
  // A failedPage_ of 0 or more labels the message with that page; a negative one leaves the plain
  // name.
  const std::string label = failedPage_ >= 0 ? PageName(name_, failedPage_, PageCount()) : name_;
  shapes_.clear();
  return label + ": " + why;
}

bool PageSource::Open(const std::string& path, const ReadOptions& options, std::string& error) {
  name_ = path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": cannot open: " + (errno == ENAMETOOLONG ? SystemReason(errno) : strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = path + ": is a folder, not an image file";
    return false;
  }
  // Pipes and character devices can't be relied on to rewind, so they are read forwards once. This
  // test precedes the one for size 0, which such files commonly report although they have bytes to
  // give.
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
      error = path + ": cannot open: " + strerror(errno);
      return false;
    }
    const bool ok = OpenStream(stream, path, options, error);
    // Closing is possible here because OpenStream has by now spooled the TIFF to file_ or finished
    // decoding the PNG or JPEG.
    std::fclose(stream);
    return ok;
  }
  if (st.st_size == 0) {
    error = path + ": the file is empty";
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    error = path + ": cannot open: " + strerror(errno);
    return false;
  }
  uint8_t head[kHeadBytes] = {};
  const size_t headSize = std::fread(head, 1, sizeof head, file_);
  std::string why = "cannot read the file";
  source_.file = file_;
  metadataPath_ = path;
  // The signature bytes were consumed above and source_.head is not set, so the decoder must find
  // the file at its beginning. If the seek fails, Start is skipped and the preset message stands.
  const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && Start(head, headSize, options, why);
  if (!ok) error = Failure(why);
  return ok;
}

bool PageSource::OpenMemory(const uint8_t* data, size_t size, const std::string& name, const ReadOptions& options,
                            std::string& error) {
  name_ = name;
  if (size == 0 || !data) {
    error = name + ": the file is empty";
    return false;
  }
  // The bytes are not copied here: the caller must keep them alive while a deferred decode or
  // later TIFF page reads may use them.
  source_.data = data;
  source_.size = size;
  std::string why;
  const bool ok = Start(data, size, options, why);
  if (!ok) error = Failure(why);
  return ok;
}

bool PageSource::OpenStream(FILE* stream, const std::string& name, const ReadOptions& options, std::string& error) {
  name_ = name;
  uint8_t head[kHeadBytes] = {};
  const size_t headSize = std::fread(head, 1, sizeof head, stream);
  if (headSize == 0) {
    error = name + (std::ferror(stream) ? ": cannot read: " + std::string(strerror(errno)) : ": the file is empty");
    return false;
  }
  std::string why;
  bool ok = false;
  if (FormatFromSignature(head, headSize) == FileFormat::tiff) {
    ok = SpoolTiff(stream, head, headSize, options, why) && Start(head, headSize, options, why);
  } else {
    // PNG and JPEG decode as the bytes come, copied aside for their metadata;
    // what is no image is refused from its first bytes, before more is read.
    if (FormatFromSignature(head, headSize) != FileFormat::unknown && (copy_ = OpenScratchFile()))
      metadataPath_ = PathOf(copy_);
    // The head is already gone from the stream, so it travels with the source for the decoder to
    // take first.
    source_.file = stream;
    source_.head = head;
    source_.headSize = headSize;
    source_.tee = copy_;
    ok = Start(head, headSize, options, why);
    // Head, stream and copy all end with this call or soon after it, so no pointer to them may
    // stay in source_. Start has already added the metadata, which needed copy_ open for its path
    // to work.
    source_ = Source();
    if (copy_) std::fclose(copy_);
    copy_ = nullptr;
  }
  if (!ok) error = Failure(why);
  return ok;
}

// A TIFF's pages may lie anywhere in it, so a stream's bytes go to an
// unnamed temporary file first, within the memory limit.
bool PageSource::SpoolTiff(FILE* stream, const uint8_t* head, size_t headSize, const ReadOptions& options,
                           std::string& why) {
  file_ = OpenScratchFile();
  if (!file_) {
    why = "no temporary file for the TIFF: " + SystemReason(errno);
    return false;
  }
  const uint64_t limit = MemoryLimit(options.maxBytes);
  // The head counts too: after 16 bytes of it and one full chunk of 65536 the total is 65552,
  // which a limit of 65552 admits and one of 65551 refuses before the chunk is written.
  uint64_t total = headSize;
  bool ok = std::fwrite(head, 1, headSize, file_) == headSize;
  uint8_t chunk[1 << 16];
  for (size_t got = 0; ok && (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) {
    total += got;
    if (total > limit) {
      why = "a TIFF read from a stream is kept whole until it is read, and this one is larger than the memory "
            "limit of " + SizeText(limit);
      return false;
    }
    ok = std::fwrite(chunk, 1, got, file_) == got;
  }
  // A read error ends the loop just as the end of the stream does, so the two are told apart here.
  if (std::ferror(stream)) {
    why = std::string("cannot read: ") + strerror(errno);
    return false;
  }
  if (!ok || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    why = "cannot keep the TIFF in a temporary file: " + SystemReason(errno);
    return false;
  }
  source_.file = file_;
  metadataPath_ = PathOf(file_);
  return true;
}

bool PageSource::StartDeferred(const ReadOptions& options, std::string& why) {
  decoder_ = std::make_unique<PageDecoder>();
  decoding_ = true;
  decoder_->Start(
      [this](Document& doc, const ReadOptions& mine, std::string& reason) {
        return DecodeInto(format_, source_, doc, mine, reason);
      },
      options, true);
  Document shape;
  // Waits for the dimensions alone, so that callers can learn the page's shape before its rows are
  // decoded.
  if (!decoder_->AwaitShape(&shape, why)) {
    decoder_.reset();
    decoding_ = false;
    return false;
  }
  shapes_.assign(1, std::move(shape));
  return true;
}

PageDecoder* PageSource::StreamPage(int index, const ReadOptions& options, size_t leadBytes) {
  if (index < 0 || index >= PageCount()) return nullptr;
  // A TIFF page starts its decode here, reusing one decoder from page to page. A PNG or JPEG was
  // started by StartDeferred, and gives null if it was decoded at opening or is already finished.
  if (tiff_) {
    if (!decoder_) decoder_ = std::make_unique<PageDecoder>();
    decoding_ = true;
    decoder_->Reserve(shapes_[size_t(index)]);
    decoder_->Start(
        [this, index](Document& doc, const ReadOptions& mine, std::string& why) {
          return ReadTiffPage(*tiff_, index, doc, mine, why);
        },
        options, true);
  }
  if (!decoding_) return nullptr;
  decoder_->Go(true, leadBytes);
  return decoder_.get();
}

bool PageSource::FinishStreamedPage(int index, Document& doc, const ReadOptions& options, std::string& error) {
  std::string why = "the page was not streamed";
  // Testing decoding_ first keeps a call without a streamed page from touching a decoder that may
  // not exist.
  const bool ok = decoding_ && decoder_->Finish(doc, options, why);
  decoding_ = false;
  if (ok && index == 0) AddMetadata(doc);
  if (!ok) error = PageLabel(index) + ": " + why;
  return ok;
}

bool PageSource::ReadPage(int index, Document& doc, const ReadOptions& options, std::string& error) {
  std::string why;
  bool ok = false;
  if (index < 0 || index >= PageCount()) {
    why = "no such page";
  } else if (decoding_) {
    // A deferred page that nobody streamed is let run to its end and collected whole.
    decoder_->Go(false, 0);
    ok = decoder_->Finish(doc, options, why);
    decoding_ = false;
    if (ok) AddMetadata(doc);
  } else if (!tiff_) {
    doc = std::move(single_);
    // A move can leave the width as it was, so single_ is reset: a second read then finds width 0
    // and fails.
    single_ = Document();
    ok = doc.width > 0;
    if (!ok) why = "the page was handed over already";
  } else {
    try {
      ok = ReadTiffPage(*tiff_, index, doc, options, why);
      if (ok && index == 0) AddMetadata(doc);
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    } catch (const std::exception& e) {
      why = e.what();
    }
  }
  if (!ok) {
    doc = Document();
    error = PageLabel(index) + ": " + why;
  }
  return ok;
}

}  // namespace imageio
