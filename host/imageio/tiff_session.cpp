/*
 * Hands libtiff's errors and warnings for one file to its session, whose address the handlers
 * keep, so PrepareOptions must come before the open and the session must outlive the file.
 */
#include "host/imageio/tiff_session.h"

#include <cstdarg>
#include <cstdio>

namespace imageio {
namespace {

int OnTiffError(TIFF*, void* data, const char* module, const char* format, va_list args) {
  auto* session = static_cast<TiffSession*>(data);
  // An empty message means no error is kept yet; formatted text is cut to 199 characters.
  if (session->message[0] == 0) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(session->message, sizeof session->message, "%s%s%s", module ? module : "", module ? ": " : "",
                  text);
  }
  // Nonzero tells libtiff the error is handled, so its global handler stays silent.
  return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffSession::~TiffSession() {
  if (tif) TIFFClose(tif);
  if (options) TIFFOpenOptionsFree(options);
}

bool TiffSession::PrepareOptions() {
  options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, this);
  return true;
}

}  // namespace imageio
