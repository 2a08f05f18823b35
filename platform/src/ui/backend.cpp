// The model's state and the choice of back end.
#include <cstdlib>
#include <memory>

#include "src/ui/script_backend.h"
#include "src/ui/ui_model.h"
#include "src/ui/window_backend.h"

namespace ui {
namespace {

struct BackendChoice {
  PlatformDialogBackend requested = kPlatformDialogAuto;
  PlatformDialogBackend inUse = kPlatformDialogAuto;
  std::unique_ptr<Backend> backend;
};

BackendChoice& Choice() {
  static BackendChoice choice;
  return choice;
}

// Replaces the back end; the old one is destroyed before a new one is made. An automatic request
// tries windows only when DISPLAY is set and not empty, an explicit window request tries
// regardless, and a null result from either falls back to the script.
void Choose(PlatformDialogBackend requested) {
  BackendChoice& c = Choice();
  c.backend.reset();
  c.requested = requested;
  if (requested != kPlatformDialogScripted) {
    const char* display = std::getenv("DISPLAY");
    if (requested == kPlatformDialogWindow || (display && *display)) c.backend = MakeWindowBackend();
  }
  if (c.backend) {
    c.inUse = kPlatformDialogWindow;
  } else {
    c.backend = MakeScriptBackend();
    c.inUse = kPlatformDialogScripted;
  }
}

}  // namespace

UiState& Ui() {
  static UiState state;
  return state;
}

Backend& CurrentBackend() {
  // Chosen at first use, so a host that never sets a back end gets the automatic choice.
  if (!Choice().backend) Choose(Choice().requested);
  return *Choice().backend;
}

}  // namespace ui

OSErr PlatformSetDialogBackend(enum PlatformDialogBackend backend) {
  ui::Choose(backend);
  ui::Ui().sourceExhausted = false;
  // Only an explicit window request can fail, and even then the scripted back end is in place and
  // usable.
  return backend == kPlatformDialogWindow && ui::Choice().inUse != kPlatformDialogWindow ? paramErr : noErr;
}

enum PlatformDialogBackend PlatformDialogBackendInUse(void) {
  // Forces the choice first, since inUse still reads automatic until one is made.
  ui::CurrentBackend();
  return ui::Choice().inUse;
}

void PlatformSetDialogParentWindow(uintptr_t nativeWindow) { ui::Ui().parentWindow = nativeWindow; }

void PlatformSetDialogDocumentName(const char* name) { ui::Ui().documentName = name ? name : ""; }

void PlatformSetHeadlessScreenBounds(const Rect* bounds) {
  if (bounds && !EmptyRect(bounds)) ui::Ui().headlessScreen = *bounds;
}
