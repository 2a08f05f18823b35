// The preview dialog. Item numbers of template 9998:
//   1 OK, 2 Cancel, 3 preview area, 4 / 5 horizontal / vertical pan bar,
//   6 / 7 zoom out / in, 8 zoom text (a click resets it), 9 Preview check box,
//   10 / 11 w1 bar and text, 13 / 14 w1 up / down by 0.1,
//   15 / 16 w2 bar and text, 18 / 19 w2 up / down by 0.1,
//   20 / 21 G bar and text, 23 / 24 G up / down by 10.
// Every change refilters only the proxy, a piece of the document no larger
// than the preview area, without progress or cancel checks.
#include "dialog/preview_dialog.h"

#include <math.h>

#include "dialog/dialog_utils.h"
#include "dialog/ict_control.h"
#include "dialog/image_rect_copy.h"
#include "dialog/proxy_binding.h"
#include "imagestore/named_image.h"
#include "platform/quickdraw.h"
#include "platform/text_utils.h"

enum {
  kItemOK = 1,
  kItemCancel = 2,
  kItemPreviewArea = 3,
  kItemPanH = 4,
  kItemPanV = 5,
  kItemZoomOut = 6,
  kItemZoomIn = 7,
  kItemZoomText = 8,
  kItemPreviewBox = 9,
  kItemW1Bar = 10,
  kItemW1Text = 11,
  kItemW1Up = 13,
  kItemW1Down = 14,
  kItemW2Bar = 15,
  kItemW2Text = 16,
  kItemW2Up = 18,
  kItemW2Down = 19,
  kItemGainBar = 20,
  kItemGainText = 21,
  kItemGainUp = 23,
  kItemGainDown = 24,
};

static const float kGainStep = 10.0f;
static const float kWidthGrid = 0.1f;  // the width steps' grid, single precision

static const SInt32 kZoomFactors[] = {1, 2, 3, 4, 6, 8};
enum { kZoomCount = sizeof kZoomFactors / sizeof kZoomFactors[0] };

static const unsigned char kEmptyLabel[1] = {0};

struct PreviewState {
  DialogRef dialog;
  RunContext* context;
  const PreviewFilter* filter;
  NamedImage* workingCopy;
  NamedImage* proxy;  // null when it could not be made
  float w1, w2, G;
  SInt32 dx, dy;      // how far the proxy can pan
  SInt32 px, py;      // the proxy's top-left pixel in the document
  SInt32 pw, ph;      // the proxy's size
  SInt32 zoom;
  Boolean preview;
  Boolean hasPanH, hasPanV;
  ICTControl panH, panV, w1Control, w2Control, gainControl;
};

// Copies the visible piece of the document, filters it unless Preview is off,
// and redraws the area. A failing step leaves the area with what the proxy
// then holds.
static void RecomputeProxy(PreviewState* s) {
  if (s->proxy == nullptr) return;
  Rect piece;
  SetRect(&piece, (SInt16)s->px, (SInt16)s->py, (SInt16)(s->px + s->pw), (SInt16)(s->py + s->ph));
  CopyImageRect(s->workingCopy, s->proxy, &piece, Point{0, 0});
  if (s->preview) s->filter->filter8(s->proxy, s->context, s->w1, s->w2, s->G, 0);
  RedrawProxy(s->dialog, kItemPreviewArea);
}

static void ShowZoom(PreviewState* s) {
  Str255 factor;
  NumToString(s->zoom, factor);
  SetParamTextItem(s->dialog, kItemZoomText, factor, (ConstStr255Param) "\00300%", nullptr);
}

static SInt32 ZoomIndex(SInt32 zoom) {
  for (SInt32 i = 0; i < kZoomCount; i++)
    if (kZoomFactors[i] == zoom) return i;
  return 0;
}

// One step on the 0.1 grid: the value is truncated to the grid first, so
// 1.57 steps up to 1.6 and down to 1.4.
static float WidthStepUp(float w, float maximum) {
  const float up = (float)((SInt32)truncf(10.0f * w) + 1) * kWidthGrid;
  return up < maximum ? up : maximum;
}

