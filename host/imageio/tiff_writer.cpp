// TIFF output of every document the host holds: 8, 16 and 32-bit (float)
// samples, the file's own photometric interpretation, extra samples, planar
// configuration and lossless compression kept when the document came from a
// TIFF. Always written in strips; a lossy or bilevel-only compression of the
// source becomes deflate.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/imageio/formats.h"
#include "host/imageio/parallel_rows.h"
#include "host/imageio/tiff_exif.h"
#include "host/imageio/tiff_layout.h"
#include "host/imageio/tiff_session.h"

namespace imageio {
namespace {

// Strips of about this many bytes: large enough for deflate to do well.
constexpr uint64_t kStripBytes = 256 * 1024;
// Above this many bytes of samples the file is written as BigTIFF.
constexpr uint64_t kClassicTiffBytes = uint64_t{3} << 30;

struct TiffWriteState : TiffSession {
  Sink* sink = nullptr;
};

tmsize_t OnRead(thandle_t handle, void* buffer, tmsize_t size) {
  ssize_t got = ::read(static_cast<Sink*>(handle)->fd, buffer, static_cast<size_t>(size));
  return got < 0 ? -1 : static_cast<tmsize_t>(got);
}

tmsize_t OnWrite(thandle_t handle, void* buffer, tmsize_t size) {
  if (size < 0 || !WriteSink(*static_cast<Sink*>(handle), buffer, static_cast<size_t>(size))) return -1;
  return size;
}

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  off_t at = ::lseek(static_cast<Sink*>(handle)->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

int OnClose(thandle_t) { return 0; }

toff_t OnSize(thandle_t handle) {
  struct stat st;
  if (fstat(static_cast<Sink*>(handle)->fd, &st) != 0) return 0;
  return static_cast<toff_t>(st.st_size);
}

int OnMap(thandle_t, void**, toff_t*) { return 0; }
void OnUnmap(thandle_t, void*, toff_t) {}

bool FromTiff(const Document& doc) { return doc.file.format == FileFormat::tiff; }

int PhotometricFor(const Document& doc) {
  int source = FromTiff(doc) ? doc.file.photometric : -1;
  switch (doc.mode) {
    case Mode::grey: return source == PHOTOMETRIC_MINISWHITE ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    case Mode::rgb: return PHOTOMETRIC_RGB;
    case Mode::cmyk: return PHOTOMETRIC_SEPARATED;
    case Mode::lab: return source == PHOTOMETRIC_ICCLAB ? PHOTOMETRIC_ICCLAB : PHOTOMETRIC_CIELAB;
    case Mode::multichannel:
      if (source == PHOTOMETRIC_MINISBLACK || source == PHOTOMETRIC_MINISWHITE || source == PHOTOMETRIC_RGB ||
          source == PHOTOMETRIC_SEPARATED || source == PHOTOMETRIC_CIELAB || source == PHOTOMETRIC_ICCLAB)
        return source;
      return PHOTOMETRIC_SEPARATED;
  }
  return PHOTOMETRIC_MINISBLACK;
}

std::vector<uint16_t> ExtraSamplesFor(const Document& doc) {
  std::vector<uint16_t> values;
  if (doc.mode == Mode::multichannel) {
    if (FromTiff(doc) && static_cast<int>(doc.file.extraSampleValues.size()) < doc.planes())
      for (int v : doc.file.extraSampleValues) values.push_back(static_cast<uint16_t>(v));
    return values;
  }
  for (ExtraKind kind : doc.extraKinds)
    values.push_back(kind == ExtraKind::associatedAlpha     ? EXTRASAMPLE_ASSOCALPHA
                     : kind == ExtraKind::unassociatedAlpha ? EXTRASAMPLE_UNASSALPHA
                                                            : EXTRASAMPLE_UNSPECIFIED);
  return values;
}

// The zlib level of deflate strips, 1 to 9.
int DeflateLevel(const WriteOptions& options) {
  return options.compressionLevel < 1 ? 1 : options.compressionLevel > 9 ? 9 : options.compressionLevel;
}

bool UsesPredictor(int compression) {
  return compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
         compression == COMPRESSION_DEFLATE || compression == COMPRESSION_LZMA || compression == COMPRESSION_ZSTD;
}

void SetCompression(TIFF* tif, const Document& doc, const WriteOptions& options) {
  bool keep = FromTiff(doc) && TiffCompressionKept(doc.file.compression);
  int compression = keep ? doc.file.compression : COMPRESSION_ADOBE_DEFLATE;
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, DeflateLevel(options));
  if (!UsesPredictor(compression)) return;
  int predictor = doc.depth == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL;
  if (keep) {
    predictor = doc.file.predictor;
    if (predictor == PREDICTOR_FLOATINGPOINT && doc.depth != 32) predictor = PREDICTOR_HORIZONTAL;
    if (predictor != PREDICTOR_HORIZONTAL && predictor != PREDICTOR_FLOATINGPOINT) predictor = PREDICTOR_NONE;
  }
  TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
}

const TextEntry* FindText(const Metadata& meta, const std::string& key) {
  for (const TextEntry& t : meta.texts)
    if (t.key == key) return &t;
  return nullptr;
}

void SetMetadata(TIFF* tif, const Document& doc) {
  const Metadata& meta = doc.meta;
  if (meta.resolution.present && meta.resolution.x > 0 && meta.resolution.y > 0) {
    double scale = meta.resolution.unit == ResolutionUnit::metre ? 0.01 : 1.0;
    uint16_t unit = meta.resolution.unit == ResolutionUnit::none   ? RESUNIT_NONE
                    : meta.resolution.unit == ResolutionUnit::inch ? RESUNIT_INCH
                                                                   : RESUNIT_CENTIMETER;
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(meta.resolution.x * scale));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(meta.resolution.y * scale));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
  }
  if (meta.orientation >= 1 && meta.orientation <= 8) TIFFSetField(tif, TIFFTAG_ORIENTATION, meta.orientation);
  if (!meta.icc.empty())
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(meta.icc.size()), meta.icc.data());
  if (!meta.xmlPacket.empty())
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(meta.xmlPacket.size()), meta.xmlPacket.data());
  for (int i = 0; i < kTiffTextTagCount; ++i) {
    const TextEntry* text = FindText(meta, kTiffTextTags[i].key);
    // A comment (JPEG's, or PNG's keyword) describes the image where nothing else does.
    if (!text && kTiffTextTags[i].tag == TIFFTAG_IMAGEDESCRIPTION) text = FindText(meta, "Comment");
    if (text) TIFFSetField(tif, kTiffTextTags[i].tag, text->value.c_str());
  }
}

