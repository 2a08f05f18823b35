// TIFF files through libtiff: 1- to 16-bit integer and 32-bit float samples;
// grey (min-is-black and min-is-white), palette (expanded to RGB), RGB
// (JPEG-compressed YCbCr as RGB), CMYK, CIELab and ICC Lab; any other
// separated or many-sample image as multichannel; extra samples as extra
// planes in their order; strips or tiles, contiguous or separate planes,
// any compression libtiff decodes. The first image of the file, or every one.
// libtiff reports errors by return values; its messages go to a handler of
// this open file only.
#include <libdeflate.h>
#include <tiffio.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/imageio/decode_budget.h"
#include "host/imageio/formats.h"
#include "host/imageio/page_faulter.h"
#include "host/imageio/parallel_rows.h"
#include "host/imageio/sample_scale.h"
#include "host/imageio/tiff_layout.h"
#include "host/imageio/tiff_session.h"

namespace imageio {
namespace {

struct TiffReadState : TiffSession {
  Source* source = nullptr;
  const CodecProgress* progress = nullptr;
  uint64_t rowsBefore = 0;  // rows of the pages read before this one
  uint64_t rowsInAll = 0;   // rows of every page to be read
  bool cancelled = false;
  PageFaulter* faulter = nullptr;  // this page's, ahead of its rows

  // Rows of this page done; false (and cancelled) when asked to stop.
  bool RowsDone(uint64_t rows) {
    if (faulter) faulter->Filled(static_cast<int>(rows));
    if (TellProgress(*progress, rowsBefore + rows, rowsInAll)) return true;
    cancelled = true;
    return false;
  }
};

tmsize_t OnRead(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(ReadSource(*static_cast<Source*>(handle), buffer, static_cast<size_t>(size)));
}

tmsize_t OnWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  Source& source = *static_cast<Source*>(handle);
  uint64_t base = whence == SEEK_CUR ? SourcePosition(source) : whence == SEEK_END ? SourceSize(source) : 0;
  uint64_t target = base + offset;
  if (!SeekSource(source, target)) return static_cast<toff_t>(-1);
  return target;
}

int OnClose(thandle_t) { return 0; }
toff_t OnSize(thandle_t handle) { return SourceSize(*static_cast<Source*>(handle)); }
int OnMap(thandle_t, void**, toff_t*) { return 0; }
void OnUnmap(thandle_t, void*, toff_t) {}

// The file's layout and the document it becomes.
struct TiffShape {
  uint32_t width = 0, height = 0;
  int spp = 1, bits = 1, sampleFormat = SAMPLEFORMAT_UINT;
  int photometric = PHOTOMETRIC_MINISBLACK;
  bool separate = false;
  Mode mode = Mode::grey;
  int colourPlanes = 1, extraPlanes = 0, depth = 8;
  std::vector<int> extraValues;
  std::vector<SampleRole> roles;
  std::vector<int> docPlane;  // first document plane of each file sample
  const uint16_t* colourMap[3] = {};
};

// The tags that give the layout, with the format's defaults; a file without
// a photometric tag is taken as RGB from three samples on, else grey.
void ReadLayoutTags(TIFF* tif, TiffShape& s) {
  uint16_t v16 = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &v16)) s.spp = v16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &v16)) s.bits = v16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &v16)) s.sampleFormat = v16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &v16)) s.separate = v16 == PLANARCONFIG_SEPARATE;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &v16)) s.photometric = v16;
  else s.photometric = s.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t extraCount = 0;
  uint16_t* extraValues = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraValues) && extraValues)
    s.extraValues.assign(extraValues, extraValues + extraCount);
}

// Sides, samples per pixel and a compression that libtiff decodes (JPEG for
// YCbCr, which libjpeg then turns into RGB).
bool CheckSizeAndCompression(TIFF* tif, const TiffShape& s, std::string& why) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (s.width == 0 || s.height == 0 || s.width > static_cast<uint32_t>(kMaxDimension) ||
      s.height > static_cast<uint32_t>(kMaxDimension)) {
    why = "the image is " + std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels; " +
          (s.width == 0 || s.height == 0 ? std::string("it has no pixels")
                                         : "documents wider or taller than " + std::to_string(kMaxDimension) +
                                               " pixels are not supported");
    return false;
  }
  if (s.spp < 1 || s.spp > kMaxPlanes) {
    why = std::to_string(s.spp) + " samples per pixel; at most " + std::to_string(kMaxPlanes) + " are supported";
    return false;
  }
  if (!TIFFIsCODECConfigured(compression)) {
    why = "TIFF compression " + std::to_string(compression) + " is not supported";
    return false;
  }
  if (s.photometric == PHOTOMETRIC_YCBCR) {
    if (compression != COMPRESSION_JPEG) {
      why = "YCbCr TIFF files are supported only with JPEG compression";
      return false;
    }
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // libjpeg converts to RGB
  }
  return true;
}