static float WidthStepDown(float w) {
  const float down = (float)((SInt32)truncf(10.0f * w) - 1) * kWidthGrid;
  return down > 0.0f ? down : 0.0f;
}

static Boolean OpenPreview(PreviewState* s) {
  s->dialog = GetNewZuvDialog(kPreviewDialogID, nullptr, (WindowRef)-1);
  if (s->dialog == nullptr) return false;

  NamedImageInfo info;
  GetImageData(s->workingCopy, &info);
  Rect area;
  GetDRect(s->dialog, kItemPreviewArea, &area);
  const SInt32 aw = area.right - area.left, ah = area.bottom - area.top;
  s->dx = info.width > aw ? info.width - aw : 0;
  s->dy = info.height > ah ? info.height - ah : 0;
  s->px = s->dx / 2;
  s->py = s->dy / 2;
  s->pw = info.width < aw ? info.width : aw;
  s->ph = info.height < ah ? info.height : ah;

  s->hasPanH = s->dx > 0;
  s->hasPanV = s->dy > 0;
  // The pan bars' grids are fitted to their bars, so that the first click
  // from either end moves the view and no column is lost to a spare position.
  if (s->hasPanH) {
    CreateICTControl(s->dialog, &s->panH, kItemPanH, 0, 0, 0.0f, (float)s->dx, (float)s->px, kICTStepped,
                     (float)(s->dx / 10), 1.0f, kEmptyLabel);
    FitICTControlGridToBar(&s->panH);
  }
  if (s->hasPanV) {
    CreateICTControl(s->dialog, &s->panV, kItemPanV, 0, 0, (float)-s->dy, 0.0f, (float)-s->py, kICTStepped,
                     (float)(s->dy / 10), 1.0f, kEmptyLabel);
    FitICTControlGridToBar(&s->panV);
  }
  const PreviewFilter* f = s->filter;
  CreateICTControl(s->dialog, &s->w1Control, kItemW1Bar, 0, kItemW1Text, f->w1.minimum, f->w1.maximum, s->w1,
                   kICTFine, 0.5f, 0.25f, kEmptyLabel);
  CreateICTControl(s->dialog, &s->w2Control, kItemW2Bar, 0, kItemW2Text, f->w2.minimum, f->w2.maximum, s->w2,
                   kICTFine, 0.5f, 0.25f, kEmptyLabel);
  CreateICTControl(s->dialog, &s->gainControl, kItemGainBar, 0, kItemGainText, f->G.minimum, f->G.maximum, s->G,
                   kICTStepped, 25.0f, 10.0f, kEmptyLabel);

  if (MakeNamedImage((ConstStr255Param) "\005Proxy", 0, (SInt16)s->pw, (SInt16)s->ph, 3, &s->proxy) != noErr)
    s->proxy = nullptr;
  if (s->proxy != nullptr) BindFrefToDITLitem(s->dialog, kItemPreviewArea, s->proxy, &s->zoom, nullptr);

  OutlineButton(s->dialog, kItemOK);
  SetDGItem(s->dialog, kItemPreviewBox, 1);
  InitCursor();
  SelectDialogItemText(s->dialog, kItemGainText, 0, 32767);
  return true;
}

static void ClosePreview(PreviewState* s) {
  if (s->proxy != nullptr) TossImage(s->proxy);
  if (s->hasPanH) DisposeICTControl(&s->panH);
  if (s->hasPanV) DisposeICTControl(&s->panV);
  DisposeICTControl(&s->w1Control);
  DisposeICTControl(&s->w2Control);
  DisposeICTControl(&s->gainControl);
  DisposeAllDITLBindings();
  DisposeDialog(s->dialog);
}

// The values after one item hit, before they become the current ones.
struct PreviewValues {
  float w1, w2, G;
  SInt32 px, py;
};

