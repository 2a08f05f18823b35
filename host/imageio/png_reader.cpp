// PNG files through libpng: grey, grey + alpha, RGB, RGBA, palettes and
// transparent colours expanded (tRNS becomes an alpha plane), 1 to 16 bits.
//
// libpng reports errors by longjmp. Every call that can jump is made from
// DecodePng, which owns no object with a destructor; what must be released
// lives in PngReadState, owned by the caller.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/imageio/decode_budget.h"
#include "host/imageio/exif.h"
#include "host/imageio/formats.h"
#include "host/imageio/page_faulter.h"
#include "host/imageio/png_stored_idat.h"
#include "host/imageio/sample_scale.h"

namespace imageio {
namespace {

// Largest chunk libpng may allocate (profiles, decompressed texts).
constexpr png_alloc_size_t kMaxChunkBytes = 64u << 20;
// What libpng holds besides the chunks it keeps: its rows, the inflate
// state, palettes; far below this.
constexpr uint64_t kLibraryAllowance = 4u << 20;
// Each block of libpng's carries its size in front, aligned for any type.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

struct PngReadState {
  Source* source = nullptr;
  PngStoredIdat stream;  // the file's bytes, its image data inflated by libdeflate
  Document* doc = nullptr;
  const ReadOptions* options = nullptr;
  // libpng's live memory: the texts and profiles it keeps grow it chunk by
  // chunk, before the reader sees any of them.
  uint64_t liveBytes = 0;
  bool overBudget = false;
  bool animated = false;  // an acTL chunk came before the image data
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  std::vector<uint8_t> row;         // one decoded row, file layout
  std::vector<uint8_t> image;       // interlaced files: all rows, file layout
  std::unique_ptr<PageFaulter> faulter;  // the document's pages, ahead of the rows
  char message[256] = {};
  std::string shapeError;

