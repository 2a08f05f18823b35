// An open libtiff file with its options; libtiff's messages for this file
// only are kept, the first error as one line.
#pragma once
#include <tiffio.h>

namespace imageio {

struct TiffSession {
  TIFFOpenOptions* options = nullptr;
  TIFF* tif = nullptr;
  char message[256] = {};

  TiffSession() = default;
  TiffSession(const TiffSession&) = delete;
  TiffSession& operator=(const TiffSession&) = delete;
  ~TiffSession();

  // Makes the options with this session's error and warning handlers;
  // false when libtiff has no memory for them.
  bool PrepareOptions();
};

}  // namespace imageio
