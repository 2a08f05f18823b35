// Making dialogs (window kind, centring) and the one-line item routines.
#include <cstring>

#include "platform/memory.h"
#include "tests/dialog/utils_fixture.h"

namespace {

// Runs the dialog helpers against the scripted platform layer. One group of tests gives
// CenterDialog bare templates and opens dialog 500 through GetNewZuvDialog under different system
// versions and resource files, then reads back the window kind and position. The other opens
// dialog 500 afresh for each test and drives the item routines on it, checking text, titles,
// values, redraws and key handling. Where events are needed, a script is set first and the modal
// call then consumes it.
const ResType kDLOG = FOUR_CHAR_CODE("DLOG");

class DialogUtilsTest : public UtilsTest {};

// The rule behind the numbers is left = (screen width - width) / 2 and top = (screen height -
// height - 20) / 3 + 20, in integer arithmetic. For 301 x 101 that gives 723 / 2 = 361 and 647 / 3
// + 20 = 235.
TEST_F(DialogUtilsTest, CenterDialogOnTheScreenBelowTheMenuBar) {
  struct Case {
    Rect screen, dialog;
    SInt16 left, top;
  } cases[] = {
      {{0, 0, 768, 1024}, {40, 60, 340, 460}, 312, 169},  // 400 x 300: (768 - 300 - 20) / 3 = 149
      {{0, 0, 768, 1024}, {0, 0, 755, 400}, 312, 18},     // taller than the space: -7 / 3 truncates to -2
      {{0, 0, 768, 1024}, {5, 5, 106, 306}, 361, 235},    // odd sizes truncate
      {{0, 0, 600, 800}, {0, 0, 700, 900}, -50, -20},     // larger than the screen: -120 / 3 = -40
  };
  Handle h = NewHandle(sizeof(DialogTemplate));
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    PlatformSetHeadlessScreenBounds(&c.screen);
    DialogTHndl t = reinterpret_cast<DialogTHndl>(h);
    (**t).boundsRect = c.dialog;
    CenterDialog(t);
    // The handle is dereferenced again after the call, because a relocatable block may have moved
    // meanwhile.
    const Rect& r = (**t).boundsRect;
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, c.dialog.right - c.dialog.left);
    EXPECT_EQ(r.bottom - r.top, c.dialog.bottom - c.dialog.top);
  }
  DisposeHandle(h);
}

