/*
 * Makes TIFF, PNG and JPEG files directly through libtiff, libpng and libjpeg, and reads them back
 * without the host's own reader or writer. A Raw array carries the samples both ways, one uint32_t
 * each, row by row with a pixel's samples together, whatever the layout in the file. PackRow turns
 * a row of it into file bytes, and UnpackSample takes TIFF samples and most PNG ones apart again.
 * A recipe supplies the tags and metadata, for which the ICC and Exif builders at the end can
 * provide the bytes. Library errors in the PNG and JPEG functions jump back to a setjmp in the
 * calling function, which then cleans up and returns false.
 */
#include "tests/host/imageio/fixtures.h"

#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace fixtures {

// Reinterprets the bits and does not convert the number: 0x3F800000 gives 1.0f. Copying with
// memcpy avoids the undefined behaviour of reading through a cast pointer.
float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Inverse of AsFloat. Comparing these bits tests floats for exact equality, even where == would
// treat two patterns alike, as with 0 and -0.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// The same arguments give the same samples on a given standard library. Float samples are stored
// as their bit patterns, so v holds uint32_t in either case.
Raw MakeRaw(int width, int height, int spp, int bits, bool isFloat, uint32_t seed) {
  Raw raw;
  raw.width = width;
  raw.height = height;
  raw.spp = spp;
  raw.bits = bits;
  raw.isFloat = isFloat;
  std::mt19937 random(seed);
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(spp);
  raw.v.resize(count);
  // Shifting a 32-bit one by 32 is undefined, so full-width samples need their own case. For 8
  // bits this is 255.
  uint32_t top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  for (size_t i = 0; i < count; ++i) {
    if (isFloat) {
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      // Drawn even when a line below replaces it, so the planted values do not shift the random
      // sequence of later samples. Where several conditions hold the last wins: sample 309 matches
      // the first two and ends as -0.25.
      float f = unit(random);
      if (i % 17 == 3) f = 1.5f;   // above the host's range
      if (i % 19 == 5) f = -0.25f;  // below it
      if (i % 23 == 7) f = 1.0f;
      if (i % 29 == 11) f = 0.0f;
      raw.v[i] = FloatBits(f);
    } else {
      uint32_t value = static_cast<uint32_t>(random()) & top;
      // Plants both ends of the range throughout the image, where rounding and inversion mistakes
      // show up, whatever the seed.
      if (i % 13 == 0) value = 0;
      if (i % 13 == 1) value = top;
      raw.v[i] = value;
    }
  }
  return raw;
}