// The mode and the colour samples of the photometric interpretation; samples
// that neither the colour space nor the extra samples explain make the
// image multichannel.
bool DescribePhotometric(TIFF* tif, TiffShape& s, int* colour, std::string& why) {
  const int extras = static_cast<int>(s.extraValues.size());
  switch (s.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: *colour = 1; s.mode = Mode::grey; break;
    case PHOTOMETRIC_PALETTE: *colour = 1; s.mode = Mode::rgb; break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR: *colour = 3; s.mode = Mode::rgb; break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: *colour = 3; s.mode = Mode::lab; break;
    case PHOTOMETRIC_SEPARATED: {
      uint16_t inkSet = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
      *colour = s.spp - extras;
      s.mode = inkSet == INKSET_CMYK && *colour == 4 ? Mode::cmyk : Mode::multichannel;
      break;
    }
    default:
      why = "TIFF photometric interpretation " + std::to_string(s.photometric) + " is not supported";
      return false;
  }
  if (*colour < 1 || s.spp < *colour + extras) {
    why = "the file's " + std::to_string(s.spp) + " samples per pixel do not fit its colour space";
    return false;
  }
  if (s.spp > *colour + extras) {
    if (s.photometric == PHOTOMETRIC_PALETTE) {
      why = "palette TIFF files with more than one sample per pixel are not supported";
      return false;
    }
    s.mode = Mode::multichannel;
  }
  return true;
}

// The document depth of the sample format and bits: 8 and 16-bit integers
// as they are, 1, 2 and 4-bit grey and palettes as 8 bits, 32-bit float
// grey and RGB; and the colour map of a palette.
bool DescribeSampleFormat(TIFF* tif, TiffShape& s, std::string& why) {
  const bool isFloat = s.sampleFormat == SAMPLEFORMAT_IEEEFP;
  const bool isInt = s.sampleFormat == SAMPLEFORMAT_UINT || s.sampleFormat == SAMPLEFORMAT_VOID ||
                     (s.sampleFormat == SAMPLEFORMAT_INT && s.photometric == PHOTOMETRIC_CIELAB);
  if (isInt && (s.bits == 8 || s.bits == 16)) {
    s.depth = s.bits;
  } else if (isInt && (s.bits == 1 || s.bits == 2 || s.bits == 4) &&
             (s.mode == Mode::grey || s.photometric == PHOTOMETRIC_PALETTE)) {
    s.depth = 8;
  } else if (isFloat && s.bits == 32) {
    if (s.mode != Mode::grey && s.mode != Mode::rgb) {
      why = std::string("32-bit ") + ModeName(s.mode) +
            " files are not supported: the host has 32-bit grey and RGB documents only";
      return false;
    }
    s.depth = 32;
  } else {
    why = std::to_string(s.bits) + "-bit " +
          (isFloat ? "floating-point" : s.sampleFormat == SAMPLEFORMAT_INT ? "signed" : "integer") +
          " samples are not supported (8 and 16-bit integer and 32-bit float are)";
    return false;
  }
  if (s.photometric == PHOTOMETRIC_PALETTE &&
      (s.depth != 8 || s.bits > 8 ||
       !TIFFGetField(tif, TIFFTAG_COLORMAP, &s.colourMap[0], &s.colourMap[1], &s.colourMap[2]))) {
    why = "palette TIFF without a usable colour map";
    return false;
  }
  return true;
}

// The document's planes (a palette sample becomes three), each file sample's
// role and the first document plane it fills.
void DescribePlanes(TiffShape& s, int colour) {
  if (s.mode == Mode::multichannel) {
    s.colourPlanes = s.spp;
    s.extraPlanes = 0;
  } else {
    s.colourPlanes = s.photometric == PHOTOMETRIC_PALETTE ? 3 : colour;
    s.extraPlanes = static_cast<int>(s.extraValues.size());
  }
  s.roles = TiffSampleRoles(s.photometric, s.mode, s.depth, s.spp);
  s.docPlane.resize(static_cast<size_t>(s.spp));
  int plane = 0;
  for (int i = 0; i < s.spp; ++i) {
    s.docPlane[static_cast<size_t>(i)] = plane;
    plane += s.roles[static_cast<size_t>(i)] == SampleRole::palette ? 3 : 1;
  }
}

