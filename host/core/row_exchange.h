// Moving the rectangles that a plug-in requests between the document and the
// parameter block's buffers: planes lo..hi of every pixel interleaved, rows
// packed one after the other (row bytes = width x planes x bytes per sample).
#pragma once
#include "host/core/image_mode.h"

#include <vector>

namespace hostcore {

using imageio::Document;

bool RectEmpty(const Rect& r);
// Whether inner lies within outer.
bool RectWithin(const Rect& inner, const Rect& outer);
// A non-empty rectangle inside the document's bounds.
bool RectInDocument(const Document& document, const Rect& r);
// Whether a request (rectangle and plane range) can be served: an empty
// rectangle always; otherwise inside the document with 0 <= lo <= hi < planes.
bool RequestValid(const Document& document, const Rect& r, int loPlane, int hiPlane);

// Copies the request out of the document into buffer (resized to fit) and
// sets *rowBytes. An empty rectangle leaves an empty buffer and row bytes 0.
// The request must be valid. Throws std::bad_alloc when memory is short.
void CopyRectOut(const Document& document, const Rect& r, int loPlane, int hiPlane, std::vector<uint8_t>* buffer,
                 SInt32* rowBytes);
// Stores a buffer of that layout back into the document.
void CopyRectIn(Document* document, const Rect& r, int loPlane, int hiPlane, const uint8_t* buffer,
                SInt32 rowBytes);

// The bytes of a rectangle of a width x height mask, one per pixel.
void CopyMaskOut(const std::vector<uint8_t>& mask, int width, const Rect& r, std::vector<uint8_t>* buffer,
                 SInt32* rowBytes);

}  // namespace hostcore
