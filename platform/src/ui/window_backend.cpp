// The back end of a real display: an FLTK window per model window that
// mirrors it. The window shows the model's backing buffer (what user items
// and CopyBits drew) with toolkit widgets over it for buttons, check boxes,
// static and edit texts and scroll bars. The widgets do not act on their own:
// presses, drags, releases and keys become the model's raw input, and the
// model's state (values, titles, texts, selections, pressed parts, the
// thumb's position) is copied back into the widgets before every wait.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>

#include <algorithm>
#include <map>

#include "platform/mac_roman.h"
#include "src/ui/window_backend.h"
#include "src/ui/x11_glue.h"

namespace ui {
namespace {

// ---- Text between the model and the screen -------------------------------------

std::string Roman(const UInt8* counted) { return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]); }

// A label: UTF-8, carriage returns as line breaks, '@' kept literal.
std::string LabelText(const std::string& roman) {
  std::string out;
  for (char c : platform_text::MacRomanToUtf8(roman)) {
    if (c == '\r') out.push_back('\n');
    else if (c == '@') out += "@@";
    else out.push_back(c);
  }
  return out;
}

// Character index of a byte offset in UTF-8 text, and back.
int CharIndex(const char* utf8, int offset) {
  int n = 0;
  for (int i = 0; i < offset && utf8[i]; ++i) n += (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
  return n;
}
int ByteOffset(const char* utf8, int index) {
  int i = 0;
  for (int n = 0; utf8[i] && n < index; ++n) {
    ++i;
    while ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// ---- Input from the widgets -------------------------------------------------------

Point EventPoint(WindowRef model) {
  return Point{SInt16(model->content.top + Fl::event_y()), SInt16(model->content.left + Fl::event_x())};
}

UInt16 KeyModifiers() {
  int state = Fl::event_state();
  UInt16 m = 0;
  if (state & FL_SHIFT) m |= shiftKey;
  if (state & (FL_CTRL | FL_META)) m |= cmdKey | controlKey;
  if (state & FL_ALT) m |= optionKey;
  return m;
}

// Turns a mouse event of a widget of the model's window into raw input.
int ForwardMouse(WindowRef model, int event, bool selectionSet = false) {
  auto& q = Ui().input;
  switch (event) {
    case FL_PUSH:
      q.push_back(RawInput{InputKind::MouseDown, EventPoint(model), 0, 0, selectionSet});
      return 1;
    case FL_DRAG:
      q.push_back(RawInput{InputKind::MouseMove, EventPoint(model)});
      return 1;
    case FL_RELEASE:
      q.push_back(RawInput{InputKind::MouseUp, EventPoint(model)});
      return 1;
    case FL_MOUSEWHEEL: {
      RawInput wheel{InputKind::Wheel, EventPoint(model), 0, KeyModifiers()};
      wheel.wheelDx = SInt16(Fl::event_dx());
      wheel.wheelDy = SInt16(Fl::event_dy());
      q.push_back(wheel);
      return 1;
    }
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOVE:
      return 1;
    default:
      return 0;
  }
}


// Turns the current key press into key input for the model.
int ForwardKey() {
  static const std::pair<int, UInt8> kKeys[] = {
      {FL_Enter, kReturnCharCode},   {FL_KP_Enter, kEnterCharCode},   {FL_Escape, kEscapeCharCode},
      {FL_BackSpace, kBackspaceCharCode}, {FL_Tab, kTabCharCode},     {FL_Left, kLeftArrowCharCode},
      {FL_Right, kRightArrowCharCode}, {FL_Up, kUpArrowCharCode},      {FL_Down, kDownArrowCharCode},
      {FL_Home, kHomeCharCode},      {FL_End, kEndCharCode},          {FL_Delete, kDeleteCharCode},
      {FL_Page_Up, kPageUpCharCode}, {FL_Page_Down, kPageDownCharCode},
      {0xfe20, kTabCharCode}};  // ISO_Left_Tab: what X gives for Shift+Tab
  int key = Fl::event_key();
  UInt16 mods = KeyModifiers();
  auto& q = Ui().input;
  for (const auto& [k, ch] : kKeys) {
    if (key == k) {
      q.push_back(RawInput{InputKind::Key, Ui().mouse, ch, mods});
      return 1;
    }
  }
  if ((mods & cmdKey) && key > 0 && key < 128) {
    q.push_back(RawInput{InputKind::Key, Ui().mouse, UInt8(key), mods});
    return 1;
  }
  std::string roman = platform_text::Utf8ToMacRomanLossy(Fl::event_text());
  for (unsigned char ch : roman)
    if (ch >= 32) q.push_back(RawInput{InputKind::Key, Ui().mouse, ch, mods});
  return roman.empty() ? 0 : 1;
}

// A widget that only shows: its mouse events go to the model.
template <class Base>
class Mirror : public Base {
 public:
  Mirror(WindowRef model, int x, int y, int w, int h) : Base(x, y, w, h), model_(model) {
    Base::visible_focus(0);
  }
  int handle(int event) override { return ForwardMouse(model_, event); }

 private:
  WindowRef model_;
};

// A static text; with the keyboard focus (an enabled text that a click
// reports) it shows the toolkit's focus ring.
class MirrorText : public Mirror<Fl_Box> {
 public:
  MirrorText(WindowRef model, int x, int y, int w, int h) : Mirror<Fl_Box>(model, x, y, w, h) {}
  void draw() override {
    Fl_Box::draw();
    if (Fl::focus() == this) draw_focus(FL_NO_BOX, x(), y(), w(), h());
  }
};

// An edit text: the toolkit places the caret and selection under the mouse
// and copies to the clipboard; every change of the text goes through the
// model as keys.
class MirrorInput : public Fl_Input {
 public:
  MirrorInput(DialogRef dialog, DialogItemIndex item, int x, int y, int w, int h)
      : Fl_Input(x, y, w, h), dialog_(dialog), item_(item) {}

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
      case FL_DRAG:
      case FL_RELEASE:
        Fl_Input::handle(event);
        TakeSelection();
        return ForwardMouse(dialog_->window, event, true);
      case FL_KEYBOARD:
        return Key();
      case FL_PASTE: {
        for (unsigned char ch : platform_text::Utf8ToMacRomanLossy(Fl::event_text()))
          if (ch >= 32) Ui().input.push_back(RawInput{InputKind::Key, Ui().mouse, ch, 0});
        return 1;
      }
      default:
        return Fl_Input::handle(event);
    }
  }

  DialogItemIndex item() const { return item_; }

 private:
  int Key() {
    int key = Fl::event_key();
    bool command = Fl::event_state() & (FL_CTRL | FL_META);
    if (command && (key == 'c' || key == 'x')) {
      copy(1);
      if (key == 'x') Ui().input.push_back(RawInput{InputKind::Key, Ui().mouse, kBackspaceCharCode, 0});
      return 1;
    }
    if (command && key == 'v') {
      Fl::paste(*this, 1);
      return 1;
    }
    return ForwardKey();
  }

  void TakeSelection() {
    DialogItemRecord* r = ItemOf(dialog_, item_);
    if (!r) return;
    r->selStart = SInt16(CharIndex(value(), mark()));
    r->selEnd = SInt16(CharIndex(value(), position()));
    if (r->selStart > r->selEnd) std::swap(r->selStart, r->selEnd);
  }

  DialogRef dialog_;
  DialogItemIndex item_;
};

// Shows the window's backing buffer; presses on it go to the model.
class Canvas : public Fl_Widget {
 public:
  Canvas(WindowRef model, int w, int h) : Fl_Widget(0, 0, w, h), model_(model) {}
  void draw() override {
    const BitMap& b = model_->port.bits;
    int width = b.bounds.right - b.bounds.left, height = b.bounds.bottom - b.bounds.top;
    // Pixels are 0, R, G, B in memory: start at R and step 4 bytes.
    DrawPixels(reinterpret_cast<const uchar*>(b.baseAddr) + 1, width, height, 4, b.rowBytes);
  }
  int handle(int event) override { return ForwardMouse(model_, event); }

 private:
  WindowRef model_;
};

class MirrorWindow : public Fl_Double_Window {
 public:
  MirrorWindow(WindowRef model)
      : Fl_Double_Window(model->content.left, model->content.top, model->content.right - model->content.left,
                         model->content.bottom - model->content.top),
        model_(model) {
    end();
    canvas_ = new Canvas(model, w(), h());
    add(canvas_);
    callback(Close, this);
    if (model->dialog) set_modal();
  }

  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) return ForwardKey();
    return Fl_Double_Window::handle(event);
  }

  void draw() override {
    // A redraw of the whole window (first showing, exposure) is an update of
    // the whole model window.
    if (damage() & (FL_DAMAGE_ALL | FL_DAMAGE_EXPOSE)) {
      Rect all = LocalBounds(model_);
      InvalWindowRect(model_, &all);
    }
    Fl_Double_Window::draw();
  }

  Canvas* canvas() { return canvas_; }
  Point shownAt{0, 0};    // where the window was last placed (global top-left)
  std::string shownTitle;  // the title last given to the toolkit

 private:
  static void Close(Fl_Widget*, void* self) {
    // Closing the window ends a modal dialog as a cancel would.
    if (static_cast<MirrorWindow*>(self)->model_->dialog && Ui().modalDepth > 0) gCancelRequested = true;
  }

  WindowRef model_;
  Canvas* canvas_;
};