// Works out mode, planes and depth; false with why for files the host refuses.
bool DescribeTiff(TIFF* tif, TiffShape& s, std::string& why) {
  ReadLayoutTags(tif, s);
  int colour = 0;
  if (!CheckSizeAndCompression(tif, s, why) || !DescribePhotometric(tif, s, &colour, why) ||
      !DescribeSampleFormat(tif, s, why))
    return false;
  DescribePlanes(s, colour);
  return true;
}

// Sample `index` of a row of samples of Bits bits (0: 1, 2 or 4 bits, given
// in `bits`), MSB first for the small ones.
template <int Bits>
uint32_t RawSample(const uint8_t* data, size_t index, int bits) {
  if constexpr (Bits == 8) {
    return data[index];
  } else if constexpr (Bits == 16) {
    uint16_t v;
    std::memcpy(&v, data + 2 * index, 2);
    return v;
  } else if constexpr (Bits == 32) {
    uint32_t v;
    std::memcpy(&v, data + 4 * index, 4);
    return v;
  } else {
    size_t bit = index * static_cast<size_t>(bits);
    int shift = 8 - bits - static_cast<int>(bit & 7);
    return (data[bit >> 3] >> shift) & ((1u << bits) - 1);
  }
}

uint8_t PaletteEntry(uint16_t value) { return static_cast<uint8_t>((value * 255u + 32767u) / 65535u); }

// One file sample of every pixel of a row into its document plane(s).
struct PlaneCopy {
  const uint8_t* data;  // the raw row
  size_t nsp;           // samples per pixel in data
  size_t k;             // this sample's place in a pixel of data
  size_t width;
  size_t planes;        // document planes per pixel
  size_t first;         // document index of this row's first pixel's plane
  SampleRole role;
  int bits;
};

template <int Bits>
void CopyPlane8(const PlaneCopy& c, uint8_t* out, const uint16_t* const* colourMap) {
  uint32_t top = (1u << (Bits == 8 ? 8 : c.bits)) - 1;
  for (size_t x = 0; x < c.width; ++x) {
    uint32_t v = RawSample<Bits>(c.data, x * c.nsp + c.k, c.bits);
    uint8_t* at = out + c.first + x * c.planes;
    if (c.role == SampleRole::palette) {
      for (size_t ch = 0; ch < 3; ++ch) at[ch] = PaletteEntry(colourMap[ch][v]);
      continue;
    }
    uint32_t v8 = Bits == 8 ? v : v * 255u / top;
    if (c.role == SampleRole::invert) v8 = 255u - v8;
    else if (c.role == SampleRole::flipSign) v8 ^= 0x80u;
    *at = static_cast<uint8_t>(v8);
  }
}

void CopyPlane16(const PlaneCopy& c, uint16_t* out, uint16_t* fileValues) {
  uint32_t flip = c.role == SampleRole::invert ? 0xFFFFu : c.role == SampleRole::flipSign ? 0x8000u : 0u;
  for (size_t x = 0; x < c.width; ++x) {
    // 65535 - u and u ^ 0x8000 are both an exclusive or on 16 bits.
    uint32_t u = RawSample<16>(c.data, x * c.nsp + c.k, 16) ^ flip;
    size_t at = c.first + x * c.planes;
    fileValues[at] = static_cast<uint16_t>(u);
    out[at] = FileToHost16(u);
  }
}

void CopyPlane32(const PlaneCopy& c, float* out, float* fileValues) {
  for (size_t x = 0; x < c.width; ++x) {
    uint32_t bits = RawSample<32>(c.data, x * c.nsp + c.k, 32);
    float f;
    std::memcpy(&f, &bits, 4);
    if (c.role == SampleRole::invert) f = 1.0f - f;
    size_t at = c.first + x * c.planes;
    fileValues[at] = f;
    out[at] = FileToHost32(f);
  }
}

// Converts one row of raw samples (nsp samples per pixel, the first being
// file sample firstSample) into document row y, which must already exist.
void ConvertRow(const TiffShape& s, const uint8_t* data, int nsp, int firstSample, Document& doc, int y) {
  PlaneCopy c;
  c.data = data;
  c.nsp = static_cast<size_t>(nsp);
  c.width = static_cast<size_t>(doc.width);
  c.planes = static_cast<size_t>(doc.planes());
  c.bits = s.bits;
  size_t rowStart = doc.samplesPerRow() * static_cast<size_t>(y);
  for (int k = 0; k < nsp; ++k) {
    size_t sample = static_cast<size_t>(firstSample + k);
    c.k = static_cast<size_t>(k);
    c.role = s.roles[sample];
    c.first = rowStart + static_cast<size_t>(s.docPlane[sample]);
    if (doc.depth == 16) {
      CopyPlane16(c, doc.samples16.data(), doc.fileValues16.data());
    } else if (doc.depth == 32) {
      CopyPlane32(c, doc.samples32.data(), doc.fileValues32.data());
    } else if (s.bits == 8) {
      CopyPlane8<8>(c, doc.samples8.data(), s.colourMap);
    } else {
      CopyPlane8<0>(c, doc.samples8.data(), s.colourMap);
    }
  }
}

