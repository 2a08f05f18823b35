// The scripted back end. Each action of the script becomes the raw input a
// user's hands would give (presses, releases, drags, keys) or acts on the
// model directly (focus, snapshot). The script runs on only when the model
// has taken all queued input and drawn all due updates, so a snapshot shows
// what the user would see at that point.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/mac_roman.h"
#include "src/ui/script_backend.h"

namespace ui {
namespace {

// Runs a script against the dialogs one line at a time. SetScriptText splits the text into lines;
// each Pump then runs lines until one has queued input, and returns so that the event loop can
// take it before the next line. An Action parses its line, queues input or acts directly, and
// returns a message that is empty on success. The first failure is stored with its line number and
// ends the script. The back end and the Platform calls share one static ScriptState.
struct ScriptState {
  std::vector<std::string> lines;
  size_t next = 0;
  std::string baseFolder;  // for relative snapshot paths; empty: working directory
  std::string error;
  bool finished = true;
};

ScriptState& Script() {
  static ScriptState state;
  return state;
}

// The frontmost visible dialog; hidden windows and windows without a dialog are passed over.
DialogRef FrontDialog() {
  for (WindowRef w : Ui().windows)
    if (w->visible && w->dialog) return w->dialog;
  return nullptr;
}

Point Centre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

void Queue(InputKind kind, Point where, UInt8 ch = 0) { Ui().input.push_back(RawInput{kind, where, ch, 0, false}); }

void Click(WindowRef w, Point local) {
  Point g = ToGlobal(w, local);
  Queue(InputKind::MouseDown, g);
  Queue(InputKind::MouseUp, g);
}

// One action; an empty result on success, else the message.
class Action {
 public:
  explicit Action(const std::string& line) : line_(line) {
    std::istringstream in(line);
    in >> verb_;
  }

  std::string Run() {
    // Comes before the dialog check, since a script may wait while no dialog is up. The null input
    // makes NextEvent return a null event.
    if (verb_ == "wait") {
      Ui().input.push_back(RawInput{InputKind::Null, Ui().mouse});
      return "";
    }
    DialogRef d = FrontDialog();
    if (!d) return "no dialog is up";
    dialog_ = d;
    if (verb_ == "snapshot") return Snapshot();
    if (verb_ == "key") return Key();
    std::istringstream in(line_);
    std::string skip, number;
    in >> skip >> number;
    char* end = nullptr;
    long item = std::strtol(number.c_str(), &end, 10);
    // *end rejects trailing characters, as in 3x; items count from 1.
    if (number.empty() || *end || item < 1 || item > CountDITL(d)) return "no item " + number + " in the dialog";
    item_ = DialogItemIndex(item);
    if (verb_ == "click") return ClickItem();
    if (verb_ == "type") return Type();
    if (verb_ == "bar") return Bar(in);
    if (verb_ == "thumb") return Thumb(in);
    return "unknown action '" + verb_ + "'";
  }

 private:
  std::string Word(int n) const {
    std::istringstream in(line_);
    std::string w;
    for (int i = 0; i <= n; ++i) in >> w;
    return w;
  }

  std::string ClickItem() {
    DialogItemRecord* r = ItemOf(dialog_, item_);
    Click(dialog_->window, Centre(r->control ? r->control->bounds : r->rect));
    return "";
  }

  // type ITEM TEXT: TEXT is everything after the one blank that follows ITEM.
  std::string Type() {
    if (!IsEditText(ItemOf(dialog_, item_))) return "item " + std::to_string(item_) + " is not an edit text";
    size_t at = line_.find_first_not_of(" \t");
    at = line_.find_first_of(" \t", at);               // after the verb
    at = line_.find_first_not_of(" \t", at);           // the item number
    at = line_.find_first_of(" \t", at);               // after it
    std::string text = at == std::string::npos ? "" : line_.substr(at + 1);
    dialog_->keyItem = 0;  // the keyboard goes to the text, as Tab to it would
    SelectDialogItemText(dialog_, item_, 0, 32767);
    for (unsigned char ch : platform_text::Utf8ToMacRomanLossy(text)) Queue(InputKind::Key, Ui().mouse, ch);
    return "";
  }

  std::string Key() {
    static const struct {
      const char* name;
      UInt8 ch;
      UInt16 modifiers;
    } kKeys[] = {{"return", kReturnCharCode, 0},      {"escape", kEscapeCharCode, 0},
                 {"backspace", kBackspaceCharCode, 0}, {"tab", kTabCharCode, 0},
                 {"shift-tab", kTabCharCode, shiftKey}, {"up", kUpArrowCharCode, 0},
                 {"down", kDownArrowCharCode, 0},      {"pageup", kPageUpCharCode, 0},
                 {"pagedown", kPageDownCharCode, 0},   {"space", ' ', 0}};
    std::string name = Word(1);
    for (const auto& k : kKeys) {
      if (name == k.name) {
        Ui().input.push_back(RawInput{InputKind::Key, Ui().mouse, k.ch, k.modifiers});
        return "";
      }
    }
    return "unknown key '" + name + "' (return, escape, backspace, tab, shift-tab, up, down, pageup, pagedown, space)";
  }

  // The scroll bar lying over the item (covering the middle of its rectangle).
  ControlRef BarOverItem() {
    Point mid = Centre(ItemOf(dialog_, item_)->rect);
    for (ControlRef c : dialog_->window->controls)
      if (IsScrollBar(c) && c->visible && PtInRect(mid, &c->bounds)) return c;
    return nullptr;
  }