void SetFields(TIFF* tif, const Document& doc, const WriteOptions& options, uint32_t rowsPerStrip,
               const TiffExifOffsets& exif) {
  int photometric = PhotometricFor(doc);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(doc.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(doc.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(doc.planes()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(doc.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, doc.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               FromTiff(doc) && doc.file.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  std::vector<uint16_t> extras = ExtraSamplesFor(doc);
  if (!extras.empty()) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extras.size()), extras.data());
  if (photometric == PHOTOMETRIC_SEPARATED) {
    int inkSet = doc.meta.inkSet != 0 ? doc.meta.inkSet : doc.mode == Mode::cmyk ? INKSET_CMYK : INKSET_MULTIINK;
    TIFFSetField(tif, TIFFTAG_INKSET, static_cast<uint16_t>(inkSet));
    if (!doc.meta.inkNames.empty() && doc.meta.inkNames.size() < 65536)
      TIFFSetField(tif, TIFFTAG_INKNAMES, static_cast<uint16_t>(doc.meta.inkNames.size()), doc.meta.inkNames.data());
  }
  SetCompression(tif, doc, options);
  SetTiffExifTags(tif, doc, exif);
  SetMetadata(tif, doc);
}

// The file's value of host sample i of plane role `role`.
uint16_t FileSample16(const Document& doc, size_t i, SampleRole role) {
  // 65535 - u and u ^ 0x8000 are both an exclusive or on 16 bits.
  uint16_t flip = role == SampleRole::invert ? 0xFFFF : role == SampleRole::flipSign ? 0x8000 : 0;
  return static_cast<uint16_t>(OutputValue16(doc, i) ^ flip);
}

float FileSample32(const Document& doc, size_t i, SampleRole role) {
  float f = OutputValue32(doc, i);
  return role == SampleRole::invert ? 1.0f - f : f;
}

// 8-bit samples: each plane's file value is the host value with a fixed
// exclusive or (255 - v and v ^ 0x80 are both one), so whole rows convert
// as one vector loop.
void FillStrip8(const Document& doc, const std::vector<SampleRole>& roles, int first, int rows, int plane,
                uint8_t* out) {
  const size_t planes = static_cast<size_t>(doc.planes()), width = static_cast<size_t>(doc.width);
  auto maskOf = [&](size_t p) -> uint8_t {
    return roles[p] == SampleRole::invert ? 0xFF : roles[p] == SampleRole::flipSign ? 0x80 : 0;
  };
  const size_t rowSamples = plane < 0 ? width * planes : width;
  std::vector<uint8_t> pattern(plane < 0 ? rowSamples : 0);
  for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = maskOf(k % planes);
  for (int y = 0; y < rows; ++y, out += rowSamples) {
    const uint8_t* in = doc.samples8.data() + static_cast<size_t>(first + y) * doc.samplesPerRow();
    if (plane < 0) {
      for (size_t k = 0; k < rowSamples; ++k) out[k] = in[k] ^ pattern[k];
    } else {
      const uint8_t mask = maskOf(static_cast<size_t>(plane));
      for (size_t x = 0; x < width; ++x) out[x] = in[x * planes + static_cast<size_t>(plane)] ^ mask;
    }
  }
}

// Fills buffer with rows [first, first + rows) of one plane (plane >= 0) or
// of all planes (plane < 0), in the file's convention.
void FillStrip(const Document& doc, const std::vector<SampleRole>& roles, int first, int rows, int plane,
               std::vector<uint8_t>& buffer) {
  size_t planes = static_cast<size_t>(doc.planes());
  size_t firstPlane = plane < 0 ? 0 : static_cast<size_t>(plane);
  size_t lastPlane = plane < 0 ? planes : firstPlane + 1;
  size_t pixels = static_cast<size_t>(doc.width) * static_cast<size_t>(rows);
  size_t bytes = doc.bytesPerSample();
  buffer.resize(pixels * (lastPlane - firstPlane) * bytes);
  if (doc.depth == 8) {
    FillStrip8(doc, roles, first, rows, plane, buffer.data());
    return;
  }
  size_t start = static_cast<size_t>(first) * doc.samplesPerRow();
  uint8_t* out = buffer.data();
  for (size_t pixel = 0; pixel < pixels; ++pixel) {
    size_t i = start + pixel * planes + firstPlane;
    for (size_t p = firstPlane; p < lastPlane; ++p, ++i, out += bytes) {
      if (doc.depth == 16) {
        uint16_t u = FileSample16(doc, i, roles[p]);
        std::memcpy(out, &u, 2);
      } else {
        float f = FileSample32(doc, i, roles[p]);
        std::memcpy(out, &f, 4);
      }
    }
  }
}

// The horizontal predictor over a strip of `rows` rows of rowSamples samples,
// `stride` samples a pixel: each sample becomes its difference from the one
// a pixel before it, modulo the sample's width.
template <typename Sample>
void PredictHorizontal(Sample* samples, size_t rowSamples, int rows, size_t stride) {
  for (int y = 0; y < rows; ++y, samples += rowSamples)
    for (size_t k = rowSamples; k-- > stride;) samples[k] = static_cast<Sample>(samples[k] - samples[k - stride]);
}

struct StripPlan {
  std::vector<SampleRole> roles;
  bool separate;
  uint32_t rowsPerStrip;
  uint32_t strips;  // per plane group
};

// Rows of the pages before this one and of every page, for progress; set
// when the progress asked to stop.
struct PageRows {
  const CodecProgress* progress;
  uint64_t before;
  uint64_t total;
  bool cancelled = false;
  const WriteOptions* options = nullptr;
};

// Tells the progress how far the page is once strip `index` (in file order)
// is written; separate planes count each row once over all their groups.
// False when it asks to stop.
bool StripWritten(const Document& doc, const StripPlan& plan, uint32_t index, PageRows* rowsOf) {
  const uint64_t groups = plan.separate ? static_cast<uint64_t>(doc.planes()) : 1;
  const uint64_t height = static_cast<uint64_t>(doc.height);
  const uint64_t end = std::min<uint64_t>(uint64_t{index % plan.strips + 1} * plan.rowsPerStrip, height);
  const uint64_t done = (uint64_t{index / plan.strips} * height + end) / groups;
  if (TellProgress(*rowsOf->progress, rowsOf->before + done, rowsOf->total)) return true;
  rowsOf->cancelled = true;
  return false;
}

// Waits for the rows of the strips up to `last` (in file order; every row
// for separate planes); false with rowsOf->cancelled set when the wait is
// stopped.
bool StripsArrived(const Document& doc, const StripPlan& plan, uint32_t last, PageRows* rowsOf) {
  const uint64_t end = std::min<uint64_t>(uint64_t{last % plan.strips + 1} * plan.rowsPerStrip, uint64_t(doc.height));
  if (RowsArrived(*rowsOf->options, plan.separate ? doc.height : int(end))) return true;
  rowsOf->cancelled = true;
  return false;
}

// Strips in the file's order: plane group by group.
void StripRows(const Document& doc, const StripPlan& plan, uint32_t index, int* first, int* rows, int* plane) {
  const uint32_t strip = index % plan.strips;
  *first = static_cast<int>(strip * plan.rowsPerStrip);
  *rows = std::min(static_cast<int>(plan.rowsPerStrip), doc.height - *first);
  *plane = plan.separate ? static_cast<int>(index / plan.strips) : -1;
}

// How the strips of a page are coded: deflate (with the horizontal
// predictor or none) or nothing.
struct StripCoding {
  bool deflate = false;
  int predictor = PREDICTOR_NONE;
  int level = 6;
};

// Whether the strips' bytes are the document's rows as they are: 8-bit
// samples whose file values are the host values, every plane of a pixel
// together, written uncompressed.
bool StripsAreDocumentRows(const Document& doc, const StripPlan& plan, const StripCoding& coding) {
  return !coding.deflate && doc.depth == 8 && !plan.separate &&
         std::all_of(plan.roles.begin(), plan.roles.end(), [](SampleRole r) { return r == SampleRole::copy; });
}

// Fills strip `index` into `buffer` and codes it: predicted and deflated
// into `packed` (its length in *packedBytes, 0 when deflate failed), or left
// in `buffer` when uncompressed.
void CodeStrip(const Document& doc, const StripPlan& plan, const StripCoding& coding, uint32_t index,
               libdeflate_compressor* compressor, std::vector<uint8_t>& buffer, std::vector<uint8_t>& packed,
               size_t* packedBytes) {
  int first, rows, plane;
  StripRows(doc, plan, index, &first, &rows, &plane);
  FillStrip(doc, plan.roles, first, rows, plane, buffer);
  if (!coding.deflate) return;
  if (coding.predictor == PREDICTOR_HORIZONTAL) {
    const size_t stride = plane < 0 ? static_cast<size_t>(doc.planes()) : 1;
    const size_t rowSamples = stride * static_cast<size_t>(doc.width);
    if (doc.depth == 8)
      PredictHorizontal(buffer.data(), rowSamples, rows, stride);
    else
      PredictHorizontal(reinterpret_cast<uint16_t*>(buffer.data()), rowSamples, rows, stride);
  }
  packed.resize(libdeflate_zlib_compress_bound(compressor, buffer.size()));
  *packedBytes = libdeflate_zlib_compress(compressor, buffer.data(), buffer.size(), packed.data(), packed.size());
}

// Strips filled (and, for deflate, predicted and compressed, each strip a
// zlib stream of its own) on every thread as their rows arrive, a bounded
// number at a time, and written in order; strips that are the document's
// rows are written from it without a copy. Progress comes after each strip.
bool WriteStripsInParallel(TIFF* tif, const Document& doc, const StripPlan& plan, const StripCoding& coding,
                           int threads, PageRows* rowsOf) {
  const uint32_t total = plan.strips * (plan.separate ? static_cast<uint32_t>(doc.planes()) : 1);
  const bool asRows = StripsAreDocumentRows(doc, plan, coding);
  std::vector<libdeflate_compressor*> compressors(static_cast<size_t>(coding.deflate ? threads : 0), nullptr);
  // Deflate fills a strip per thread and keeps what it packs per strip;
  // uncompressed strips are kept as filled. Either goes once written.
  std::vector<std::vector<uint8_t>> filled(compressors.size()), kept(total);
  std::vector<size_t> packedBytes(total);
  bool ok = true;
  for (libdeflate_compressor*& c : compressors) ok = ok && (c = libdeflate_alloc_compressor(coding.level)) != nullptr;
  PipelineSteps steps;
  steps.ready = [&](int i) { return StripsArrived(doc, plan, uint32_t(i), rowsOf); };
  steps.work = [&](int i, int slot) {
    const size_t at = size_t(i);
    if (coding.deflate)
      CodeStrip(doc, plan, coding, uint32_t(i), compressors[size_t(slot)], filled[size_t(slot)], kept[at],
                &packedBytes[at]);
    else if (!asRows)
      CodeStrip(doc, plan, coding, uint32_t(i), nullptr, kept[at], kept[at], &packedBytes[at]);
    return true;
  };
  steps.done = [&](int i) {
    std::vector<uint8_t> strip = std::move(kept[size_t(i)]);
    const uint8_t* bytes = strip.data();
    size_t length = coding.deflate ? packedBytes[size_t(i)] : strip.size();
    if (asRows) {
      int first, rows, plane;
      StripRows(doc, plan, uint32_t(i), &first, &rows, &plane);
      bytes = doc.rowData(first);
      length = doc.rowBytes() * static_cast<size_t>(rows);
    }
    return length > 0 && TIFFWriteRawStrip(tif, uint32_t(i), const_cast<uint8_t*>(bytes), tmsize_t(length)) >= 0 &&
           StripWritten(doc, plan, uint32_t(i), rowsOf);
  };
  const int ahead = rowsOf->options->rowsAhead, rowsPerStrip = int(plan.rowsPerStrip);
  const int window = ahead > 0 && !plan.separate ? std::max(1, std::min(4 * threads, ahead / rowsPerStrip)) : 4 * threads;
  ok = ok && RunPipeline(int(total), asRows ? 1 : threads, window, steps);
  for (libdeflate_compressor* c : compressors)
    if (c) libdeflate_free_compressor(c);
  return ok && TIFFWriteDirectory(tif) != 0;
}

// The page's strips, then its directory. False when libtiff failed, or with
// rowsOf->cancelled set when the progress asked to stop.
bool WriteStrips(TIFF* tif, const Document& doc, uint32_t rowsPerStrip, const WriteOptions& options,
                 PageRows* rowsOf) {
  StripPlan plan;
  plan.roles = TiffSampleRoles(PhotometricFor(doc), doc.mode, doc.depth, doc.planes());
  plan.separate = FromTiff(doc) && doc.file.separatePlanes && doc.planes() > 1;
  plan.rowsPerStrip = rowsPerStrip;
  plan.strips = (static_cast<uint32_t>(doc.height) + rowsPerStrip - 1) / rowsPerStrip;
  uint16_t compression = COMPRESSION_NONE, predictor = PREDICTOR_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  if (UsesPredictor(compression)) TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
  StripCoding coding;
  coding.deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
  coding.predictor = predictor;
  coding.level = DeflateLevel(options);
  if (compression == COMPRESSION_NONE ||
      (coding.deflate && doc.depth != 32 && (predictor == PREDICTOR_NONE || predictor == PREDICTOR_HORIZONTAL)))
    return WriteStripsInParallel(tif, doc, plan, coding, ThreadsFor(options.threads), rowsOf);
  std::vector<uint8_t> buffer;
  const uint32_t total = plan.strips * (plan.separate ? static_cast<uint32_t>(doc.planes()) : 1);
  for (uint32_t index = 0; index < total; ++index) {
    int first, rows, plane;
    StripRows(doc, plan, index, &first, &rows, &plane);
    if (!StripsArrived(doc, plan, index, rowsOf)) return false;
    FillStrip(doc, plan.roles, first, rows, plane, buffer);
    if (TIFFWriteEncodedStrip(tif, index, buffer.data(), static_cast<tmsize_t>(buffer.size())) < 0) return false;
    if (!StripWritten(doc, plan, index, rowsOf)) return false;
  }
  return TIFFWriteDirectory(tif) != 0;
}

uint32_t RowsPerStrip(const Document& doc) {
  bool separate = FromTiff(doc) && doc.file.separatePlanes && doc.planes() > 1;
  uint64_t stripRowBytes = separate ? static_cast<uint64_t>(doc.width) * doc.bytesPerSample() : doc.rowBytes();
  uint64_t rows = kStripBytes / (stripRowBytes ? stripRowBytes : 1);
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(rows, static_cast<uint64_t>(doc.height))));
}

}  // namespace

