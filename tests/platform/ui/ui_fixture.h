// Shared set-up of the window system tests: the scripted back end, a fresh
// event queue, and helpers that press and release the mouse.
#pragma once
#include <gtest/gtest.h>

#include "platform/control.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/windows.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetDialogBackend(kPlatformDialogScripted);
    PlatformSetDialogScriptText("");
    PlatformResetEventQueue();
  }
  void TearDown() override {
    PlatformSetModalObserver(nullptr, nullptr);
    PlatformResetEventQueue();
  }

  static Point Global(WindowRef w, Point local) {
    Rect content;
    GetWindowBounds(w, kWindowContentRgn, &content);
    return Point{SInt16(content.top + local.v), SInt16(content.left + local.h)};
  }
  // Queues a press and takes it off the queue, as ModalDialog would before
  // handing the click to TrackControl.
  static void Press(WindowRef w, Point local) {
    PlatformPostMouse(Global(w, local), true);
    EventRecord e;
    for (int i = 0; i < 100; ++i) {
      GetNextEvent(mDownMask, &e);
      if (e.what == mouseDown) return;
    }
    ADD_FAILURE() << "press not delivered";
  }
  static void MoveTo(WindowRef w, Point local) { PlatformPostMouseMove(Global(w, local)); }
  static void Release(WindowRef w, Point local) { PlatformPostMouse(Global(w, local), false); }
};