// Offers the hit to every control; true when a control's value changed.
static Boolean TrackControls(PreviewState* s, SInt16 item, PreviewValues* v) {
  Boolean changed = false;
  if (s->hasPanH && TrackICTControl(&s->panH, item)) {
    v->px = (SInt32)truncf(GetICTControlValue(&s->panH));
    changed |= v->px != s->px;
  }
  if (s->hasPanV && TrackICTControl(&s->panV, item)) {
    v->py = -(SInt32)truncf(GetICTControlValue(&s->panV));
    changed |= v->py != s->py;
  }
  if (TrackICTControl(&s->w1Control, item)) {
    v->w1 = GetICTControlValue(&s->w1Control);
    changed |= v->w1 != s->w1;
  }
  if (TrackICTControl(&s->w2Control, item)) {
    v->w2 = GetICTControlValue(&s->w2Control);
    changed |= v->w2 != s->w2;
  }
  if (TrackICTControl(&s->gainControl, item)) {
    v->G = GetICTControlValue(&s->gainControl);
    changed |= v->G != s->G;
  }
  return changed;
}

// The items that are not controls; true when the hit counts as a change.
static Boolean HandleItem(PreviewState* s, SInt16 item, PreviewValues* v) {
  switch (item) {
    case kItemZoomOut: {
      const SInt32 i = ZoomIndex(s->zoom);
      s->zoom = kZoomFactors[i > 0 ? i - 1 : 0];
      ShowZoom(s);
      return true;
    }
    case kItemZoomIn: {
      const SInt32 i = ZoomIndex(s->zoom);
      s->zoom = kZoomFactors[i < kZoomCount - 1 ? i + 1 : kZoomCount - 1];
      ShowZoom(s);
      return true;
    }
    case kItemZoomText:
      s->zoom = 1;
      ShowZoom(s);
      return true;
    case kItemPreviewBox:
      s->preview = !s->preview;
      SetDGItem(s->dialog, kItemPreviewBox, s->preview ? 1 : 0);
      return true;
    case kItemW1Up:
      v->w1 = WidthStepUp(v->w1, s->filter->w1.maximum);
      SetICTControlValue(&s->w1Control, v->w1);
      return true;
    case kItemW1Down: v->w1 = WidthStepDown(v->w1); SetICTControlValue(&s->w1Control, v->w1); return true;
    case kItemW2Up:
      v->w2 = WidthStepUp(v->w2, s->filter->w2.maximum);
      SetICTControlValue(&s->w2Control, v->w2);
      return true;
    case kItemW2Down: v->w2 = WidthStepDown(v->w2); SetICTControlValue(&s->w2Control, v->w2); return true;
    case kItemGainUp:
      v->G = v->G + kGainStep < s->filter->G.maximum ? v->G + kGainStep : s->filter->G.maximum;
      SetICTControlValue(&s->gainControl, v->G);
      return true;
    case kItemGainDown:
      v->G = v->G - kGainStep > 0.0f ? v->G - kGainStep : 0.0f;
      SetICTControlValue(&s->gainControl, v->G);
      return true;
    default:
      return false;
  }
}

SInt16 Preview(RunContext* context, SInt16 dialogID, NamedImage* workingCopy, float* w1, float* w2, float* G,
               const PreviewFilter* filter) {
  (void)dialogID;  // the preview is always template 9998
  PreviewState s = {};
  s.context = context;
  s.filter = filter;
  s.workingCopy = workingCopy;
  s.w1 = *w1;
  s.w2 = *w2;
  s.G = *G;
  s.zoom = 1;
  s.preview = true;
  if (!OpenPreview(&s)) return kItemCancel;

  RecomputeProxy(&s);
  SInt16 item = 0;
  for (;;) {
    ZuvModalDialog(context, s.dialog, nullptr, &item);
    PreviewValues v = {s.w1, s.w2, s.G, s.px, s.py};
    Boolean changed = TrackControls(&s, item, &v);
    if (item == kItemOK) {
      *w1 = v.w1;
      *w2 = v.w2;
      *G = v.G;
      break;
    }
    if (item == kItemCancel) break;
    changed |= HandleItem(&s, item, &v);
    s.w1 = v.w1;
    s.w2 = v.w2;
    s.G = v.G;
    s.px = v.px;
    s.py = v.py;
    if (changed) RecomputeProxy(&s);
  }
  ClosePreview(&s);
  return item;
}