void GrowRows(Document& doc, int rows) {
  size_t count = doc.samplesPerRow() * static_cast<size_t>(rows);
  switch (doc.depth) {
    case 8: doc.samples8.resize(count); break;
    case 16: doc.samples16.resize(count); doc.fileValues16.resize(count); break;
    default: doc.samples32.resize(count); doc.fileValues32.resize(count); break;
  }
}

// Bytes that one row of n samples of the shape's bits takes.
uint64_t PackedBytes(uint64_t samples, int bits) { return (samples * static_cast<uint64_t>(bits) + 7) / 8; }

// libtiff names the row it was reading ("scanline 4294967295" outside
// scanline reads); a file that ran out is said to be truncated instead.
bool Failed(TiffReadState& state, std::string& why, const char* what) {
  if (state.source->ranOut) why = "cannot read TIFF: the file is truncated";
  else why = std::string("cannot read TIFF: ") + (state.message[0] ? state.message : what);
  return false;
}

// Decoded strips of more than this are read by rows, as libtiff hands them.
constexpr uint64_t kParallelStripBytes = uint64_t(16) << 20;

// Strips whose decoding the host can spread over threads: deflate (or none)
// with the horizontal predictor (or none), 8- or 16-bit samples in this
// machine's byte order, bits in their usual order, each decoded strip small.
bool StripsDecodeInParallel(TIFF* tif, const TiffShape& s, uint64_t stripBytes) {
  uint16_t compression = COMPRESSION_NONE, predictor = PREDICTOR_NONE, fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  const bool deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
  if (deflate) TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
  return (deflate || compression == COMPRESSION_NONE) &&
         (predictor == PREDICTOR_NONE || predictor == PREDICTOR_HORIZONTAL) && fillOrder == FILLORDER_MSB2LSB &&
         (s.bits == 8 || (s.bits == 16 && !TIFFIsByteSwapped(tif))) && s.photometric != PHOTOMETRIC_YCBCR &&
         stripBytes > 0 && stripBytes <= kParallelStripBytes;
}

// Undoes the horizontal predictor over `rows` rows of rowSamples samples,
// `stride` samples a pixel.
template <typename Sample>
void UndoHorizontalPredictor(Sample* samples, size_t rowSamples, uint32_t rows, size_t stride) {
  for (uint32_t y = 0; y < rows; ++y, samples += rowSamples)
    for (size_t k = stride; k < rowSamples; ++k) samples[k] = static_cast<Sample>(samples[k] + samples[k - stride]);
}

// Whether ConvertRow would copy a raw row unchanged: 8-bit samples that keep
// their values (no palette, inversion or sign), one per document plane.
bool RowsAreDocumentRows(const TiffShape& s, const Document& doc, size_t lineSize) {
  if (s.bits != 8 || doc.depth != 8 || s.spp != doc.planes() || lineSize != doc.rowBytes()) return false;
  return std::all_of(s.roles.begin(), s.roles.end(), [](SampleRole r) { return r == SampleRole::copy; });
}

// Uncompressed strips whose rows are document rows, read by libtiff straight
// into the document (one read per strip, no pass over the samples).
bool ReadStripsIntoDocument(TiffReadState& state, Document& doc, uint32_t rowsPerStrip, size_t lineSize,
                            std::string& why) {
  const uint32_t strips = (static_cast<uint32_t>(doc.height) + rowsPerStrip - 1) / rowsPerStrip;
  for (uint32_t strip = 0; strip < strips; ++strip) {
    const int first = static_cast<int>(strip * rowsPerStrip);
    const int rows = std::min(static_cast<int>(rowsPerStrip), doc.height - first);
    const tmsize_t bytes = static_cast<tmsize_t>(static_cast<size_t>(rows) * lineSize);
    GrowRows(doc, first + rows);
    if (TIFFReadEncodedStrip(state.tif, strip, doc.rowData(first), bytes) != bytes)
      return Failed(state, why, "damaged image data");
    if (!state.RowsDone(static_cast<uint64_t>(first + rows))) return false;
  }
  return true;
}