namespace {

// Packs samples [first, first + nsp) of pixels x0 .. x0 + pixels of row y,
// MSB first; pixels past the image's width are zero.
void PackRow(const Raw& raw, int y, int first, int nsp, int pixels, std::vector<uint8_t>& out, int x0 = 0) {
  // Rounds up to whole bytes, so each row starts on a byte boundary: 37 one-bit pixels take 5
  // bytes, the last padded with zero bits.
  size_t bytes = (static_cast<size_t>(pixels) * static_cast<size_t>(nsp) * static_cast<size_t>(raw.bits) + 7) / 8;
  out.assign(bytes, 0);
  size_t k = 0;
  for (int x = x0; x < x0 + pixels; ++x) {
    for (int s = 0; s < nsp; ++s, ++k) {
      uint32_t v = x < raw.width ? raw.at(x, y, first + s) : 0;
      switch (raw.bits) {
        case 8: out[k] = static_cast<uint8_t>(v); break;
        case 16: {
          // Goes out in the machine's byte order. libtiff swaps it when the file's order differs;
          // MakePng swaps it itself.
          uint16_t w = static_cast<uint16_t>(v);
          std::memcpy(&out[2 * k], &w, 2);
          break;
        }
        case 32: std::memcpy(&out[4 * k], &v, 4); break;
        default: {
          // Assumes 1, 2 or 4 bits, so that no sample crosses a byte. The second 4-bit sample
          // starts at bit 4 and needs no shift, while the first is shifted up by 4. Samples are
          // ORed in, which relies on the zeroed buffer and on v fitting its bits.
          size_t bit = k * static_cast<size_t>(raw.bits);
          out[bit >> 3] |= static_cast<uint8_t>(v << (8 - raw.bits - static_cast<int>(bit & 7)));
        }
      }
    }
  }
}

// Counterpart of PackRow for one sample, with k counted from the start of the row. Wider samples
// are read in machine order, which suits rows that libtiff has already swapped.
uint32_t UnpackSample(const uint8_t* data, size_t k, int bits) {
  switch (bits) {
    case 8: return data[k];
    case 16: {
      uint16_t w;
      std::memcpy(&w, data + 2 * k, 2);
      return w;
    }
    case 32: {
      uint32_t v;
      std::memcpy(&v, data + 4 * k, 4);
      return v;
    }
    default: {
      size_t bit = k * static_cast<size_t>(bits);
      return (data[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & ((1u << bits) - 1);
    }
  }
}

// Serves both errors and warnings. A nonzero return tells libtiff the message is dealt with, so
// its global handler is not called as well.
int QuietTiffError(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The handlers belong to this one handle, so libtiff's global ones stay as the rest of the program
// set them. The options can be freed once the file is open. Returns null if opening fails.
TIFF* OpenTiff(const std::string& path, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffError, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), mode, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

}  // namespace

bool MakeTiff(const std::string& path, const Raw& raw, const TiffRecipe& recipe) {
  // In libtiff modes "b" means big-endian, not binary, and "l" little-endian. Samples are always
  // handed over in machine order.
  TIFF* tif = OpenTiff(path, recipe.bigEndian ? "wb" : "wl");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raw.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raw.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(raw.spp));
  // The override changes only the tag; the samples are still packed at raw.bits. Together with
  // sampleFormat it lets a test make a file whose tags disagree with its data.
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(recipe.bitsTag ? recipe.bitsTag : raw.bits));
  int format = recipe.sampleFormat ? recipe.sampleFormat : raw.isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(format));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(recipe.jpegYCbCr ? PHOTOMETRIC_YCBCR : recipe.photometric));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, recipe.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(recipe.jpegYCbCr ? COMPRESSION_JPEG : recipe.compression));
  if (recipe.jpegYCbCr) {
    // These tags exist only once the JPEG codec is chosen, so they must follow the compression
    // tag. With the RGB colour mode libtiff takes RGB rows and converts them to YCbCr itself.
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 95);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // Also a codec tag, known to libtiff only after a compression that supports it has been set.
  if (recipe.predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, static_cast<uint16_t>(recipe.predictor));
  // libtiff rejects more extra samples than samples per pixel, so that tag has to be set earlier.
  if (!recipe.extraSamples.empty())
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(recipe.extraSamples.size()), recipe.extraSamples.data());
  if (recipe.inkSet) TIFFSetField(tif, TIFFTAG_INKSET, static_cast<uint16_t>(recipe.inkSet));
  // libtiff takes the names as one buffer, each ended by a zero byte, and the count is its length
  // in bytes, not the number of inks.
  if (!recipe.inkNames.empty())
    TIFFSetField(tif, TIFFTAG_INKNAMES, static_cast<uint16_t>(recipe.inkNames.size()), recipe.inkNames.data());
  if (!recipe.colourMap.empty()) {
    // The map holds all reds, then all greens, then all blues. libtiff reads 2^bits entries from
    // each pointer, so an 8-bit image needs 768 values.
    size_t n = recipe.colourMap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, recipe.colourMap.data(), recipe.colourMap.data() + n, recipe.colourMap.data() + 2 * n);
  }
  if (recipe.xResolution > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, recipe.xResolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, recipe.yResolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<uint16_t>(recipe.resolutionUnit));
  }
  if (recipe.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(recipe.orientation));
  if (!recipe.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(recipe.icc.size()), recipe.icc.data());
  if (!recipe.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, recipe.description.c_str());

  // Separate planes are written one after another with one sample each; otherwise a single group
  // holds whole pixels. Three samples give 3 groups of 1, or 1 group of 3.
  int groups = recipe.separate ? raw.spp : 1;
  int nsp = recipe.separate ? 1 : raw.spp;
  std::vector<uint8_t> row, block;
  bool ok = true;
  if (recipe.tile) {
    // libtiff accepts only multiples of 16 for tile sizes when writing.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(recipe.tile));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(recipe.tile));
    for (int g = 0; g < groups && ok; ++g)
      for (int ty = 0; ty < raw.height && ok; ty += recipe.tile)
        for (int tx = 0; tx < raw.width && ok; tx += recipe.tile) {
          block.clear();
          for (int r = 0; r < recipe.tile; ++r) {
            // A tile is stored at full size even over the image's edge. Rows below the image
            // repeat the last one, while PackRow fills columns beyond the right edge with zeros.
            // With 21 rows and tiles of 16, the lower tile holds rows 16 to 20 and then row 20
            // eleven more times.
            int y = ty + r < raw.height ? ty + r : raw.height - 1;
            PackRow(raw, y, recipe.separate ? g : 0, nsp, recipe.tile, row, tx);
            block.insert(block.end(), row.begin(), row.end());
          }
          // The plane number matters only for separate planes, where each plane has its own run of
          // tiles.
          uint32_t index = TIFFComputeTile(tif, static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, static_cast<uint16_t>(g));
          ok = TIFFWriteEncodedTile(tif, index, block.data(), static_cast<tmsize_t>(block.size())) >= 0;
        }
  } else {
    // Five rows make even a small image span several strips, often with a short last one. JPEG
    // with halved chroma works in blocks of 16 rows, so its strips must be a multiple of that.
    int rps = recipe.rowsPerStrip ? recipe.rowsPerStrip : (recipe.jpegYCbCr ? 16 : 5);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rps));
    // Rounds up: 21 rows at 5 a strip make 5 strips, the last with one row.
    uint32_t strips = static_cast<uint32_t>((raw.height + rps - 1) / rps);
    for (int g = 0; g < groups && ok; ++g)
      for (uint32_t strip = 0; strip < strips && ok; ++strip) {
        block.clear();
        for (int y = static_cast<int>(strip) * rps; y < raw.height && y < static_cast<int>(strip + 1) * rps; ++y) {
          PackRow(raw, y, recipe.separate ? g : 0, nsp, raw.width, row);
          block.insert(block.end(), row.begin(), row.end());
        }
        // Strips are numbered plane after plane, so with 5 strips a plane, plane 2 begins at strip
        // 10.
        ok = TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(g) * strips + strip, block.data(),
                                   static_cast<tmsize_t>(block.size())) >= 0;
      }
  }
  // Written explicitly because TIFFClose returns nothing and could not report a failure. The
  // handle is closed on either outcome.
  if (ok) ok = TIFFWriteDirectory(tif) != 0;
  TIFFClose(tif);
  return ok;
}

