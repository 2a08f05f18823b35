// Numeric entry controls. The grid arithmetic mixes single and double
// precision on purpose: quotients are formed in single precision and the
// rounding halves added in double, so that bar positions land where the
// control's users expect them.
#include "dialog/ict_control.h"

#include <math.h>

#include "dialog/decimal_text.h"
#include "dialog/dialog_utils.h"
#include "platform/text_utils.h"
#include "textio/strings.h"

enum {
  kGridLimit = 32767,
  kBarEndsLength = 56,  // two arrows and a thumb
  kWholeTextEnd = 32000,
};

// trunc toward zero, saturated to the 32-bit range; not-a-number gives 0.
static SInt32 Trunc(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return (SInt32)x;
}

static SInt32 ClampPosition(SInt32 p, SInt32 steps) { return p < 0 ? 0 : (p > steps ? steps : p); }

// A position within SInt16 for the platform, which pins it to the bar's range.
static SInt16 BarValue(SInt32 p) { return (SInt16)(p < -32768 ? -32768 : (p > 32767 ? 32767 : p)); }

static float ClampValue(const ICTControl* c, float v) {
  if (v < c->minValue) return c->minValue;
  if (v > c->maxValue) return c->maxValue;
  return v;
}

// Grid position of a value, before the vertical reversal.
static SInt32 GridPosition(const ICTControl* c, float v) {
  float quotient = (v - c->minValue) / c->stepValue;
  return Trunc((double)quotient + 0.5);
}

// Between grid positions and the platform bar's, which runs the other way
// on a vertical bar.
static SInt32 Reverse(const ICTControl* c, SInt32 p) { return c->vertical ? c->steps - p : p; }

static float ValueAt(const ICTControl* c, SInt32 gridPosition) {
  return ClampValue(c, c->minValue + (float)gridPosition * c->stepValue);
}

static Boolean IsEnabledEditText(const ICTControl* c) {
  DialogItemType kind;
  Handle h;
  Rect box;
  GetDialogItem(c->dialog, (DialogItemIndex)c->textItem, &kind, &h, &box);
  return kind == editText;
}

static void WriteValueText(ICTControl* c) {
  if (c->textItem == 0) return;
  if (c->integerText) {
    SetDNum(c->dialog, (SInt16)c->textItem, Trunc((double)c->value + 0.5));
  } else {
    Str255 text;
    RealToStringFIX(c->value, text, c->decimals);
    SetDialogItemText(c->textHandle, text);
  }
}

// The value's text in the control's own format (that of WriteValueText).
static void ValueText(const ICTControl* c, float v, Str255 text) {
  if (c->integerText) NumToString(Trunc((double)v + 0.5), text);
  else RealToStringFIX(v, text, c->decimals);
}

static void SelectWholeText(ICTControl* c) {
  if (c->textItem != 0 && IsEnabledEditText(c))
    SelectDialogItemText(c->dialog, (DialogItemIndex)c->textItem, 0, kWholeTextEnd);
}

// The grid size that the caller's steps ask for, before the bar is measured.
static SInt32 GridSize(SInt32 kind, float valueRange, float smallStep) {
  if (kind != kICTStepped) return kGridLimit;
  SInt32 size = Trunc((double)(valueRange / smallStep) + 1.99);
  if (size <= 1) size = 2;
  if (size > kGridLimit) size = kGridLimit;
  return size;
}

void CreateICTControl(DialogRef dialog, ICTControl* c, SInt16 controlItem, SInt16 labelItem, SInt16 textItem,
                      float minimum, float maximum, float initialValue, SInt16 kind, float largeStep,
                      float smallStep, ConstStr255Param label) {
  c->dialog = dialog;
  c->controlItem = controlItem;
  c->labelItem = labelItem;
  c->textItem = textItem;
  c->minValue = minimum;
  c->maxValue = maximum;
  c->value = initialValue;
  c->kind = kind;
  DuplicatePString(label, c->label);
  c->decimals = 2;
  c->valueRange = maximum - minimum;
  c->scrollBar = nullptr;
  c->textHandle = nullptr;
  c->labelHandle = nullptr;
  c->vertical = 0;
  SetRect(&c->controlRect, 0, 0, 0, 0);
  SetRect(&c->textRect, 0, 0, 0, 0);
  SetRect(&c->labelRect, 0, 0, 0, 0);

  if (smallStep == 0.0f) smallStep = 0.0001f;
  c->pageStep = largeStep;
  c->arrowStep = smallStep;
  const SInt32 grid = GridSize(kind, c->valueRange, smallStep);

  DialogItemType itemKind;
  Handle itemHandle;
  if (controlItem != 0) {
    GetDialogItem(dialog, controlItem, &itemKind, &itemHandle, &c->controlRect);
    const SInt32 width = c->controlRect.right - c->controlRect.left;
    const SInt32 height = c->controlRect.bottom - c->controlRect.top;
    SInt32 usable = width - kBarEndsLength;
    if (width < height) {
      c->vertical = 1;
      usable = height - kBarEndsLength;
    }
    c->steps = grid < usable ? grid : usable;
    if (c->steps < 2) c->steps = 2;
    c->stepValue = c->valueRange / (float)(c->steps - 1);
  } else {
    c->stepValue = 1.0f;
    c->steps = kGridLimit;
  }

  c->integerText = 0;
  if (kind == kICTStepped && smallStep >= 1.0f) {
    c->integerText = 1;
    c->decimals = 0;
  }

  if (controlItem != 0) {
    SInt32 p = Reverse(c, GridPosition(c, initialValue));
    if (kind != kICTStepped) p = ClampPosition(p, c->steps);
    c->scrollBar = NewControl(GetDialogWindow(dialog), &c->controlRect, (ConstStr255Param) "", true, BarValue(p), 0,
                              (SInt16)c->steps, scrollBarProc, 0);
  }

  if (labelItem != 0) {
    GetDialogItem(dialog, labelItem, &itemKind, &c->labelHandle, &c->labelRect);
    if ((itemKind & ~itemDisable) == statText) SetDialogItemText(c->labelHandle, c->label);
  }
  if (textItem != 0) GetDialogItem(dialog, textItem, &itemKind, &c->textHandle, &c->textRect);
  WriteValueText(c);
}

