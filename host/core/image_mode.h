// The interface's image mode of a document, and the checks a host makes
// before it hands a document to a plug-in.
#pragma once
#include "host/imageio/document.h"
#include "platform/types.h"

#include <string>

namespace hostcore {

// The interface's image mode for a mode and depth; -1 when the pair has none
// (CMYK, Lab and multichannel at 32 bits).
SInt16 ImageModeOf(imageio::Mode mode, int depth);

// Whether the document can go through the interface: a mode exists, the
// sides fit its 16-bit rectangles, the planes match the mode (multichannel:
// no extra planes), the working copy fits (WorkingCopyFits) and the sample
// vector of its depth holds every row.
// On failure *why says what is wrong.
bool DocumentFitsInterface(const imageio::Document& document, std::string* why);
// The same for a page's shape alone (its sides, mode and planes; no samples
// yet), so that every page is checked before any is decoded.
bool ShapeFitsInterface(const imageio::Document& shape, std::string* why);

// Whether the plug-in can hold the document's working images. Its image
// store addresses an image with 32-bit file positions, so the working copy
// (the colour planes, three for Lab and CMYK, which it holds as RGB) and the
// image of the extra planes must each stay below 2^31 bytes with their 6-byte
// header. Asks only the shape, so a reader can refuse before decoding. On
// failure *why gives the limit in pixels for the document's mode and depth.
bool WorkingCopyFits(const imageio::Document& shape, std::string* why);

// Has the platform fault in the block of the document's working copy from
// now on (the colour planes, three for Lab and CMYK, and the image store's
// header), so that the plug-in's import finds it ready: a host calls it as
// soon as it knows the shape, before it decodes the samples. Copies that
// the store would keep in a file, and small ones, get nothing.
void PrepareWorkingCopy(const imageio::Document& shape);

inline size_t BytesPerSample(const imageio::Document& d) { return d.bytesPerSample(); }

}  // namespace hostcore