// Contiguous strips a batch at a time: the raw strips read in order on this
// thread (the file's handle is not shared), then each inflated (libdeflate),
// its predictor undone and its rows converted on every thread. A strip that
// libdeflate will not take is decoded by libtiff itself, so that its verdict
// on damaged data stays the library's. False with state.cancelled set when
// the progress asks to stop.
// What one batch of strips decodes at most, unless a strip alone is more.
constexpr uint64_t kBatchBytes = uint64_t{16} << 20;

bool ReadStripsInParallel(TiffReadState& state, const TiffShape& s, Document& doc, uint32_t rowsPerStrip,
                          size_t lineSize, std::string& why) {
  uint16_t compression = COMPRESSION_NONE, predictor = PREDICTOR_NONE;
  TIFFGetFieldDefaulted(state.tif, TIFFTAG_COMPRESSION, &compression);
  const bool deflate = compression != COMPRESSION_NONE;
  if (deflate) TIFFGetFieldDefaulted(state.tif, TIFFTAG_PREDICTOR, &predictor);
  const uint32_t strips = (static_cast<uint32_t>(doc.height) + rowsPerStrip - 1) / rowsPerStrip;
  const int threads = ThreadsFor(0);
  // Two strips per thread at a time, as far as a batch's decoded strips and
  // their rows stay within kBatchBytes: progress, and a cancel, come that
  // often, and a streamed page's reader stays near its lead.
  const uint64_t stripBytes = std::max<uint64_t>(1, uint64_t{rowsPerStrip} * lineSize);
  const uint32_t batch =
      static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(2 * threads, kBatchBytes / stripBytes)));
  std::vector<std::vector<uint8_t>> raw(batch), decoded(batch);
  std::vector<libdeflate_decompressor*> inflaters(static_cast<size_t>(threads), nullptr);
  std::vector<char> failed(batch);
  bool ok = true;
  for (libdeflate_decompressor*& d : inflaters) ok = ok && (d = libdeflate_alloc_decompressor()) != nullptr;
  if (!ok) why = "out of memory";
  for (uint32_t start = 0; ok && start < strips; start += batch) {
    const uint32_t count = std::min(batch, strips - start);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t strip = start + i;
      const uint32_t rows = std::min(rowsPerStrip, static_cast<uint32_t>(doc.height) - strip * rowsPerStrip);
      decoded[i].resize(rows * lineSize);
      const uint64_t stored = TIFFGetStrileByteCount(state.tif, strip);
      // Deflate never grows data by more than a few bytes per block.
      if (deflate && stored > 0 && stored <= decoded[i].size() + decoded[i].size() / 8 + 1024) {
        raw[i].resize(static_cast<size_t>(stored));
        failed[i] = TIFFReadRawStrip(state.tif, strip, raw[i].data(), static_cast<tmsize_t>(stored)) !=
                    static_cast<tmsize_t>(stored);
      } else {
        failed[i] = 1;  // libtiff decodes it below
      }
    }
    GrowRows(doc, static_cast<int>(std::min<uint64_t>(uint64_t{start + count} * rowsPerStrip, doc.height)));
    ForEachIndex(static_cast<int>(count), threads, [&](int i, int slot) {
      if (failed[i]) return;
      failed[i] = libdeflate_zlib_decompress(inflaters[static_cast<size_t>(slot)], raw[i].data(), raw[i].size(),
                                             decoded[i].data(), decoded[i].size(), nullptr) != LIBDEFLATE_SUCCESS;
    });
    for (uint32_t i = 0; i < count; ++i)
      if (failed[i] && TIFFReadEncodedStrip(state.tif, start + i, decoded[i].data(),
                                            static_cast<tmsize_t>(decoded[i].size())) !=
                           static_cast<tmsize_t>(decoded[i].size()))
        ok = Failed(state, why, "damaged image data");
    if (!ok) break;
    ForEachIndex(static_cast<int>(count), threads, [&](int i, int) {
      const uint32_t strip = start + static_cast<uint32_t>(i);
      const uint32_t rows = static_cast<uint32_t>(decoded[i].size() / lineSize);
      // libtiff undoes the predictor of the strips it decoded itself.
      if (predictor == PREDICTOR_HORIZONTAL && !failed[i]) {
        if (s.bits == 8)
          UndoHorizontalPredictor(decoded[i].data(), lineSize, rows, static_cast<size_t>(s.spp));
        else
          UndoHorizontalPredictor(reinterpret_cast<uint16_t*>(decoded[i].data()), lineSize / 2, rows,
                                  static_cast<size_t>(s.spp));
      }
      for (uint32_t y = 0; y < rows; ++y)
        ConvertRow(s, decoded[i].data() + y * lineSize, s.spp, 0, doc, static_cast<int>(strip * rowsPerStrip + y));
    });
    ok = state.RowsDone(std::min<uint64_t>(uint64_t{start + count} * rowsPerStrip, doc.height));
  }
  for (libdeflate_decompressor* d : inflaters)
    if (d) libdeflate_free_decompressor(d);
  return ok;
}

