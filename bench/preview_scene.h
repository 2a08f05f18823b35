// A preview dialog ready for recomputes, as both benchmarks measure it: the
// scripted dialog from the module's resources laid out as on a 1920 x 1080
// screen (the preview area at its largest there), a random working copy of
// a 2000 x 1500 document, and an 8-bit proxy bound to the preview item,
// centred on the document.
#pragma once
#include "imagestore/named_image.h"
#include "platform/dialogs.h"

struct PreviewScene {
  SInt16 resourceFile;
  DialogRef dialog;
  NamedImage* working;
  NamedImage* proxy;
  SInt32 zoom;  // the binding keeps a pointer to it
  Rect piece;   // the part of the working copy that the proxy shows
};

// bytesPerPixel of the working copy; proxySide 0 keeps the preview item's
// size, otherwise the item is enlarged to a square of that side. False when
// something could not be made; ClosePreviewScene is due either way.
bool OpenPreviewScene(int bytesPerPixel, SInt16 proxySide, SInt32 zoom, PreviewScene* scene);

// One recompute and redraw after a change: the visible piece copied into the
// proxy, DOG8 over it without progress, its conversion into the item's
// buffer and the buffer's copy onto the window. False when the filter fails.
bool RecomputePreview(PreviewScene* scene);

void ClosePreviewScene(PreviewScene* scene);