class FltkBackend : public Backend {
 public:
  bool Pump(double timeoutSeconds) override {
    Sync();
    if (!Ui().input.empty()) return true;
    Fl::wait(timeoutSeconds);
    TakeWindowPositions();
    return true;
  }

  Rect ScreenBounds() override {
    int x, y, w, h;
    Fl::screen_xywh(x, y, w, h, 0);
    return Rect{SInt16(y), SInt16(x), SInt16(y + h), SInt16(x + w)};
  }

  void WindowDisposed(WindowRef window) override {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    it->second->hide();
    delete it->second;
    windows_.erase(it);
    Fl::check();
  }

  void ControlDisposed(ControlRef control) override {
    auto it = controls_.find(control);
    if (it == controls_.end()) return;
    if (it->second->parent()) it->second->parent()->remove(it->second);
    delete it->second;
    controls_.erase(it);
    shownControls_.erase(control);
  }

  void DialogDisposed(DialogRef dialog) override {
    auto it = texts_.find(dialog);
    if (it == texts_.end()) return;
    for (auto& [item, widget] : it->second) {
      if (widget->parent()) widget->parent()->remove(widget);
      delete widget;
    }
    texts_.erase(it);
    givenFocus_.erase(dialog);
  }

  void ModalStateChanged(DialogRef /*dialog*/, bool /*running*/) override { Sync(); }

