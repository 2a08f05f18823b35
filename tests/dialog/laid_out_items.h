// The preview dialog's item rectangles as the module lays them out on a
// screen of the given size (the real-window tests' Xvfb is 1280 x 1024),
// read through the platform's own dialog model without a display.
#pragma once
#include <vector>

#include "dialog/preview_layout.h"
#include "platform/dialog_control.h"
#include "platform/dialogs.h"
#include "platform/resources.h"

namespace previewtest {

// Item n at n - 1; empty when the module's resources cannot be read.
inline std::vector<Rect> LaidOutItems(const char* modulePath, SInt16 screenWidth, SInt16 screenHeight) {
  std::vector<Rect> items;
  PlatformSetDialogBackend(kPlatformDialogScripted);
  const Rect screen = {0, 0, screenHeight, screenWidth};
  PlatformSetHeadlessScreenBounds(&screen);
  const SInt16 file = PlatformOpenResFile(modulePath);
  if (file == kResFileNotOpened) return items;
  FitPreviewTemplateToScreen(9998);
  if (DialogRef dialog = GetNewDialog(9998, nullptr, reinterpret_cast<WindowRef>(-1))) {
    for (DialogItemIndex n = 1; n <= CountDITL(dialog); ++n) {
      DialogItemType kind;
      Handle h;
      Rect r;
      GetDialogItem(dialog, n, &kind, &h, &r);
      items.push_back(r);
    }
    DisposeDialog(dialog);
  }
  CloseResFile(file);
  return items;
}

}  // namespace previewtest