  ~PngReadState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
  }
};

void OnPngError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  if (state->message[0] == 0) std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng's own memory. Debian's libpng does not hold text chunks to the chunk
// limit and clears the buffer it makes for one, so a few bytes that declare a
// huge chunk would touch that much memory; nothing libpng needs for itself
// comes near the limit. What it holds at once stays within the metadata
// budget of the declared image (its floor until the header is read) and one
// chunk being inflated; past that the read ends at once rather than inflate
// every further chunk.
png_voidp OnPngMalloc(png_structp png, png_alloc_size_t size) {
  auto* state = static_cast<PngReadState*>(png_get_mem_ptr(png));
  if (size > kMaxChunkBytes) return nullptr;
  const uint64_t pixels = uint64_t{png_get_image_width(png, state->info)} * png_get_image_height(png, state->info);
  if (state->liveBytes + size > MetadataBudgetFor(pixels) + kMaxChunkBytes + kLibraryAllowance) {
    state->overBudget = true;
    {
      const std::string text = MetadataOverBudget(MetadataBudgetFor(pixels));
      std::snprintf(state->message, sizeof state->message, "%s", text.c_str());
    }
    png_error(png, state->message);  // jumps: nothing with a destructor is live here
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  state->liveBytes += size;
  return block + kBlockHeader;
}

void OnPngFree(png_structp png, png_voidp pointer) {
  if (!pointer) return;
  auto* state = static_cast<PngReadState*>(png_get_mem_ptr(png));
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  png_alloc_size_t size;
  std::memcpy(&size, block, sizeof size);
  state->liveBytes -= size;
  std::free(block);
}

// Chunks libpng does not know. An acTL chunk makes the file an animated PNG,
// whose frames after the first only a reader of animations keeps.
int OnUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
  if (std::memcmp(chunk->name, "acTL", 4) == 0)
    static_cast<PngReadState*>(png_get_user_chunk_ptr(png))->animated = true;
  return 0;  // not handled: libpng goes on as it would
}

void OnPngRead(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (!ReadPngStream(state->stream, data, length)) {
    std::snprintf(state->message, sizeof state->message, "%s",
                  state->stream.failure ? state->stream.failure : "the file is truncated");
    png_longjmp(png, 1);
  }
}

// Appends one decoded row (file layout) to the document in host terms.
void AppendRow(Document& doc, const uint8_t* row) {
  size_t count = doc.samplesPerRow();
  if (doc.depth == 8) {
    doc.samples8.insert(doc.samples8.end(), row, row + count);
    return;
  }
  size_t start = doc.samples16.size();
  doc.samples16.resize(start + count);
  doc.fileValues16.resize(start + count);
  for (size_t i = 0; i < count; ++i) {
    uint16_t s;
    std::memcpy(&s, row + 2 * i, 2);  // already in the machine's order (png_set_swap)
    doc.fileValues16[start + i] = s;
    doc.samples16[start + i] = FileToHost16(s);
  }
}

// Kept out of the functions that libpng may jump from: its temporary has a
// destructor.
void StartFaulting(PngReadState& state) {
  state.faulter = std::make_unique<PageFaulter>(*state.doc, FaultWindow(*state.options));
}

// Reads the header, sets up the expansions and the document's shape.
// Returns false with state.shapeError for a document the host refuses.
bool DecodeHeader(PngReadState& state, int* passes) {
  png_structp png = state.png;
  png_infop info = state.info;
  png_read_info(png, info);
  // The stored blocks were made here from a stream whose chunk CRCs and
  // check value were checked on the way in: libpng need not check them
  // again (the critical chunks before them it has checked already). A
  // libpng built without the option checks the value, which holds.
  if (ImageDataStored(state.stream)) {
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
  }
  if (state.animated) {
    state.shapeError = "an animated PNG: filtering it would keep only its first frame";
    return false;
  }
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

  FileConventions& file = state.doc->file;
  file.format = FileFormat::png;
  file.bitsPerSample = bitDepth;
  file.interlaced = interlace != PNG_INTERLACE_NONE;
  file.palette = colourType == PNG_COLOR_TYPE_PALETTE;

  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    file.transparentColour = colourType != PNG_COLOR_TYPE_PALETTE;
  }
  if (bitDepth == 16) png_set_swap(png);
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  int channels = png_get_channels(png, info);
  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  Mode mode = (type & PNG_COLOR_MASK_COLOR) ? Mode::rgb : Mode::grey;
  int colour = mode == Mode::rgb ? 3 : 1;
  if (width > static_cast<png_uint_32>(kMaxDimension) || height > static_cast<png_uint_32>(kMaxDimension)) {
    state.shapeError = "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels; documents wider or taller than " + std::to_string(kMaxDimension) +
                       " pixels are not supported";
    return false;
  }
  if (!StartDocument(*state.doc, static_cast<int>(width), static_cast<int>(height), depth, mode,
                     colour, channels - colour, *state.options, state.shapeError))
    return false;
  if (channels > colour) state.doc->extraKinds[0] = ExtraKind::unassociatedAlpha;
  StartFaulting(state);
  return true;
}

int Cancelled(PngReadState& state) {
  state.shapeError = kCodecCancelled;
  return 2;
}