// A keystroke in the text: the parsed number becomes the value when it
// differs; the text stays as typed.
static Boolean TrackTyping(ICTControl* c) {
  float v = 0.0f;
  GetDReal(c->dialog, (SInt16)c->textItem, &v);
  if (c->kind == kICTStepped) v = ClampValue(c, v);
  // The text stays as typed; once it is left it shows the value used.
  Str255 used;
  ValueText(c, v, used);
  PlatformSetDialogItemLeaveText(c->dialog, (DialogItemIndex)c->textItem, used);
  if (v == c->value) return false;
  c->value = v;
  if (c->scrollBar != nullptr)
    SetControlValue(c->scrollBar, BarValue(Reverse(c, ClampPosition(GridPosition(c, v), c->steps))));
  return true;
}

// How far one click on a part moves the platform bar (0 for the thumb and
// for a release outside the part).
static SInt32 PartMove(const ICTControl* c, ControlPartCode part) {
  SInt32 arrow = 1, page = c->steps / 10;
  if (c->kind == kICTStepped) {
    arrow = Trunc(c->arrowStep / c->stepValue);
    page = Trunc(c->pageStep / c->stepValue);
    if (arrow < 1) arrow = 1;
    if (page < 1) page = 1;
  }
  switch (part) {
    case kControlUpButtonPart: return -arrow;
    case kControlDownButtonPart: return arrow;
    case kControlPageUpPart: return -page;
    case kControlPageDownPart: return page;
    default: return 0;
  }
}

// A click in the bar, acted on once when the button is released.
static void TrackBar(ICTControl* c) {
  Point where;
  GetMouse(&where);
  const SInt32 q = GetControlValue(c->scrollBar);
  const ControlPartCode part = TrackControl(c->scrollBar, where, nullptr);
  SInt32 p = q;
  if (part == kControlIndicatorPart) {
    p = GetControlValue(c->scrollBar);
  } else if (part != kControlNoPart) {
    p = ClampPosition(q + PartMove(c, part), c->steps);
    SetControlValue(c->scrollBar, BarValue(p));
  }
  c->value = ValueAt(c, Reverse(c, p));
  WriteValueText(c);
  SelectWholeText(c);
}

Boolean TrackICTControl(ICTControl* c, SInt16 item) {
  if (item == 0 || (item != c->controlItem && item != c->labelItem && item != c->textItem)) return false;
  GrafPtr savedPort;
  GetPort(&savedPort);
  SetPort(GetDialogPort(c->dialog));
  Boolean mine = true;
  if (item == c->textItem) {
    mine = TrackTyping(c);
  } else if (item == c->controlItem) {
    if (c->scrollBar != nullptr) TrackBar(c);
  }
  SetPort(savedPort);
  return mine;
}

void FitICTControlGridToBar(ICTControl* c) {
  if (c->scrollBar == nullptr || c->kind != kICTStepped) return;
  const SInt32 width = c->controlRect.right - c->controlRect.left;
  const SInt32 height = c->controlRect.bottom - c->controlRect.top;
  const SInt32 usable = (c->vertical ? height : width) - kBarEndsLength;
  const SInt32 count = Trunc((double)(c->valueRange / c->arrowStep) + 0.5);
  SInt32 steps = count < usable ? count : usable;
  if (steps < 1) steps = 1;
  c->steps = steps;
  c->stepValue = c->valueRange / (float)steps;
  SetControlMaximum(c->scrollBar, (SInt16)steps);
  SetControlValue(c->scrollBar, BarValue(Reverse(c, GridPosition(c, c->value))));
}

float GetICTControlValue(const ICTControl* c) { return c->value; }

void SetICTControlValue(ICTControl* c, float value) {
  if (c->kind == kICTStepped) value = ClampValue(c, value);
  c->value = value;
  WriteValueText(c);
  if (c->scrollBar != nullptr) {
    SInt32 p = Reverse(c, GridPosition(c, value));
    if (c->kind != kICTStepped) p = ClampPosition(p, c->steps);
    SetControlValue(c->scrollBar, BarValue(p));
  }
  SelectWholeText(c);
}

void DisposeICTControl(ICTControl* c) {
  if (c != nullptr && c->controlItem != 0 && c->scrollBar != nullptr) {
    DisposeControl(c->scrollBar);
    c->scrollBar = nullptr;
  }
}