// Collects the tags first and then the samples, so out may be partly filled when this returns
// false.
bool ReadRawTiff(const std::string& path, RawTiff& out) {
  TIFF* tif = OpenTiff(path, "r");
  if (!tif) return false;
  uint32_t width = 0, height = 0;
  uint16_t spp = 1, bits = 1, v16 = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  // Tags read with plain TIFFGetField leave the member at its earlier value when absent, so a test
  // can tell a missing tag from a written one. The Defaulted calls supply the TIFF default
  // instead.
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &v16)) out.photometric = v16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &v16)) out.planar = v16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &v16)) out.compression = v16;
  if (TIFFGetField(tif, TIFFTAG_PREDICTOR, &v16)) out.predictor = v16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &v16)) out.sampleFormat = v16;
  uint16_t count = 0;
  uint16_t* extras = nullptr;
  // The array belongs to libtiff and goes away with the handle, so it is copied here, as are the
  // profile and the description below.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extras)) out.extraSamples.assign(extras, extras + count);
  if (TIFFGetField(tif, TIFFTAG_INKSET, &v16)) out.inkSet = v16;
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &out.xResolution);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &out.yResolution);
  if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &v16)) out.resolutionUnit = v16;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &v16)) out.orientation = v16;
  uint32_t iccLength = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc))
    out.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLength);
  const char* text = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text) out.description = text;

  Raw& raw = out.raw;
  raw.width = static_cast<int>(width);
  raw.height = static_cast<int>(height);
  raw.spp = spp;
  raw.bits = bits;
  raw.isFloat = out.sampleFormat == SAMPLEFORMAT_IEEEFP;
  // Sized up front because separate planes fill every spp-th slot in turn, not front to back.
  raw.v.assign(static_cast<size_t>(width) * height * spp, 0);
  bool separate = out.planar == PLANARCONFIG_SEPARATE;
  int groups = separate ? spp : 1;
  int nsp = separate ? 1 : spp;
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
  // libtiff cannot read tiled files by scanline, so these return false with their tags filled in
  // and their samples zero.
  bool ok = !TIFFIsTiled(tif);
  for (int g = 0; g < groups && ok; ++g)
    for (uint32_t y = 0; y < height && ok; ++y) {
      // Rows are taken in order within each plane, as compressed strips can only be decoded
      // forwards.
      ok = TIFFReadScanline(tif, line.data(), y, static_cast<uint16_t>(g)) >= 0;
      // Puts samples back pixel by pixel. With width 4 and three separate planes, plane 2 of pixel
      // 1 in the first row goes to slot (0 * 4 + 1) * 3 + 2 = 5.
      for (uint32_t x = 0; x < width && ok; ++x)
        for (int s = 0; s < nsp; ++s)
          raw.v[(static_cast<size_t>(y) * width + x) * spp + static_cast<size_t>((separate ? g : 0) + s)] =
              UnpackSample(line.data(), static_cast<size_t>(x) * nsp + static_cast<size_t>(s), bits);
    }
  TIFFClose(tif);
  return ok;
}

