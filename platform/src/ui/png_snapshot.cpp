// A window's backing buffer as a PNG file, through libpng.
#include <png.h>

#include <cstdio>
#include <vector>

#include "src/ui/script_backend.h"

namespace ui {

// Turns the window's 4-byte pixels into 3-byte RGB rows and streams them through libpng from one
// reused row buffer, returning true only if both the encoding and the closing of the file succeed.
bool WritePng(WindowRef window, const std::string& path) {
  const BitMap& bits = window->port.bits;
  SInt32 width = bits.bounds.right - bits.bounds.left, height = bits.bounds.bottom - bits.bounds.top;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t(width) * 3);
  bool ok = false;
  // A libpng error jumps back here with a nonzero value, so the body is skipped, ok is still false
  // and the cleanup below runs.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (SInt32 y = 0; y < height; ++y) {
      const UInt8* p = reinterpret_cast<const UInt8*>(bits.baseAddr) + SInt64(y) * bits.rowBytes;
      for (SInt32 x = 0; x < width; ++x) {
        row[size_t(x) * 3 + 0] = p[x * 4 + 1];
        row[size_t(x) * 3 + 1] = p[x * 4 + 2];
        row[size_t(x) * 3 + 2] = p[x * 4 + 3];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after a failed encoding.
  return std::fclose(file) == 0 && ok;
}

}  // namespace ui