bool ReadContiguousStrips(TiffReadState& state, const TiffShape& s, Document& doc, std::string& why) {
  tmsize_t lineSize = TIFFScanlineSize(state.tif);
  if (lineSize <= 0 || static_cast<uint64_t>(lineSize) < PackedBytes(uint64_t{s.width} * s.spp, s.bits))
    return Failed(state, why, "unexpected scanline size");
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(state.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(rowsPerStrip, static_cast<uint32_t>(doc.height));
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(state.tif, TIFFTAG_COMPRESSION, &compression);
  // Rows already in the document's layout are read into it.
  const bool direct = RowsAreDocumentRows(s, doc, static_cast<size_t>(lineSize));
  if (rowsPerStrip > 0 && StripsDecodeInParallel(state.tif, s, uint64_t{rowsPerStrip} * uint64_t(lineSize))) {
    if (direct && compression == COMPRESSION_NONE)
      return ReadStripsIntoDocument(state, doc, rowsPerStrip, static_cast<size_t>(lineSize), why);
    return ReadStripsInParallel(state, s, doc, rowsPerStrip, static_cast<size_t>(lineSize), why);
  }
  std::vector<uint8_t> line(direct ? 0 : static_cast<size_t>(lineSize));
  for (int y = 0; y < doc.height; ++y) {
    GrowRows(doc, y + 1);
    if (TIFFReadScanline(state.tif, direct ? doc.rowData(y) : line.data(), static_cast<uint32_t>(y), 0) < 0)
      return Failed(state, why, "damaged image data");
    if (!direct) ConvertRow(s, line.data(), s.spp, 0, doc, y);
    if (!state.RowsDone(static_cast<uint64_t>(y) + 1)) return false;
  }
  return true;
}

bool ReadSeparateStrips(TiffReadState& state, const TiffShape& s, Document& doc, const DecodeBudget& budget,
                        std::string& why) {
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(state.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > s.height) rowsPerStrip = s.height;
  uint64_t lineBytes = PackedBytes(s.width, s.bits);
  uint64_t stripBytes = lineBytes * rowsPerStrip;
  if (stripBytes * static_cast<uint64_t>(s.spp) > budget.bufferBytes) {
    why = "the file's strips (" + std::to_string(rowsPerStrip) + " rows of " + std::to_string(s.spp) +
          " planes) need more memory than the image they hold allows";
    return false;
  }
  uint32_t stripsPerPlane = (s.height + rowsPerStrip - 1) / rowsPerStrip;
  if (TIFFNumberOfStrips(state.tif) < stripsPerPlane * static_cast<uint32_t>(s.spp))
    return Failed(state, why, "missing strips");
  std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(s.spp), std::vector<uint8_t>(static_cast<size_t>(stripBytes)));
  for (uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
    uint32_t first = strip * rowsPerStrip;
    uint32_t rows = std::min(rowsPerStrip, s.height - first);
    for (int p = 0; p < s.spp; ++p) {
      tmsize_t got = TIFFReadEncodedStrip(state.tif, static_cast<uint32_t>(p) * stripsPerPlane + strip,
                                          planes[static_cast<size_t>(p)].data(), static_cast<tmsize_t>(stripBytes));
      if (got < 0 || static_cast<uint64_t>(got) < lineBytes * rows) return Failed(state, why, "damaged image data");
    }
    GrowRows(doc, static_cast<int>(first + rows));
    for (uint32_t r = 0; r < rows; ++r)
      for (int p = 0; p < s.spp; ++p)
        ConvertRow(s, planes[static_cast<size_t>(p)].data() + lineBytes * r, 1, p, doc, static_cast<int>(first + r));
    if (!state.RowsDone(first + rows)) return false;
  }
  return true;
}