namespace {

// libpng requires that an error handler does not return, so this jumps to the setjmp of the
// function that made the call.
void PngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

}  // namespace

bool MakePng(const std::string& path, const Raw& raw, const PngRecipe& recipe) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngQuiet);
  png_infop info = png_create_info_struct(png);
  // Declared ahead of setjmp, since a longjmp would skip the destructors of objects created after
  // it.
  std::vector<uint8_t> row;
  std::vector<png_text> texts;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raw.width), static_cast<png_uint_32>(raw.height), raw.bits,
                 recipe.colourType, recipe.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!recipe.palette.empty()) {
      std::vector<png_color> colours(recipe.palette.size() / 3);
      for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {recipe.palette[3 * i], recipe.palette[3 * i + 1], recipe.palette[3 * i + 2]};
      png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    // Entries beyond the end of this list are opaque, so it may be shorter than the palette.
    if (!recipe.paletteAlpha.empty())
      png_set_tRNS(png, info, recipe.paletteAlpha.data(), static_cast<int>(recipe.paletteAlpha.size()), nullptr);
    if (recipe.transparentColour) {
      png_color_16 colour{};
      // The first value fills both grey and red, because libpng uses gray for greyscale images and
      // the three colours for RGB ones.
      colour.gray = recipe.transparent[0];
      colour.red = recipe.transparent[0];
      colour.green = recipe.transparent[1];
      colour.blue = recipe.transparent[2];
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (!recipe.icc.empty())
      png_set_iCCP(png, info, "test", 0, recipe.icc.data(), static_cast<png_uint_32>(recipe.icc.size()));
    if (recipe.ppmX) png_set_pHYs(png, info, recipe.ppmX, recipe.ppmY, PNG_RESOLUTION_METER);
    if (!recipe.exif.empty())
      png_set_eXIf_1(png, info, static_cast<png_uint_32>(recipe.exif.size()), const_cast<png_bytep>(recipe.exif.data()));
    for (const auto& [key, value] : recipe.texts) {
      png_text t{};
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      // The const_cast only satisfies libpng's struct; png_set_text copies the strings.
      t.key = const_cast<char*>(key.c_str());
      t.text = const_cast<char*>(value.c_str());
      t.text_length = value.size();
      texts.push_back(t);
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    // Writes the chunks that precede the pixels, so the metadata has to be set by now.
    png_write_info(png, info);
    int passes = png_set_interlace_handling(png);
    // Adam7 takes seven passes, otherwise there is one. Every pass gets all rows in full, and
    // libpng picks out the pixels that belong to it.
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < raw.height; ++y) {
        PackRow(raw, y, 0, raw.spp, raw.width, row);
        if (raw.bits == 16)  // PNG is big-endian
          for (size_t i = 0; i + 1 < row.size(); i += 2) std::swap(row[i], row[i + 1]);
        png_write_row(png, row.data());
      }
    png_write_end(png, info);
    // Set after the last libpng call of the block, so a jump out of any of them leaves it false.
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  fclose(file);
  return ok;
}

bool ReadRawPng(const std::string& path, RawPng& out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngQuiet);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> image;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width, height;
    int bits, type, interlace;
    png_get_IHDR(png, info, &width, &height, &bits, &type, &interlace, nullptr, nullptr);
    out.colourType = type;
    out.interlace = interlace != PNG_INTERLACE_NONE;
    // Must come before png_read_update_info, which settles the row size. png_read_image then runs
    // the passes itself. No expansion is requested, so palette indices and packed grey samples
    // arrive as stored.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    image.resize(rowBytes * height);
    // The pointers lead into image, which must not be resized from here on.
    for (png_uint_32 y = 0; y < height; ++y) rows.push_back(image.data() + rowBytes * y);
    png_read_image(png, rows.data());
    // Also reads the chunks that follow the pixels, so text or Exif placed there is found below.
    png_read_end(png, info);
    Raw& raw = out.raw;
    raw.width = static_cast<int>(width);
    raw.height = static_cast<int>(height);
    raw.spp = png_get_channels(png, info);
    raw.bits = bits;
    raw.v.resize(static_cast<size_t>(width) * height * raw.spp);
    for (png_uint_32 y = 0; y < height; ++y)
      for (size_t k = 0; k < static_cast<size_t>(width) * raw.spp; ++k) {
        // PNG stores the high byte first, and putting the value together by hand works on any
        // machine: bytes 0x12 0x34 give 0x1234.
        uint32_t v = bits == 16 ? (uint32_t{rows[y][2 * k]} << 8 | rows[y][2 * k + 1]) : UnpackSample(rows[y], k, bits);
        raw.v[static_cast<size_t>(y) * width * raw.spp + k] = v;
      }
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 length;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) out.icc.assign(profile, profile + length);
    png_get_pHYs(png, info, &out.ppmX, &out.ppmY, &out.ppmUnit);
    png_bytep exif;
    png_uint_32 exifLength;
    if (png_get_eXIf_1(png, info, &exifLength, &exif)) out.exif.assign(exif, exif + exifLength);
    png_textp texts;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) out.texts.emplace_back(texts[i].key, texts[i].text ? texts[i].text : "");
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return ok;
}