  void CursorChanged(bool arrow) override {
    for (auto& [model, window] : windows_) window->cursor(arrow ? FL_CURSOR_ARROW : FL_CURSOR_DEFAULT);
  }

 private:
  // ---- Model to view ----
  void Sync() {
    for (WindowRef w : Ui().windows) SyncWindow(w);
    Fl::flush();
  }

  void SyncWindow(WindowRef model) {
    MirrorWindow*& win = windows_[model];
    if (!win) {
      win = new MirrorWindow(model);
      win->shownAt = Point{model->content.top, model->content.left};
    }
    // Setting a title is a round of property changes for the X server and
    // the window manager: only when it differs.
    std::string title = LabelText(model->title);
    if (model->dialog && !title.empty() && !Ui().documentName.empty()) title += " - " + Ui().documentName;
    if (title != win->shownTitle) {
      win->copy_label(title.c_str());
      win->shownTitle = title;
    }
    Point at{model->content.top, model->content.left};
    if (at.h != win->shownAt.h || at.v != win->shownAt.v) {
      win->position(at.h, at.v);
      win->shownAt = at;
    }
    for (ControlRef c : model->controls) SyncControl(win, c);
    if (model->dialog) SyncTexts(win, model->dialog);
    if (model->dialog) SyncFocus(win, model->dialog);
    if (!EmptyRect(&model->damage)) {
      const Rect& d = model->damage;
      win->canvas()->damage(FL_DAMAGE_ALL, d.left, d.top, d.right - d.left, d.bottom - d.top);
      // The widgets over the changed pixels are drawn again after the canvas,
      // which would otherwise cover them.
      for (int i = 0; i < win->children(); ++i) {
        Fl_Widget* child = win->child(i);
        if (child != win->canvas() && child->x() < d.right && child->x() + child->w() > d.left &&
            child->y() < d.bottom && child->y() + child->h() > d.top)
          child->redraw();
      }
      model->damage = Rect{0, 0, 0, 0};
    }
    if (model->visible && !win->shown()) {
      if (model->dialog) PlaceApart(win, model);
      win->xclass(WindowClassName());
      if (model->dialog) ShowAsDialog(win, Ui().parentWindow);
      else win->show();
      if (Ui().arrowCursor) win->cursor(FL_CURSOR_ARROW);
      if (model->dialog) SyncTexts(win, model->dialog);
      if (model->dialog) SyncFocus(win, model->dialog);
    } else if (!model->visible && win->shown()) {
      win->hide();
    }
  }

