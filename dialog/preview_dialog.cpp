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
#include "dialog/preview_layout.h"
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
  kItemGainText = 21,
};

// The rows of the settings, five items apart from w1's: its bar, its text,
// a label, and its up and down buttons.
enum { kItemFirstRowBar = 10, kItemsPerRow = 5, kRowText = 1, kRowUp = 3, kRowDown = 4 };

static SInt16 RowItem(SInt32 row, SInt32 offset) { return (SInt16)(kItemFirstRowBar + row * kItemsPerRow + offset); }

// The row whose step button the item is, or -1; *up tells which of the two.
static SInt32 StepButtonRow(SInt16 item, Boolean* up) {
  for (SInt32 row = 0; row < kPreviewSettingCount; row++) {
    if (item == RowItem(row, kRowUp) || item == RowItem(row, kRowDown)) {
      *up = item == RowItem(row, kRowUp);
      return row;
    }
  }
  return -1;
}

static const SInt32 kZoomFactors[] = {1, 2, 3, 4, 6, 8};
enum { kZoomCount = sizeof kZoomFactors / sizeof kZoomFactors[0] };

static const unsigned char kEmptyLabel[1] = {0};

struct PreviewState {
  DialogRef dialog;
  RunContext* context;
  const PreviewFilter* filter;
  NamedImage* workingCopy;
  NamedImage* proxy;  // null when it could not be made
  float values[kPreviewSettingCount];  // w1, w2, G
  SInt32 dx, dy;      // how far the proxy can pan
  SInt32 px, py;      // the proxy's top-left pixel in the document
  SInt32 pw, ph;      // the proxy's size
  SInt32 zoom;
  Boolean preview;
  Boolean hasPanH, hasPanV;
  ICTControl panH, panV, rows[kPreviewSettingCount];
};

// Copies the visible piece of the document, filters it unless Preview is off,
// and redraws the area. A failing step leaves the area with what the proxy
// then holds.
static void RecomputeProxy(PreviewState* s) {
  if (s->proxy == nullptr) return;
  Rect piece;
  SetRect(&piece, (SInt16)s->px, (SInt16)s->py, (SInt16)(s->px + s->pw), (SInt16)(s->py + s->ph));
  CopyImageRect(s->workingCopy, s->proxy, &piece, Point{0, 0});
  if (s->preview) s->filter->filter8(s->proxy, s->context, s->values[0], s->values[1], s->values[2], 0);
  RedrawProxy(s->dialog, kItemPreviewArea);
}

// Tells the window system how far one position of each pan bar moves the
// picture on the screen (document pixels per position, enlarged by the
// zoom), so that a drag keeps the grabbed pixel under the pointer and a
// wheel notch pans a tenth of the area.
static void ShowPanScale(PreviewState* s) {
  const float h = s->hasPanH ? s->panH.stepValue : 1.0f, v = s->hasPanV ? s->panV.stepValue : 1.0f;
  PlatformSetDialogItemScrollScale(s->dialog, kItemPreviewArea, h * (float)s->zoom, v * (float)s->zoom);
}

static void ShowZoom(PreviewState* s) {
  Str255 factor;
  NumToString(s->zoom, factor);
  SetParamTextItem(s->dialog, kItemZoomText, factor, (ConstStr255Param) "\00300%", nullptr);
  ShowPanScale(s);
}

static SInt32 ZoomIndex(SInt32 zoom) {
  for (SInt32 i = 0; i < kZoomCount; i++)
    if (kZoomFactors[i] == zoom) return i;
  return 0;
}

// A step button's value. On a grid the value is truncated to it first, so a
// width of 1.57 steps up to 1.6 and down to 1.4; otherwise the step is added
// or taken away (G 195 up gives 200). Both stay within the range. The
// grid's whole number is kept in double, where any typed width has one.
static float StepValue(const PreviewSetting* setting, float v, Boolean up) {
  float next;
  if (setting->buttonGrid) {
    const float perUnit = 1.0f / setting->buttonStep;  // 10 exactly for the 0.1 grid
    next = (float)(trunc((double)(perUnit * v)) + (up ? 1.0 : -1.0)) * setting->buttonStep;
  } else {
    next = up ? v + setting->buttonStep : v - setting->buttonStep;
  }
  if (up) return next < setting->maximum ? next : setting->maximum;
  return next > setting->minimum ? next : setting->minimum;
}

static Boolean OpenPreview(PreviewState* s) {
  FitPreviewTemplateToScreen(kPreviewDialogID);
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
  for (SInt32 row = 0; row < kPreviewSettingCount; row++) {
    const PreviewSetting* setting = &s->filter->settings[row];
    CreateICTControl(s->dialog, &s->rows[row], RowItem(row, 0), 0, RowItem(row, kRowText), setting->minimum,
                     setting->maximum, s->values[row], setting->barKind, setting->largeStep, setting->smallStep,
                     kEmptyLabel);
    PlatformSetDialogItemRepeats(s->dialog, RowItem(row, kRowUp), true);
    PlatformSetDialogItemRepeats(s->dialog, RowItem(row, kRowDown), true);
  }
  ShowPanScale(s);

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
  for (SInt32 row = 0; row < kPreviewSettingCount; row++) DisposeICTControl(&s->rows[row]);
  DisposeAllDITLBindings();
  DisposeDialog(s->dialog);
}

// The values after one item hit, before they become the current ones.
struct PreviewValues {
  float values[kPreviewSettingCount];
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
  for (SInt32 row = 0; row < kPreviewSettingCount; row++) {
    if (!TrackICTControl(&s->rows[row], item)) continue;
    v->values[row] = GetICTControlValue(&s->rows[row]);
    changed |= v->values[row] != s->values[row];
  }
  return changed;
}

// The items that are not controls; true when the hit counts as a change.
static Boolean HandleItem(PreviewState* s, SInt16 item, PreviewValues* v) {
  Boolean up = false;
  const SInt32 row = StepButtonRow(item, &up);
  if (row >= 0) {
    v->values[row] = StepValue(&s->filter->settings[row], v->values[row], up);
    SetICTControlValue(&s->rows[row], v->values[row]);
    return true;
  }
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
  float* locations[kPreviewSettingCount] = {w1, w2, G};
  for (SInt32 row = 0; row < kPreviewSettingCount; row++) s.values[row] = *locations[row];
  s.zoom = 1;
  s.preview = true;
  if (!OpenPreview(&s)) return kItemCancel;

  RecomputeProxy(&s);
  SInt16 item = 0;
  for (;;) {
    ZuvModalDialog(context, s.dialog, nullptr, &item);
    PreviewValues v = {{}, s.px, s.py};
    for (SInt32 row = 0; row < kPreviewSettingCount; row++) v.values[row] = s.values[row];
    Boolean changed = TrackControls(&s, item, &v);
    if (item == kItemOK) {
      for (SInt32 row = 0; row < kPreviewSettingCount; row++) *locations[row] = v.values[row];
      break;
    }
    if (item == kItemCancel) break;
    changed |= HandleItem(&s, item, &v);
    for (SInt32 row = 0; row < kPreviewSettingCount; row++) s.values[row] = v.values[row];
    s.px = v.px;
    s.py = v.py;
    if (changed) RecomputeProxy(&s);
  }
  ClosePreview(&s);
  return item;
}
