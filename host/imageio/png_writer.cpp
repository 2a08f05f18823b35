// PNG output: grey or RGB, 8 or 16 bits, with at most one alpha plane.
// As in the reader, every libpng call that can jump is made from EncodePng,
// which owns no object with a destructor.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "host/imageio/embedded_metadata.h"
#include "host/imageio/exif.h"
#include "host/imageio/formats.h"
#include "host/imageio/parallel_rows.h"
#include "host/imageio/png_idat.h"

namespace imageio {
namespace {

// Lives in WritePng's frame, so a libpng error that jumps back into EncodePngHeader or
// EncodeInterlacedRows passes over no destructor: the vectors and the libpng structs are released
// when WritePng returns, whichever way the write ended.
struct PngWriteState {
  Sink* sink = nullptr;
  const Document* doc = nullptr;
  int level = 2;
  const CodecProgress* progress = nullptr;
  const WriteOptions* options = nullptr;
  bool cancelled = false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> row;
  std::vector<png_text> texts;
  std::vector<TextEntry> blockTexts;  // XMP and IPTC, which PNG keeps as texts
  std::vector<uint8_t> exif;
  // Empty until libpng reports an error.
  char message[256] = {};

  ~PngWriteState() {
    // info is null when only the info struct could not be made; libpng then gets a null pointer in
    // place of its address.
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// libpng requires that this does not return, so it jumps to the setjmp set last. The first message
// is kept, cut to 255 characters.
void OnPngError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  if (state->message[0] == 0) std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  // libpng's write callback returns nothing, so a failed write is raised as an error, which comes
  // back through OnPngError and ends the encoding.
  if (!WriteSink(*state->sink, data, length)) png_error(png, "write failed");
}

void OnPngFlush(png_structp) {}

// Converts to the whole pixels per metre that pHYs holds: 300 per inch is 300 / 0.0254 = 11811.02,
// stored as 11811.
png_uint_32 PixelsPerMetre(double value, ResolutionUnit unit) {
  double perMetre = value;
  if (unit == ResolutionUnit::inch) perMetre = value / 0.0254;
  else if (unit == ResolutionUnit::centimetre) perMetre = value * 100.0;
  // Written as a negation so that NaN gives 1 as well, along with zero, negative values and
  // fractions below 1.
  if (!(perMetre >= 1.0)) return 1;
  // The largest four-byte integer PNG allows; the cap also keeps the result of lround within a
  // 32-bit long.
  if (perMetre > 2147483647.0) return 2147483647u;
  return static_cast<png_uint_32>(std::lround(perMetre));
}

// These calls only record values in info; png_write_info writes them out. They can jump, so this
// must run under EncodePngHeader's setjmp.
void SetMetadata(PngWriteState& state) {
  png_structp png = state.png;
  png_infop info = state.info;
  const Metadata& meta = state.doc->meta;
  bool fromPng = state.doc->file.format == FileFormat::png;
  // An embedded profile wins over the sRGB intent, so the two are never both set. The intent,
  // gamma and chromaticities are carried over only from a document that was read from a PNG.
  if (!meta.icc.empty()) {
    const char* name = meta.iccName.empty() ? "ICC profile" : meta.iccName.c_str();
    png_set_iCCP(png, info, name, PNG_COMPRESSION_TYPE_BASE, meta.icc.data(),
                 static_cast<png_uint_32>(meta.icc.size()));
  } else if (fromPng && meta.srgbIntent >= 0) {
    png_set_sRGB(png, info, meta.srgbIntent);
  }
  if (fromPng && meta.gamma > 0) png_set_gAMA(png, info, meta.gamma);
  if (fromPng && meta.hasChromaticities) {
    const double* c = meta.chromaticities;
    png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  if (meta.resolution.present) {
    const Resolution& r = meta.resolution;
    // Without a unit only the ratio of x to y has a meaning: passing metre leaves the values
    // unscaled, though still rounded and clamped.
    if (r.unit == ResolutionUnit::none) {
      png_set_pHYs(png, info, PixelsPerMetre(r.x, ResolutionUnit::metre),
                   PixelsPerMetre(r.y, ResolutionUnit::metre), PNG_RESOLUTION_UNKNOWN);
    } else {
      png_set_pHYs(png, info, PixelsPerMetre(r.x, r.unit), PixelsPerMetre(r.y, r.unit),
                   PNG_RESOLUTION_METER);
    }
  }
  if (!state.exif.empty())
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(state.exif.size()), state.exif.data());
  if (!state.texts.empty()) png_set_text(png, info, state.texts.data(), static_cast<int>(state.texts.size()));
}

// One row of the document in the file's layout (16-bit in the machine's
// order; png_set_swap turns it).
void FillRow(PngWriteState& state, int y) {
  const Document& doc = *state.doc;
  size_t count = doc.samplesPerRow();
  // Multiplied as size_t, since the sample index of a large image can pass the range of int.
  size_t first = count * static_cast<size_t>(y);
  if (doc.depth == 8) {
    std::memcpy(state.row.data(), doc.samples8.data() + first, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    uint16_t s = OutputValue16(doc, first + i);
    std::memcpy(state.row.data() + 2 * i, &s, 2);
  }
}

// Everything before the image data: signature, header and metadata chunks
// (every one of them goes before the image data).
bool EncodePngHeader(PngWriteState& state, bool interlace) {
  png_structp png = state.png;
  png_infop info = state.info;
  const Document& doc = *state.doc;
  // A jump target is valid only while the function that set it is running, so EncodeInterlacedRows
  // sets its own. WriteRowsInParallel never uses state.png and needs none.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &state, OnPngWrite, OnPngFlush);
  // A profile or chunk that libpng finds wrong is dropped, not fatal.
  png_set_benign_errors(png, 1);
  png_set_compression_level(png, state.level);
  // At the fast levels, trying every row filter costs more than it saves.
  if (state.level <= 3) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  // The colour type is a sum of flags: grey is 0 and RGB 2, and alpha adds 4, so RGB with alpha is
  // 6.
  int type = doc.mode == Mode::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  if (doc.extraPlanes == 1) type |= PNG_COLOR_MASK_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(doc.width), static_cast<png_uint_32>(doc.height),
               doc.depth, type, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  SetMetadata(state);
  png_write_info(png, info);
  return true;
}

// The rows of an interlaced image, by libpng, and the end of the file.
bool EncodeInterlacedRows(PngWriteState& state) {
  png_structp png = state.png;
  const Document& doc = *state.doc;
  if (setjmp(png_jmpbuf(png))) return false;
  if (doc.depth == 16) png_set_swap(png);
  // Seven for Adam7. libpng takes full rows in every pass and picks out the pixels it needs, so
  // each row is filled again in each pass.
  int passes = png_set_interlace_handling(png);
  const uint64_t height = static_cast<uint64_t>(doc.height);
  // The first pass already runs down the whole height, so all the rows are asked for before any is
  // written.
  if (!RowsArrived(*state.options, doc.height)) {
    state.cancelled = true;
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < doc.height; ++y) {
      FillRow(state, y);
      png_write_row(png, state.row.data());
      // Counted in rows over all passes: with 100 rows, row 49 of pass 2 gives 100 * 2 + 49 + 1 =
      // 250 of 700.
      const uint64_t done = height * static_cast<uint64_t>(pass) + static_cast<uint64_t>(y) + 1;
      if (!TellProgress(*state.progress, done, height * static_cast<uint64_t>(passes))) {
        state.cancelled = true;
        return false;
      }
    }
  }
  png_write_end(png, state.info);
  return true;
}

// The rows of a plain image, filtered and deflated on every thread into one
// zlib stream (png_idat.h), and the end of the file. Progress is told after
// each batch of pieces; false with state.cancelled set when it asks to stop.
bool WriteRowsInParallel(PngWriteState& state, int threads) {
  // Writes straight to the sink, behind what png_write_info has put there, so EncodePngHeader must
  // have succeeded first.
  const Document& doc = *state.doc;
  PngRows rows;
  rows.width = doc.width;
  rows.height = doc.height;
  rows.bytesPerPixel = doc.planes() * static_cast<int>(doc.bytesPerSample());
  rows.rowBytes = doc.rowBytes();
  // Writes only to the buffer it is given and not to state.row, so calls for different rows share
  // no output.
  rows.fillRow = [&doc](int y, uint8_t* out) {
    size_t count = doc.samplesPerRow(), first = count * static_cast<size_t>(y);
    if (doc.depth == 8) {
      std::memcpy(out, doc.samples8.data() + first, count);
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      uint16_t v = OutputValue16(doc, first + i);
      // PNG stores the high byte first, and png_set_swap plays no part here: 0x1234 goes out as
      // 0x12, 0x34 on any machine.
      out[2 * i] = static_cast<uint8_t>(v >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(v);
    }
  };
  rows.rowsAhead = state.options->rowsAhead;
  rows.awaitRows = [&state](int count) {
    if (RowsArrived(*state.options, count)) return true;
    // Marks the stop as a cancel; WritePng could not otherwise tell it from a failed write, as
    // both return false.
    state.cancelled = true;
    return false;
  };
  auto write = [&state](const uint8_t* data, size_t size) { return WriteSink(*state.sink, data, size); };
  auto progress = [&state, &doc](int done) {
    if (TellProgress(*state.progress, static_cast<uint64_t>(done), static_cast<uint64_t>(doc.height))) return true;
    state.cancelled = true;
    return false;
  };
  if (!WritePngImageData(rows, state.level, threads, write, progress)) return false;
  // The closing chunk has no data, so its length, type and CRC are constant. png_write_end cannot
  // write it here: libpng has seen no image data and would raise an error.
  static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return write(kEnd, sizeof kEnd);
}

// Points a libpng text at t, which must outlive the write.
void AddText(PngWriteState& state, const TextEntry& t) {
  // PNG keywords are 1 to 79 bytes long; a text with any other key is left out and the write goes
  // on.
  if (t.key.empty() || t.key.size() > 79) return;
  png_text text{};
  // The fields of png_text are not const, hence the casts; the strings still belong to t.
  text.key = const_cast<char*>(t.key.c_str());
  text.text = const_cast<char*>(t.value.c_str());
  if (t.international) {
    text.compression = t.compressed ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
    text.itxt_length = t.value.size();
    text.lang = const_cast<char*>(t.language.c_str());
    text.lang_key = const_cast<char*>(t.translatedKey.c_str());
  } else {
    text.compression = t.compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    text.text_length = t.value.size();
  }
  state.texts.push_back(text);
}

// The XMP packet as the uncompressed international text that XMP readers
// look for, IPTC as a compressed raw profile.
std::vector<TextEntry> BlockTexts(const Metadata& meta) {
  std::vector<TextEntry> texts;
  if (!meta.xmlPacket.empty()) {
    TextEntry xmp;
    xmp.key = kPngXmpKey;
    xmp.value.assign(meta.xmlPacket.begin(), meta.xmlPacket.end());
    xmp.international = true;
    texts.push_back(std::move(xmp));
  }
  if (!meta.iptc.empty()) {
    TextEntry iptc;
    iptc.key = kPngIptcKey;
    iptc.value = RawProfileText("iptc", meta.iptc);
    iptc.compressed = true;
    texts.push_back(std::move(iptc));
  }
  return texts;
}

}  // namespace

// The encoder relies on these limits without testing them again: it takes any mode but rgb as grey
// and any depth but 8 as 16. why is set only on refusal.
bool CanWritePng(const Document& doc, std::string& why) {
  if ((doc.mode == Mode::grey || doc.mode == Mode::rgb) && (doc.depth == 8 || doc.depth == 16) &&
      doc.extraPlanes <= 1)
    return true;
  why = std::string("PNG holds 8- or 16-bit grey or RGB images with at most one alpha plane, not a ") +
        std::to_string(doc.depth) + "-bit " + ModeName(doc.mode) + " document with " +
        std::to_string(doc.extraPlanes) + " extra planes";
  return false;
}

bool WritePng(Sink& sink, const Document& doc, const WriteOptions& options, std::string& why) {
  PngWriteState state;
  state.sink = &sink;
  state.doc = &doc;
  // Clamped to zlib's range: -1 becomes 0 and 12 becomes 9.
  state.level = options.compressionLevel < 0 ? 0 : options.compressionLevel > 9 ? 9 : options.compressionLevel;
  state.progress = &options.progress;
  state.options = &options;
  // Sized before any setjmp, so FillRow allocates nothing while a jump is possible.
  state.row.resize(doc.rowBytes());
  state.exif = ExifForOutput(doc);
  // Must be complete before AddText runs over it and stay unchanged afterwards, because
  // state.texts points into its strings.
  state.blockTexts = BlockTexts(doc.meta);
  for (const TextEntry& t : doc.meta.texts) AddText(state, t);
  for (const TextEntry& t : state.blockTexts) AddText(state, t);
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (state.png) state.info = png_create_info_struct(state.png);
  // Covers both failures: info also stays null when the write struct could not be made.
  if (!state.info) {
    why = "out of memory";
    return false;
  }
  // Only a document read from an interlaced PNG is written interlaced; everything else takes the
  // parallel path.
  const bool interlace = doc.file.format == FileFormat::png && doc.file.interlaced;
  const bool ok = EncodePngHeader(state, interlace) &&
                  (interlace ? EncodeInterlacedRows(state) : WriteRowsInParallel(state, ThreadsFor(options.threads)));
  if (!ok) {
    // A cancel comes first. Otherwise message holds libpng's error, or is empty when the parallel
    // path failed, as that reports nothing through libpng.
    why = state.cancelled ? kCodecCancelled : WriteFailure(sink, state.message);
    return false;
  }
  return true;
}

}  // namespace imageio
