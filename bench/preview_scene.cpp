/*
 * Builds the fixture on which the preview benchmarks time a recompute. Opening makes the dialog
 * first, because its item's rectangle sets the proxy's size, then the random working copy and the
 * proxy, and binds the two on screen. Each recompute starts again from the working copy, which is
 * never filtered itself. Closing copes with a scene that was opened only in part.
 */
#include "preview_scene.h"

#include <cstring>
#include <random>
#include <vector>

#include "dialog/image_rect_copy.h"
#include "dialog/preview_layout.h"
#include "dialog/proxy_binding.h"
#include "filter/dog_filter.h"
#include "platform/dialog_control.h"
#include "platform/resources.h"

namespace {

const int kDocumentWidth = 2000, kDocumentHeight = 1500;
// The dialog is laid out as on a screen of this size.
const SInt16 kScreenWidth = 1920, kScreenHeight = 1080;
const float kW1 = 1.0f, kW2 = 4.0f, kGain = 100.0f;

NamedImage* MakeWorkingCopy(int bytesPerPixel) {
  NamedImage* image = nullptr;
  if (MakeNamedImage((ConstStr255Param) "\014BenchWorking", 0, kDocumentWidth, kDocumentHeight,
                     (SInt16)bytesPerPixel, &image) != noErr)
    return nullptr;
  // The fixed seed gives the same pixels in each run, so timings compare.
  std::mt19937 random(11);
  std::vector<uint8_t> row((size_t)kDocumentWidth * bytesPerPixel);
  for (int y = 0; y < kDocumentHeight; y++) {
    if (bytesPerPixel == 6) {
      for (size_t i = 0; i < row.size(); i += 2) {
        // 16-bit samples run from 0 to 32768 inclusive, hence the modulus 32769.
        uint16_t v = (uint16_t)(random() % 32769);
        std::memcpy(&row[i], &v, 2);
      }
    } else {
      for (auto& b : row) b = (uint8_t)random();
    }
    PutLine(image, 0, y, (SInt32)row.size(), row.data());
  }
  return image;
}

}  // namespace

bool OpenPreviewScene(int bytesPerPixel, SInt16 proxySide, SInt32 zoom, PreviewScene* scene) {
  *scene = PreviewScene{};
  // Set before the first possible failure, so that closing knows there is no file to close.
  scene->resourceFile = kResFileNotOpened;
  scene->zoom = zoom;
  PlatformSetDialogBackend(kPlatformDialogScripted);
  scene->resourceFile = PlatformOpenResFile(DOG_MODULE_RSRC);
  if (scene->resourceFile == kResFileNotOpened) return false;
  // A Rect lists top, left, bottom, right, so height precedes width.
  const Rect screen = {0, 0, kScreenHeight, kScreenWidth};
  PlatformSetHeadlessScreenBounds(&screen);
  // The template must be fitted before the dialog is created from it.
  FitPreviewTemplateToScreen(9998);
  scene->dialog = GetNewDialog(9998, nullptr, (WindowRef)-1);
  if (!scene->dialog) return false;
  DialogItemType kind;
  Handle h;
  Rect area;
  GetDialogItem(scene->dialog, 3, &kind, &h, &area);
  if (proxySide > 0) {
    SetRect(&area, area.left, area.top, (SInt16)(area.left + proxySide), (SInt16)(area.top + proxySide));
    SetDialogItem(scene->dialog, 3, kind, h, &area);
  }
  const SInt16 aw = (SInt16)(area.right - area.left), ah = (SInt16)(area.bottom - area.top);
  scene->working = MakeWorkingCopy(bytesPerPixel);
  if (!scene->working) return false;
  if (MakeNamedImage((ConstStr255Param) "\012BenchProxy", 0, aw, ah, 3, &scene->proxy) != noErr) return false;
  BindFrefToDITLitem(scene->dialog, 3, scene->proxy, &scene->zoom, nullptr);
  // With a 400 x 400 area this gives columns 800 to 1200 and rows 550 to 950.
  SetRect(&scene->piece, (kDocumentWidth - aw) / 2, (kDocumentHeight - ah) / 2, (kDocumentWidth + aw) / 2,
          (kDocumentHeight + ah) / 2);
  return true;
}

bool RecomputePreview(PreviewScene* scene) {
  // DOG8 overwrites the proxy, so without a fresh copy it would filter its own previous result.
  CopyImageRect(scene->working, scene->proxy, &scene->piece, Point{0, 0});
  if (DOG8(scene->proxy, nullptr, kW1, kW2, kGain, 0) != noErr) return false;
  RedrawProxy(scene->dialog, 3);
  _ProxyDraw(scene->dialog, 3);
  return true;
}

void ClosePreviewScene(PreviewScene* scene) {
  if (scene->proxy) {
    // Bindings refer to the proxy and the dialog, so they go before both.
    DisposeAllDITLBindings();
    TossImage(scene->proxy);
  }
  if (scene->working) TossImage(scene->working);
  if (scene->dialog) DisposeDialog(scene->dialog);
  if (scene->resourceFile != kResFileNotOpened) CloseResFile(scene->resourceFile);
  *scene = PreviewScene{};
  scene->resourceFile = kResFileNotOpened;
}