  // What a control's widget was last told; a widget is touched (and redrawn)
  // only when this changes, so that an idle dialog costs nothing.
  struct ControlView {
    SInt16 top = 0, left = 0, bottom = 0, right = 0;
    bool visible = false, active = false, vertical = false;
    SInt32 min = 0, max = 0, value = 0;
    std::string title;
    bool operator==(const ControlView&) const = default;
  };

  static ControlView ViewOf(ControlRef c) {
    ControlView v;
    v.top = c->bounds.top;
    v.left = c->bounds.left;
    v.bottom = c->bounds.bottom;
    v.right = c->bounds.right;
    v.visible = c->visible;
    if (IsScrollBar(c)) {
      ScrollBarParts g = ScrollBarGeometry(c);
      v.vertical = g.vertical;
      v.active = g.active;
      v.min = c->min;
      v.max = c->max;
      v.value = c->dragging ? ValueForThumbOffset(c, c->dragOffset, g.thumbTravel) : c->value;
    } else {
      v.title = LabelText(c->title);
      v.active = c->hilite != kControlInactivePart;
      v.value = c->procID == pushButProc ? c->hilite != 0 : c->value != 0;
    }
    return v;
  }

  void SyncControl(MirrorWindow* win, ControlRef c) {
    Fl_Widget*& widget = controls_[c];
    const ControlView view = ViewOf(c);
    if (widget && shownControls_[c] == view) return;
    shownControls_[c] = view;
    const Rect& b = c->bounds;
    int x = b.left, y = b.top, w = b.right - b.left, h = b.bottom - b.top;
    if (!widget) {
      if (IsScrollBar(c)) widget = new Mirror<Fl_Scrollbar>(c->owner, x, y, w, h);
      else if (c->procID == checkBoxProc) widget = new Mirror<Fl_Check_Button>(c->owner, x, y, w, h);
      else if (c->procID == radioButProc) widget = new Mirror<Fl_Round_Button>(c->owner, x, y, w, h);
      else widget = new Mirror<Fl_Button>(c->owner, x, y, w, h);
      win->add(widget);
    }
    widget->resize(x, y, w, h);
    if (view.visible) widget->show();
    else widget->hide();
    if (IsScrollBar(c)) {
      auto* bar = static_cast<Fl_Scrollbar*>(widget);
      bar->type(view.vertical ? FL_VERTICAL : FL_HORIZONTAL);
      int track = (view.vertical ? h : w) - 2 * kScrollBarArrowSize;
      bar->slider_size(track > 0 ? double(kScrollBarThumbSize) / track : 1.0);
      bar->bounds(view.min, view.max);
      bar->value(view.value);
    } else {
      widget->copy_label(view.title.c_str());
      static_cast<Fl_Button*>(widget)->value(view.value);
    }
    if (view.active) widget->activate();
    else widget->deactivate();
    widget->redraw();
  }