  std::string Bar(std::istringstream& in) {
    ControlRef c = BarOverItem();
    if (!c) return "no scroll bar over item " + std::to_string(item_);
    std::string part;
    in >> part;
    ScrollBarParts g = ScrollBarGeometry(c);
    const Rect* r = part == "dec"       ? &g.decArrow
                    : part == "inc"     ? &g.incArrow
                    : part == "pagedec" ? &g.pageDec
                    : part == "pageinc" ? &g.pageInc
                                        : nullptr;
    if (!r) return "unknown bar part '" + part + "' (dec, inc, pagedec, pageinc)";
    if (EmptyRect(r)) return "the bar over item " + std::to_string(item_) + " has no " + part + " part now";
    Click(dialog_->window, Centre(*r));
    return "";
  }

  // Drags the thumb from where it is to where it stands for POSITION (end:
  // the bar's maximum).
  std::string Thumb(std::istringstream& in) {
    ControlRef c = BarOverItem();
    if (!c) return "no scroll bar over item " + std::to_string(item_);
    long position = 0;
    std::string word;
    in >> word;
    if (word == "end") position = c->max;
    else if (!(std::istringstream(word) >> position)) return "thumb needs a position or end";
    if (position < c->min || position > c->max)
      return "position " + std::to_string(position) + " outside the bar's " + std::to_string(c->min) + " ... " +
             std::to_string(c->max);
    // One drag, press to release: not taken for a hand that passes the
    // positions between.
    std::vector<RawInput> drag = ThumbDragInputs(c, SInt32(position));
    if (drag.empty()) return "the bar over item " + std::to_string(item_) + " has no thumb";
    for (RawInput& in : drag) in.synthetic = true;
    Ui().input.insert(Ui().input.end(), drag.begin(), drag.end());
    return "";
  }

  std::string Snapshot() {
    // Taken from the raw line, so a file name may contain blanks; only the outer ones are cut
    // below.
    std::string path = line_.substr(line_.find("snapshot") + 8);
    size_t a = path.find_first_not_of(" \t"), b = path.find_last_not_of(" \t");
    if (a == std::string::npos) return "snapshot needs a file name";
    path = path.substr(a, b - a + 1);
    if (path[0] != '/' && !Script().baseFolder.empty()) path = Script().baseFolder + "/" + path;
    return WritePng(dialog_->window, path) ? "" : "cannot write " + path;
  }

  std::string line_, verb_;
  DialogRef dialog_ = nullptr;
  DialogItemIndex item_ = 0;
};

class ScriptBackend : public Backend {
 public:
  // True means the script may have more to come, even with nothing queued; false makes the event
  // loop mark the source exhausted.
  bool Pump(double /*timeoutSeconds*/) override {
    ScriptState& s = Script();
    while (s.next < s.lines.size()) {
      size_t number = s.next + 1;
      std::string line = s.lines[s.next++];
      size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      if (!FrontDialog() && line.compare(start, 4, "wait") != 0) {
        --s.next;  // the dialog is not up yet: keep the action for it
        // True without input gives the caller a null event, which leaves the program free to put
        // up its dialog.
        return true;
      }
      std::string message = Action(line.substr(start)).Run();
      if (!message.empty()) {
        s.error = "line " + std::to_string(number) + ": " + message;
        // Skips the rest: later actions would run against a state the script did not expect.
        s.next = s.lines.size();
        break;
      }
      // An action that queues nothing, such as a snapshot, lets the next line run in the same
      // pump.
      if (!Ui().input.empty()) return true;
    }
    s.finished = true;
    return false;
  }

  Rect ScreenBounds() override { return Ui().headlessScreen; }
};

}  // namespace

std::unique_ptr<Backend> MakeScriptBackend() { return std::make_unique<ScriptBackend>(); }

void SetScriptText(const std::string& text, const std::string& baseFolder) {
  ScriptState& s = Script();
  s.lines.clear();
  std::string line;
  // One step past the end acts as a newline, so a last line without one is still stored.
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : '\n';
    if (c == '\r' || c == '\n') {
      s.lines.push_back(line);
      line.clear();
      // CR LF ends one line, not two, which keeps the line numbers in errors right.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  s.next = 0;
  s.baseFolder = baseFolder;
  s.error.clear();
  s.finished = false;
  // Left set, it would make TrackMouse count the first idle moment of the new script as a release.
  Ui().sourceExhausted = false;
}

}  // namespace ui

void PlatformSetDialogScriptText(const char* text) { ui::SetScriptText(text ? text : "", ""); }

OSErr PlatformSetDialogScriptFile(const char* path) {
  if (!path) return paramErr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fnfErr;
  std::stringstream text;
  text << in.rdbuf();
  std::string p = path;
  size_t slash = p.find_last_of('/');
  // A path of "s/a.txt" gives the folder "s", and a bare "a.txt" gives ".".
  ui::SetScriptText(text.str(), slash == std::string::npos ? "." : p.substr(0, slash));
  return noErr;
}

void PlatformGetDialogScriptError(char* buffer, SInt32 capacity) {
  if (!buffer || capacity <= 0) return;
  // Cuts a long message to capacity - 1 characters and ends it with a zero; no error gives an
  // empty string.
  std::snprintf(buffer, size_t(capacity), "%s", ui::Script().error.c_str());
}

Boolean PlatformDialogScriptFinished(void) {
  const ui::ScriptState& s = ui::Script();
  // Blank and comment lines do not count, so the answer is true as soon as the last action has
  // been taken, before Pump reaches the end.
  for (size_t i = s.next; i < s.lines.size() && !s.finished; ++i) {
    size_t start = s.lines[i].find_first_not_of(" \t");
    if (start != std::string::npos && s.lines[i][start] != '#') return false;
  }
  return true;
}