// 0: decoded; 1: libpng failed (state.message); 2: refused or cancelled
// (state.shapeError).
int DecodePng(PngReadState& state) {
  png_structp png = state.png;
  if (setjmp(png_jmpbuf(png))) return 1;
  png_set_read_fn(png, &state, OnPngRead);
  png_set_read_user_chunk_fn(png, &state, OnUnknownChunk);
  // Our own limit comes with a clearer message than libpng's.
  png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  int passes = 1;
  if (!DecodeHeader(state, &passes)) return 2;
  Document& doc = *state.doc;
  size_t rowBytes = png_get_rowbytes(png, state.info);
  if (rowBytes != doc.rowBytes()) {
    state.shapeError = "unexpected row layout";
    return 2;
  }
  const uint64_t height = static_cast<uint64_t>(doc.height);
  const uint64_t total = height * static_cast<uint64_t>(passes);
  if (passes == 1) {
    state.row.resize(rowBytes);
    for (int y = 0; y < doc.height; ++y) {
      png_read_row(png, state.row.data(), nullptr);
      AppendRow(doc, state.row.data());
      state.faulter->Filled(y + 1);
      if (!TellProgress(state.options->progress, static_cast<uint64_t>(y) + 1, total)) return Cancelled(state);
    }
  } else {
    // Adam7 needs every row at once; the document's size check bounds this.
    state.image.resize(rowBytes * static_cast<size_t>(doc.height));
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < doc.height; ++y) {
        png_read_row(png, state.image.data() + rowBytes * static_cast<size_t>(y), nullptr);
        if (!TellProgress(state.options->progress, height * static_cast<uint64_t>(pass) + static_cast<uint64_t>(y) + 1, total))
          return Cancelled(state);
      }
    for (int y = 0; y < doc.height; ++y) {
      AppendRow(doc, state.image.data() + rowBytes * static_cast<size_t>(y));
      state.faulter->Filled(y + 1);
    }
    std::vector<uint8_t>().swap(state.image);
  }
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);  // the chunks after the image data
  png_read_end(png, state.endInfo);
  return 0;
}

void CollectTexts(png_structp png, png_infop info, Metadata& meta) {
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    const png_text& t = texts[i];
    TextEntry entry;
    entry.key = t.key ? t.key : "";
    entry.compressed = t.compression == PNG_TEXT_COMPRESSION_zTXt || t.compression == PNG_ITXT_COMPRESSION_zTXt;
    entry.international = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
    size_t length = entry.international ? t.itxt_length : t.text_length;
    if (t.text) entry.value.assign(t.text, length);
    if (entry.international) {
      if (t.lang) entry.language = t.lang;
      if (t.lang_key) entry.translatedKey = t.lang_key;
    }
    meta.texts.push_back(std::move(entry));
  }
}

void CollectMetadata(png_structp png, png_infop info, png_infop endInfo, Metadata& meta) {
  png_charp name = nullptr;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  int compression = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile) {
    meta.icc.assign(profile, profile + profileLength);
    meta.iccName = name ? name : "";
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) meta.srgbIntent = intent;
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma)) meta.gamma = gamma;
  double* c = meta.chromaticities;
  if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
    meta.hasChromaticities = true;
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && resX > 0 && resY > 0) {
    meta.resolution.present = true;
    meta.resolution.x = resX;
    meta.resolution.y = resY;
    meta.resolution.unit = unit == PNG_RESOLUTION_METER ? ResolutionUnit::metre : ResolutionUnit::none;
  }
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif) meta.exif.assign(exif, exif + exifLength);
  CollectTexts(png, info, meta);
  CollectTexts(png, endInfo, meta);
}

}  // namespace

bool ReadPng(Source& source, Document& doc, const ReadOptions& options, std::string& why) {
  PngReadState state;
  state.source = &source;
  state.stream.source = &source;
  state.stream.memoryLimit = MemoryLimit(options.maxBytes);
  state.doc = &doc;
  state.options = &options;
  state.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning, &state, OnPngMalloc,
                                       OnPngFree);
  if (state.png) state.info = png_create_info_struct(state.png);
  if (state.info) state.endInfo = png_create_info_struct(state.png);
  if (!state.endInfo) {
    why = "out of memory";
    return false;
  }
  switch (DecodePng(state)) {
    case 1:
      why = state.overBudget ? state.message
                             : std::string("cannot read PNG: ") + (state.message[0] ? state.message : "damaged file");
      return false;
    case 2: why = state.shapeError; return false;
    default: break;
  }
  if (state.stream.trailingIgnored && options.notice)
    options.notice("the image data goes on past the image's rows; the rest was ignored");
  CollectMetadata(state.png, state.info, state.endInfo, doc.meta);
  doc.meta.orientation = ExifOrientation(doc.meta.exif);
  return MetadataWithinBudget(doc.meta, BudgetFor(doc, MemoryLimit(options.maxBytes)), why);
}

}  // namespace imageio