  void SyncTexts(MirrorWindow* win, DialogRef d) {
    auto& texts = texts_[d];
    for (DialogItemIndex n = 1; n <= CountDITL(d); ++n) {
      DialogItemRecord* item = ItemOf(d, n);
      if (!IsTextItem(item)) continue;
      Fl_Widget*& widget = texts[n];
      const Rect& r = item->rect;
      std::string text = Roman(item->text);
      if (IsEditText(item)) {
        if (!widget) {
          widget = new MirrorInput(d, n, r.left - 3, r.top - 3, r.right - r.left + 6, r.bottom - r.top + 6);
          win->add(widget);
        }
        auto* input = static_cast<MirrorInput*>(widget);
        std::string utf8 = platform_text::MacRomanToUtf8(text);
        if (utf8 != input->value()) input->value(utf8.c_str());
        int mark = ByteOffset(input->value(), item->selStart), pos = ByteOffset(input->value(), item->selEnd);
        if (input->mark() != mark || input->position() != pos) input->position(pos, mark);
      } else {
        if (!widget) {
          widget = new MirrorText(d->window, r.left, r.top, r.right - r.left, r.bottom - r.top);
          widget->box(FL_NO_BOX);
          widget->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
          widget->labelsize(13);
          win->add(widget);
        }
        std::string label = LabelText(text);
        if (!widget->label() || label != widget->label()) {
          widget->copy_label(label.c_str());
          widget->redraw();
        }
      }
    }
  }

  // A dialog that would open exactly over another window of its size (the
  // same dialog of a second document) opens a step down and to the right.
  void PlaceApart(MirrorWindow* win, WindowRef model) {
    int x = win->x(), y = win->y();
    if (!FindPlaceApart(&x, &y, win->w(), win->h())) return;
    win->position(x, y);
    MoveWindow(model, SInt16(x), SInt16(y), false);
    win->shownAt = Point{SInt16(y), SInt16(x)};
  }

  // The toolkit's focus follows the model's: the edit text that has it shows
  // its caret or selection, any other item a focus ring. Focusing activates
  // the window, so it waits until the window has been shown with its parent
  // hint, and it follows only the model's changes of focus: the user may
  // have gone to another application meanwhile.
  void SyncFocus(MirrorWindow* win, DialogRef d) {
    const DialogItemIndex want = d->keyItem ? d->keyItem : d->focusItem;
    if (!want || !win->shown() || givenFocus_[d] == want || FrontWindow() != d->window) return;
    DialogItemRecord* item = ItemOf(d, want);
    Fl_Widget* widget = nullptr;
    if (item && item->control && controls_.count(item->control)) widget = controls_[item->control];
    else if (texts_[d].count(want)) widget = texts_[d][want];
    if (!widget) return;
    if (Fl_Widget* old = Fl::focus()) old->redraw();
    widget->visible_focus(1);  // the toolkit focuses only widgets that show it
    Fl::focus(widget);
    widget->redraw();
    givenFocus_[d] = want;
  }

  // ---- View to model: a window that the window manager moved ----
  void TakeWindowPositions() {
    for (auto& [model, win] : windows_) {
      if (!win->shown()) continue;
      if (win->x() != win->shownAt.h || win->y() != win->shownAt.v) {
        MoveWindow(model, SInt16(win->x()), SInt16(win->y()), false);
        win->shownAt = Point{SInt16(win->y()), SInt16(win->x())};
      }
    }
  }

  std::map<WindowRef, MirrorWindow*> windows_;
  std::map<ControlRef, Fl_Widget*> controls_;
  std::map<ControlRef, ControlView> shownControls_;
  std::map<DialogRef, std::map<DialogItemIndex, Fl_Widget*>> texts_;
  std::map<DialogRef, DialogItemIndex> givenFocus_;  // the edit text last focused in the toolkit
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend() {
  if (!OpenDisplayForToolkit()) return nullptr;
  Fl::scheme("gtk+");
  Fl::visual(FL_RGB);
  return std::make_unique<FltkBackend>();
}

}  // namespace ui