bool ReadTiles(TiffReadState& state, const TiffShape& s, Document& doc, const DecodeBudget& budget,
               std::string& why) {
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(state.tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(state.tif, TIFFTAG_TILELENGTH, &tileHeight);
  // Tiles side by side make one band row only when a tile row ends on a byte.
  if (tileWidth == 0 || tileHeight == 0 || (uint64_t{tileWidth} * static_cast<uint64_t>(s.separate ? 1 : s.spp) *
                                            static_cast<uint64_t>(s.bits)) % 8 != 0)
    return Failed(state, why, "bad tile size");
  int groups = s.separate ? s.spp : 1;
  int nsp = s.separate ? 1 : s.spp;
  uint64_t tileRowBytes = PackedBytes(uint64_t{tileWidth} * static_cast<uint64_t>(nsp), s.bits);
  uint64_t tileBytes = tileRowBytes * tileHeight;
  uint64_t across = (s.width + tileWidth - 1) / tileWidth;
  uint64_t bandRowBytes = tileRowBytes * across;
  // A band holds the rows of a tile row that lie inside the image.
  uint64_t bandBytes = bandRowBytes * std::min(tileHeight, s.height);
  if (tileBytes + bandBytes * static_cast<uint64_t>(groups) > budget.bufferBytes) {
    why = "the file's tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
          " pixels need more memory than the image of " + std::to_string(s.width) + " x " +
          std::to_string(s.height) + " pixels they hold allows";
    return false;
  }
  std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
  std::vector<std::vector<uint8_t>> bands(static_cast<size_t>(groups), std::vector<uint8_t>(static_cast<size_t>(bandBytes)));
  for (uint32_t top = 0; top < s.height; top += tileHeight) {
    uint32_t rows = std::min(tileHeight, s.height - top);
    for (int g = 0; g < groups; ++g) {
      for (uint64_t t = 0; t < across; ++t) {
        uint32_t index = TIFFComputeTile(state.tif, static_cast<uint32_t>(t * tileWidth), top, 0, static_cast<uint16_t>(g));
        tmsize_t got = TIFFReadEncodedTile(state.tif, index, tile.data(), static_cast<tmsize_t>(tileBytes));
        if (got < 0 || static_cast<uint64_t>(got) < tileBytes) return Failed(state, why, "damaged image data");
        for (uint32_t r = 0; r < rows; ++r)
          std::memcpy(bands[static_cast<size_t>(g)].data() + bandRowBytes * r + tileRowBytes * t,
                      tile.data() + tileRowBytes * r, static_cast<size_t>(tileRowBytes));
      }
    }
    GrowRows(doc, static_cast<int>(top + rows));
    for (uint32_t r = 0; r < rows; ++r)
      for (int g = 0; g < groups; ++g)
        ConvertRow(s, bands[static_cast<size_t>(g)].data() + bandRowBytes * r, nsp, s.separate ? g : 0, doc,
                   static_cast<int>(top + r));
    if (!state.RowsDone(top + rows)) return false;
  }
  return true;
}

void CollectMetadata(TIFF* tif, const TiffShape& s, Document& doc) {
  Metadata& meta = doc.meta;
  uint32_t count = 0;
  void* data = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) && data)
    meta.icc.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
  if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &data) && data)
    meta.xmlPacket.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    meta.resolution.present = true;
    meta.resolution.x = x;
    meta.resolution.y = y;
    meta.resolution.unit = unit == RESUNIT_CENTIMETER ? ResolutionUnit::centimetre
                           : unit == RESUNIT_INCH     ? ResolutionUnit::inch
                                                      : ResolutionUnit::none;
  }
  uint16_t orientation = 0;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    meta.orientation = orientation;
  for (int i = 0; i < kTiffTextTagCount; ++i) {
    const char* text = nullptr;
    if (TIFFGetField(tif, kTiffTextTags[i].tag, &text) && text) {
      TextEntry entry;
      entry.key = kTiffTextTags[i].key;
      entry.value = text;
      meta.texts.push_back(std::move(entry));
    }
  }
  uint16_t inkSet = 0;
  if (TIFFGetField(tif, TIFFTAG_INKSET, &inkSet)) meta.inkSet = inkSet;
  const char* names = nullptr;
  uint16_t inks = 0;
  if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) && names && TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &inks)) {
    // libtiff counts the NUL-terminated names it holds as the number of inks.
    const char* p = names;
    for (int i = 0; i < inks && i < s.spp; ++i) {
      size_t length = std::strlen(p);
      meta.inkNames.append(p, length + 1);
      p += length + 1;
    }
  }
}

