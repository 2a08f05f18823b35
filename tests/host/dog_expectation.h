// What the filter module makes of a document, worked out with the filter's
// plain reference (tests/filter/reference_dog.*) and the colour conversions:
// transparent pixels whitened, Lab and CMYK through RGB, extra planes kept,
// everything outside the filter rectangle as it was.
#pragma once
#include "host/imageio/document.h"
#include "platform/types.h"

imageio::Document ExpectedDogResult(const imageio::Document& in, const Rect& rect, float w1, float w2, float gain);