// The version resource decides first: with it the kind is 1, even when the window definition is
// there too. Without it the kind depends on the system: 5 on a new one, and on an old one 2053 or
// 1 according to whether the definition can be found.
TEST_F(DialogUtilsTest, WindowKindFromVersionAndSystem) {
  struct Case {
    const char* name;
    bool version7, wdef;
    SInt32 system;
    bool gestaltFails;
    SInt16 kind;
  } cases[] = {
      {"no 0x0700 version: movable modal", false, false, 0x1000, false, 5},
      {"version 0x0700: fixed box", true, false, 0x1000, false, 1},
      {"old system with the window definition", false, true, 0x0605, false, 2053},
      {"old system without it", false, false, 0x0605, false, 1},
      {"failed system request counts as 0", false, true, 0, true, 2053},
      {"system exactly 0x0700", true, true, 0x0700, false, 1},
  };
  for (const Case& c : cases) {
    std::vector<SInt16> extra;
    if (c.version7) extra.push_back(Open(DOG_VERSION7_RSRC));
    if (c.wdef) extra.push_back(Open(DOG_WDEF_RSRC));
    PlatformSetSystemVersion(c.system, c.gestaltFails);
    // A null storage pointer lets the Dialog Manager allocate the record, and -1 puts the window
    // in front of the others.
    DialogRef d = GetNewZuvDialog(500, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(GetWindowKind(GetDialogWindow(d)), c.kind) << c.name;
    Rect content = ContentOf(d);
    EXPECT_EQ(content.left, 312) << c.name;
    EXPECT_EQ(content.top, 169) << c.name;
    // The dialog goes before the files are closed, since its window definition may come from one
    // of them.
    DisposeDialog(d);
    for (SInt16 f : extra) {
      CloseResFile(f);
      // One entry leaves files_ for each file closed, so that the next case starts with the same
      // open files as this one did.
      files_.pop_back();
    }
  }
}

TEST_F(DialogUtilsTest, TemplateStaysLoadedChangedAndNotPurgeable) {
  Handle t = GetResource(kDLOG, 500);
  ASSERT_NE(t, nullptr);
  // Made purgeable on purpose: the test of the 0x40 bit below then shows that opening the dialog
  // cleared it.
  HPurge(t);
  DialogRef d = GetNewZuvDialog(500, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(d, nullptr);
  // Getting the same handle back shows that the template was neither released nor detached.
  EXPECT_EQ(GetResource(kDLOG, 500), t);
  EXPECT_EQ(HGetState(t) & 0x40, 0);
  DialogTHndl dt = reinterpret_cast<DialogTHndl>(t);
  // The kind and the centred rectangle are written into the loaded template itself. Centring it
  // again changes nothing, as the position depends only on its size.
  EXPECT_EQ((**dt).procID, 5);
  EXPECT_EQ((**dt).boundsRect.left, 312);
  EXPECT_EQ((**dt).boundsRect.top, 169);
  DisposeDialog(d);
}

class ItemRoutinesTest : public UtilsTest {
 protected:
  void SetUp() override {
    UtilsTest::SetUp();
    dialog_ = GetNewZuvDialog(500, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp, so the dialog is gone before the base fixture
    // cleans up.
    DisposeDialog(dialog_);
    UtilsTest::TearDown();
  }
  DialogRef dialog_ = nullptr;
};

// Items 1 and 6 are controls and take the number as their title; 3, 4, 5 and 8 take it as text.
// INT32_MIN is included because its magnitude does not fit in an SInt32.
TEST_F(ItemRoutinesTest, SetDNumWritesTextOrTitle) {
  struct Case {
    DialogItemIndex item;
    SInt32 number;
    const char* text;
    bool title;
  } cases[] = {
      {3, -12, "-12", false},  {1, -12, "-12", true},          {4, 0, "0", false},
      {5, 123456, "123456", false}, {8, INT32_MIN, "-2147483648", false}, {6, 7, "7", true},
  };
  for (const Case& c : cases) {
    SetDNum(dialog_, c.item, c.number);
    EXPECT_EQ(c.title ? ControlTitle(dialog_, c.item) : ItemText(dialog_, c.item), c.text) << c.item;
  }
  SetDNum(dialog_, 7, 5);  // a user item has neither text nor title: nothing happens
}

TEST_F(ItemRoutinesTest, SetParamTextItemJoinsAndCuts) {
  const unsigned char digit[] = {1, '3'}, percent[] = {3, '0', '0', '%'};
  SetParamTextItem(dialog_, 4, digit, percent, nullptr);
  EXPECT_EQ(ItemText(dialog_, 4), "300%");
  // Three null strings clear the item instead of leaving "300%" in it.
  SetParamTextItem(dialog_, 4, nullptr, nullptr, nullptr);
  EXPECT_EQ(ItemText(dialog_, 4), "");
  unsigned char a[256], b[256], c[256];
  a[0] = 200;
  std::memset(a + 1, 'a', 200);
  b[0] = 50;
  std::memset(b + 1, 'b', 50);
  c[0] = 10;
  std::memset(c + 1, 'c', 10);
  // 200 + 50 + 10 = 260 characters, but a counted string holds 255, so only five of the last part
  // remain.
  SetParamTextItem(dialog_, 3, a, b, c);
  EXPECT_EQ(ItemText(dialog_, 3), std::string(200, 'a') + std::string(50, 'b') + std::string(5, 'c'));
}

TEST_F(ItemRoutinesTest, CheckBoxValueAndItemRectangle) {
  SetDGItem(dialog_, 6, 1);
  EXPECT_EQ(GetControlValue(reinterpret_cast<ControlRef>(ItemHandle(dialog_, 6))), 1);
  SetDGItem(dialog_, 6, 0);
  EXPECT_EQ(GetControlValue(reinterpret_cast<ControlRef>(ItemHandle(dialog_, 6))), 0);
  Rect r;
  GetDRect(dialog_, 7, &r);
  EXPECT_EQ(r.top, 130);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.bottom, 230);
  EXPECT_EQ(r.right, 220);
}

// The draw procedure receives no user pointer, so the count has to be a global.
int gDrawCount = 0;
void CountDraw(DialogRef, DialogItemIndex) { ++gDrawCount; }

TEST_F(ItemRoutinesTest, InvalItemRedrawsThatItemAndRestoresThePort) {
  WindowRef w = GetDialogWindow(dialog_);
  // This empties the update region left by opening the window; otherwise that first redraw would
  // be counted as well.
  BeginUpdate(w);  // the first update, drawn without our procedure
  EndUpdate(w);
  Rect r;
  GetDRect(dialog_, 7, &r);
  SetDialogItem(dialog_, 7, userItem, reinterpret_cast<Handle>(NewUserItemUPP(CountDraw)), &r);
  GWorldPtr world = nullptr;
  Rect small{0, 0, 4, 4};
  ASSERT_EQ(NewGWorld(&world, 32, &small, nullptr, nullptr, 0), noErr);
  // A foreign port is made current so that a port left switched by InvalItem would show.
  SetPort(world);
  gDrawCount = 0;
  InvalItem(dialog_, 3);  // does not touch item 7
  GrafPtr port;
  GetPort(&port);
  EXPECT_EQ(port, world);
  PlatformSetDialogScriptText("click 1");
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(gDrawCount, 0);
  InvalItem(dialog_, 7);
  PlatformSetDialogScriptText("click 1");
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(gDrawCount, 1);
  // The world is still the current port here, so it is deselected before being disposed of.
  SetPort(nullptr);
  DisposeGWorld(world);
}

TEST_F(ItemRoutinesTest, OutlineButtonServesReturnAndEscape) {
  // Item 6 is used rather than the customary default, item 1, so that Return must follow the
  // outlined button.
  OutlineButton(dialog_, 6);
  struct Case {
    const char* script;
    DialogItemIndex item;
  } cases[] = {{"key return", 6}, {"key escape", 2}};
  for (const Case& c : cases) {
    PlatformSetDialogScriptText(c.script);
    DialogItemIndex hit = 0;
    ZuvModalDialog(nullptr, dialog_, nullptr, &hit);
    EXPECT_EQ(hit, c.item) << c.script;
  }
}

}  // namespace
