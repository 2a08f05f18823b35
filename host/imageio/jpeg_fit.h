// Documents that JPEG cannot hold as they are, made to fit as users expect
// of an image writer: alpha composited over white, 16 bits rounded to 8.
#pragma once
#include <string>

#include "host/imageio/document.h"

namespace imageio {

// Converts doc in place when JPEG cannot hold it but holds its colours:
// grey and RGB with extra planes (the first composited over white when it
// is alpha, the rest dropped) and 8- or 16-bit grey, RGB and CMYK at 16
// bits. Returns what was done ("alpha composited over white, 16 bits
// rounded to 8"), or empty when nothing was (doc fits already, or JPEG
// holds its mode in no form: the writer refuses it).
//
// At the document's top T (255 or 65535), a colour sample c under alpha a
// becomes (c × a + T × (T − a) + T / 2) / T (integer division); under
// associated alpha min(T, c + T − a). A 16-bit sample s then becomes
// (s × 255 + 32767) / 65535.
std::string FitForJpeg(Document& doc);

// Whether FitForJpeg converts a document of this shape (samples need not be
// there yet), and the shape it makes of it.
bool JpegFitConverts(const Document& shape);
Document JpegFitShape(const Document& shape);

}  // namespace imageio