namespace {

// The manager has to stay the first member, because JpegErrorJump turns libjpeg's pointer to it
// back into a pointer to the whole struct.
struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg's default error_exit would end the process; this returns control to the setjmp in the
// caller.
void JpegErrorJump(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

// Removes every APP14 segment of a JPEG stream.
std::vector<uint8_t> WithoutApp14(const std::vector<uint8_t>& in) {
  // The first two bytes are the start marker, which has no length field, so the walk over segments
  // begins after them.
  std::vector<uint8_t> out(in.begin(), in.begin() + 2);
  size_t i = 2;
  // Stops at the start of scan (0xDA), because the coded data after it is not made of segments
  // with lengths. All of that is copied unchanged.
  while (i + 4 <= in.size() && in[i] == 0xFF && in[i + 1] != 0xDA) {
    // The length counts its own two bytes but not the marker's two. A segment of length 14
    // therefore takes 16 bytes.
    size_t length = static_cast<size_t>(in[i + 2]) << 8 | in[i + 3];
    if (in[i + 1] != 0xEE) out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + 2 + length));
    i += 2 + length;
  }
  out.insert(out.end(), in.begin() + static_cast<long>(i), in.end());
  return out;
}

}  // namespace

bool MakeJpeg(const std::string& path, const Raw& raw, const JpegRecipe& recipe) {
  // Zeroed so that jpeg_destroy_compress has nothing to free if creation itself fails.
  jpeg_compress_struct info{};
  JpegErrors errors;
  // The error handlers must be in place before jpeg_create_compress, which already reports through
  // them.
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegErrorJump;
  errors.manager.emit_message = JpegQuiet;
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row;
  bool ok = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = static_cast<JDIMENSION>(raw.width);
    info.image_height = static_cast<JDIMENSION>(raw.height);
    info.input_components = raw.spp;
    info.in_color_space = static_cast<J_COLOR_SPACE>(recipe.colourSpace);
    // Chooses the file's colour space from in_color_space, so that must be set first, and it
    // resets the other settings, so quality, sampling and density must follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, recipe.quality, TRUE);
    // The defaults halve the chroma of YCbCr files by giving the first component factors of 2.
    // Setting them to 1 stores every component at full size.
    if (recipe.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (recipe.densityUnit || recipe.xDensity) {
      info.density_unit = static_cast<UINT8>(recipe.densityUnit);
      info.X_density = static_cast<UINT16>(recipe.xDensity);
      info.Y_density = static_cast<UINT16>(recipe.yDensity);
    }
    jpeg_start_compress(&info, TRUE);
    if (!recipe.exif.empty()) {
      // JPEG needs this six-byte prefix before the Exif data; recipe.exif comes without it. Extra
      // markers are allowed only between jpeg_start_compress and the first scanline.
      std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
      app1.insert(app1.end(), recipe.exif.begin(), recipe.exif.end());
      jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!recipe.icc.empty()) jpeg_write_icc_profile(&info, recipe.icc.data(), static_cast<unsigned>(recipe.icc.size()));
    if (!recipe.comment.empty())
      jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(recipe.comment.data()),
                        static_cast<unsigned>(recipe.comment.size()));
    while (info.next_scanline < info.image_height) {
      // libjpeg reads one byte per sample here, so raw.bits must be 8.
      PackRow(raw, static_cast<int>(info.next_scanline), 0, raw.spp, raw.width, row);
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    ok = true;
  }
  jpeg_destroy_compress(&info);
  // libjpeg allocated the buffer with malloc and leaves it to the caller, so it is copied and then
  // freed.
  std::vector<uint8_t> bytes(memory, memory + size);
  free(memory);
  if (recipe.dropApp14) bytes = WithoutApp14(bytes);
  // After a failed compression no file is written.
  return ok && WriteBytes(path, bytes);
}

