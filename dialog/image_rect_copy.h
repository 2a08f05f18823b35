// Copying a rectangle of pixels from one named image into another, converting
// between the six pixel formats (bytes per pixel 1, 2, 3, 4, 6, 12: 8-bit,
// 16-bit and float grey and RGB).
#pragma once
#include "platform/types.h"

struct NamedImage;

enum { unknownPixelFormatErr = -2114 };

// Copies source rows rect->top ... rect->bottom - 1, columns rect->left ...
// rect->right - 1, into destination with the rectangle's top-left pixel at
// destination (v, h). No scaling; pixels outside the source read as zero and
// pixels outside the destination are dropped. Returns 0, or -2114 (nothing
// written) when the formats differ or the rectangle is empty and one of them
// is not one of the six; -108 when the row buffer cannot be had.
SInt32 CopyImageRect(NamedImage* source, NamedImage* destination, const Rect* rect, Point position);