// The page's shape and file conventions from its directory, checked against
// the memory limit and the caller's check; no samples.
bool DescribePage(TIFF* tif, TiffShape& s, Document& doc, const ReadOptions& options, std::string& why) {
  if (!DescribeTiff(tif, s, why)) return false;
  if (!DescribeDocument(doc, static_cast<int>(s.width), static_cast<int>(s.height), s.depth, s.mode,
                        s.colourPlanes, s.extraPlanes, options, why))
    return false;
  for (int i = 0; i < s.extraPlanes && i < static_cast<int>(s.extraValues.size()); ++i) {
    int value = s.extraValues[static_cast<size_t>(i)];
    doc.extraKinds[static_cast<size_t>(i)] = value == EXTRASAMPLE_ASSOCALPHA   ? ExtraKind::associatedAlpha
                                             : value == EXTRASAMPLE_UNASSALPHA ? ExtraKind::unassociatedAlpha
                                                                               : ExtraKind::unspecified;
  }
  FileConventions& file = doc.file;
  file.format = FileFormat::tiff;
  file.bitsPerSample = s.bits;
  file.floatSamples = s.depth == 32;
  file.photometric = s.photometric;
  file.minIsWhite = s.photometric == PHOTOMETRIC_MINISWHITE;
  file.separatePlanes = s.separate;
  file.tiled = TIFFIsTiled(tif) != 0;
  file.extraSampleValues = s.extraValues;
  uint16_t v16 = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &v16);
  file.compression = v16;
  if (TIFFGetField(tif, TIFFTAG_PREDICTOR, &v16)) file.predictor = v16;
  return true;
}

bool DecodeTiff(TiffReadState& state, Document& doc, const ReadOptions& options, std::string& why) {
  TiffShape s;
  if (!DescribePage(state.tif, s, doc, options, why) || !ReserveSamples(doc, why)) return false;
  const FileConventions& file = doc.file;
  const DecodeBudget budget = BudgetFor(doc, MemoryLimit(options.maxBytes));
  PageFaulter faulter(doc, FaultWindow(options));
  state.faulter = &faulter;
  bool ok;
  if (file.tiled) ok = ReadTiles(state, s, doc, budget, why);
  else if (s.separate && s.spp > 1) ok = ReadSeparateStrips(state, s, doc, budget, why);
  else ok = ReadContiguousStrips(state, s, doc, why);
  state.faulter = nullptr;
  if (!ok) return false;
  CollectMetadata(state.tif, s, doc);
  return MetadataWithinBudget(doc.meta, budget, why);
}

}  // namespace

struct TiffPageReader {
  TiffReadState state;
  tdir_t pages = 0;
};

void TiffPageReaderDeleter::operator()(TiffPageReader* reader) const { delete reader; }

TiffPageReaderPtr OpenTiffPages(Source& source, const ReadOptions& options, std::vector<Document>& shapes,
                                std::string& why, int* failedPage) {
  *failedPage = -1;
  TiffPageReaderPtr reader(new TiffPageReader);
  TiffReadState& state = reader->state;
  state.source = &source;
  if (!state.PrepareOptions()) {
    why = "out of memory";
    return nullptr;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(state.options, static_cast<tmsize_t>(MemoryLimit(options.maxBytes)));
  state.tif = TIFFClientOpenExt("TIFF", "rm", &source, OnRead, OnWrite, OnSeek, OnClose, OnSize, OnMap,
                                OnUnmap, state.options);
  if (!state.tif) {
    Failed(state, why, "not a valid TIFF file");
    return nullptr;
  }
  reader->pages = TIFFNumberOfDirectories(state.tif);
  if (reader->pages == 0) {
    Failed(state, why, "no image in the file");
    return nullptr;
  }
  shapes.assign(reader->pages, Document());
  for (tdir_t i = 0; i < reader->pages; ++i) {
    TiffShape s;
    if (!TIFFSetDirectory(state.tif, i)) {
      Failed(state, why, "damaged page directory");
    } else if (DescribePage(state.tif, s, shapes[i], options, why)) {
      continue;
    }
    *failedPage = int(i);
    return nullptr;
  }
  return reader;
}

bool ReadTiffPage(TiffPageReader& reader, int index, Document& doc, const ReadOptions& options, std::string& why) {
  TiffReadState& state = reader.state;
  state.progress = &options.progress;
  state.cancelled = false;
  state.rowsBefore = 0;
  state.rowsInAll = 0;
  if (!TIFFSetDirectory(state.tif, tdir_t(index))) return Failed(state, why, "damaged page directory");
  uint32_t height = 0;
  if (TIFFGetField(state.tif, TIFFTAG_IMAGELENGTH, &height)) state.rowsInAll = height;
  const bool decoded = DecodeTiff(state, doc, options, why);
  if (!decoded && state.cancelled) why = kCodecCancelled;
  return decoded;
}

}  // namespace imageio