bool ReadRawJpeg(const std::string& path, RawJpeg& out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info{};
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegErrorJump;
  errors.manager.emit_message = JpegQuiet;
  std::vector<uint8_t> row;
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  bool ok = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // Has to precede jpeg_read_header, as libjpeg discards markers it was not asked to keep. APP2
    // carries the ICC profile that jpeg_read_icc_profile later joins together.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 14, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    out.colourSpace = info.jpeg_color_space;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
      if (m->marker == JPEG_APP0 + 14) out.hasApp14 = true;
      // Counts only if data follows the six-byte prefix.
      if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif", 4) == 0) out.hasExif = true;
    }
    if (jpeg_read_icc_profile(&info, &icc, &iccLength)) out.icc.assign(icc, icc + iccLength);
    if (info.saw_JFIF_marker) {
      out.densityUnit = info.density_unit;
      out.xDensity = info.X_density;
      out.yDensity = info.Y_density;
    }
    // Undoes the YCbCr or YCCK transform and leaves other colour spaces alone. CMYK values come
    // out as stored, with no inversion undone.
    info.out_color_space = info.jpeg_color_space == JCS_YCbCr ? JCS_RGB
                           : info.jpeg_color_space == JCS_YCCK ? JCS_CMYK
                                                               : info.jpeg_color_space;
    jpeg_start_decompress(&info);
    Raw& raw = out.raw;
    raw.width = static_cast<int>(info.output_width);
    raw.height = static_cast<int>(info.output_height);
    raw.spp = info.output_components;
    raw.bits = 8;
    row.resize(static_cast<size_t>(raw.width) * raw.spp);
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
      raw.v.insert(raw.v.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&info);
    ok = true;
  }
  jpeg_destroy_decompress(&info);
  // jpeg_read_icc_profile hands over malloc'd memory; if there was no profile this frees null,
  // which does nothing.
  free(icc);
  fclose(file);
  return ok;
}