bool CanWriteTiff(const Document& doc, std::string& why) {
  if (doc.depth == 32 && doc.mode != Mode::grey && doc.mode != Mode::rgb) {
    why = std::string("32-bit ") + ModeName(doc.mode) + " documents cannot be written";
    return false;
  }
  return true;
}

// The open file of a TIFF written page by page.
struct TiffPageWriter {
  TiffWriteState state;
  PageRows rows{nullptr, 0, 0};
};

void TiffPageWriterDeleter::operator()(TiffPageWriter* writer) const { delete writer; }

TiffPageWriterPtr OpenTiffPages(Sink& sink, uint64_t sampleBytes, std::string& why) {
  TiffPageWriterPtr writer(new TiffPageWriter);
  writer->state.sink = &sink;
  if (!writer->state.PrepareOptions()) {
    why = "out of memory";
    return nullptr;
  }
  const char* mode = sampleBytes > kClassicTiffBytes ? "w8" : "w";
  writer->state.tif = TIFFClientOpenExt("TIFF", mode, &sink, OnRead, OnWrite, OnSeek, OnClose, OnSize, OnMap,
                                        OnUnmap, writer->state.options);
  if (!writer->state.tif) {
    why = WriteFailure(sink, writer->state.message);
    return nullptr;
  }
  return writer;
}

bool WriteTiffPage(TiffPageWriter& writer, const Document& doc, const WriteOptions& options, std::string& why) {
  Sink& sink = *writer.state.sink;
  writer.rows = PageRows{&options.progress, 0, static_cast<uint64_t>(doc.height)};
  writer.rows.options = &options;
  const uint32_t rowsPerStrip = RowsPerStrip(doc);
  TiffExifOffsets exif;
  if (!WriteTiffExifDirectories(writer.state.tif, doc, &exif)) {
    why = WriteFailure(sink, writer.state.message);
    return false;
  }
  SetFields(writer.state.tif, doc, options, rowsPerStrip, exif);
  if (!WriteStrips(writer.state.tif, doc, rowsPerStrip, options, &writer.rows) || sink.error) {
    why = writer.rows.cancelled ? kCodecCancelled : WriteFailure(sink, writer.state.message);
    return false;
  }
  return true;
}

bool CloseTiffPages(TiffPageWriter& writer, std::string& why) {
  TIFFClose(writer.state.tif);
  writer.state.tif = nullptr;
  if (writer.state.sink->error) {
    why = WriteFailure(*writer.state.sink, writer.state.message);
    return false;
  }
  return true;
}

}  // namespace imageio
