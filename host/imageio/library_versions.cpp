#include "host/imageio/library_versions.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>

#include <jpeglib.h>  // after cstdio: it needs FILE and size_t
#include <jerror.h>

namespace imageio {

std::string PngLibraryVersion() { return std::string("libpng ") + png_get_libpng_ver(nullptr); }

// TIFFGetVersion gives "LIBTIFF, Version 4.5.0\nCopyright ...".
std::string TiffLibraryVersion() {
  std::string text = TIFFGetVersion();
  text = text.substr(0, text.find('\n'));
  const size_t version = text.find("Version ");
  return "libtiff " + (version == std::string::npos ? text : text.substr(version + 8));
}

// The library's own message table holds its interface version; the
// libjpeg-turbo release is only known from the headers built against.
std::string JpegLibraryVersion() {
  jpeg_error_mgr errors;
  jpeg_std_error(&errors);
  std::string api = errors.jpeg_message_table[JMSG_VERSION];
  api = api.substr(0, api.find(' '));
#ifdef LIBJPEG_TURBO_VERSION
#define DOG_TEXT_OF(x) #x
#define DOG_TEXT(x) DOG_TEXT_OF(x)
  return std::string("libjpeg-turbo ") + DOG_TEXT(LIBJPEG_TURBO_VERSION) + " (libjpeg " + api + ")";
#else
  return "libjpeg " + api;
#endif
}

}  // namespace imageio