std::vector<uint8_t> MinimalIcc(const char colourSpace[4]) {
  // Header, a tag table and five XYZ tags (libpng refuses profiles of fewer
  // than four tags when it reads them).
  const char* names[5] = {"wtpt", "bkpt", "rXYZ", "gXYZ", "bXYZ"};
  // 128 bytes of header and 4 for the tag count, then 12 per table entry and 20 per XYZ tag: 132 +
  // 60 + 100 = 292.
  const uint32_t tags = 5, size = 132 + 12 * tags + 20 * tags;
  std::vector<uint8_t> p(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    // ICC numbers are big-endian, so the top byte goes first.
    for (int i = 0; i < 4; ++i) p[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  auto putXyz = [&](size_t at) {  // D50, s15Fixed16
    // The format counts in 1/65536: 0xF6D6 is 63190, or about 0.9642, and 0x00010000 is exactly 1.
    put32(at, 0x0000F6D6);
    put32(at + 4, 0x00010000);
    put32(at + 8, 0x0000D32D);
  };
  put32(0, size);
  put32(8, 0x02100000);
  std::memcpy(&p[12], "mntr", 4);
  std::memcpy(&p[16], colourSpace, 4);
  // A Lab profile connects through Lab, any other through XYZ. The argument must be four
  // characters, padded with a space where needed.
  std::memcpy(&p[20], std::memcmp(colourSpace, "Lab ", 4) == 0 ? "Lab " : "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  putXyz(68);
  put32(128, tags);
  for (uint32_t i = 0; i < tags; ++i) {
    // Tag data starts right after the table, at 192, 212 and so on up to 272.
    uint32_t offset = 132 + 12 * tags + 20 * i;
    std::memcpy(&p[132 + 12 * i], names[i], 4);
    put32(136 + 12 * i, offset);
    put32(140 + 12 * i, 20);
    std::memcpy(&p[offset], "XYZ ", 4);
    // Skips the type signature and four reserved bytes that stay zero. All five tags hold the same
    // white point, so the profile is well formed but describes no real primaries.
    putXyz(offset + 8);
  }
  return p;
}

// Returns the Exif data without the prefix that JPEG needs, so it also suits a PNG recipe. The
// orientation is stored in one byte.
std::vector<uint8_t> OrientationExif(int orientation) {
  return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<uint8_t>(orientation), 0, 0,
          0, 0, 0, 0};
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file. If opening fails the stream stays in its failed state, so the result
// is false.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace fixtures
