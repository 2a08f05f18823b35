// The host's channel into the window system: which back end feeds the
// dialogs, their script, a parent window, the headless screen, and hooks that
// let tests watch and drive the event stream. The plug-in never calls these.
#pragma once
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/types.h"

enum PlatformDialogBackend {
  // A real window when $DISPLAY names a display that opens, else scripted.
  kPlatformDialogAuto = 0,
  // Events come from the dialog script (or none: every modal dialog cancels).
  kPlatformDialogScripted = 1,
  // A real window; PlatformSetDialogBackend fails when no display opens.
  kPlatformDialogWindow = 2,
};

// Chooses the back end; takes effect at once, so call it before any window
// exists. Returns noErr, or paramErr when a real window was asked for and no
// display can be opened (the scripted back end is then in use).
PLATFORM_API OSErr PlatformSetDialogBackend(enum PlatformDialogBackend backend);
// The back end in use (never kPlatformDialogAuto once a window was made).
PLATFORM_API enum PlatformDialogBackend PlatformDialogBackendInUse(void);

// The script of the scripted back end: one action a line (see the README).
// Setting a script restarts it from its first line and clears its error.
// A relative snapshot path is taken relative to the script file's folder for
// a script file, to the working directory for a script text.
PLATFORM_API void PlatformSetDialogScriptText(const char* text);
PLATFORM_API OSErr PlatformSetDialogScriptFile(const char* path);
// The first error of the script ("line N: ..."), or an empty text; a script
// stops at its first error, which cancels the modal dialog then up.
PLATFORM_API void PlatformGetDialogScriptError(char* buffer, SInt32 capacity);
// True once the script has run to its end (or stopped at an error).
PLATFORM_API Boolean PlatformDialogScriptFinished(void);

// A window of the host (an X11 window ID) that dialogs are made transient for.
PLATFORM_API void PlatformSetDialogParentWindow(uintptr_t nativeWindow);
// The name of the document the dialogs are about (UTF-8, a file's name), or
// null or "" for none. On a display a dialog with a title is then shown as
// "TITLE - NAME", so that dialogs of several documents can be told apart;
// the dialog's own title (GetWTitle) stays the template's.
PLATFORM_API void PlatformSetDialogDocumentName(const char* name);
// The main screen of the scripted back end (default 0, 0, 768, 1024).
PLATFORM_API void PlatformSetHeadlessScreenBounds(const Rect* bounds);
// What Gestalt 'sysv' answers; with fail set Gestalt fails instead. Tests only.
PLATFORM_API void PlatformSetSystemVersion(SInt32 version, Boolean fail);
// True while the arrow cursor is shown (InitCursor or SetCursor with it).
PLATFORM_API Boolean PlatformCursorIsArrow(void);

// True when the last ModalDialog call answered its dialog's cancel item (the
// Cancel button, Escape, a closed window, a script's end): a host tells a
// cancel by the user from a plug-in that declined by itself.
PLATFORM_API Boolean PlatformLastModalDialogCancelled(void);

// Ends the modal dialog that is up (or the next one) as its script's end
// would. Safe to call from any thread and from a signal handler.
PLATFORM_API void PlatformRequestDialogCancel(void);

// Observers, called on the host's thread.
typedef void (*PlatformModalObserver)(DialogRef dialog, void* refCon);
typedef void (*PlatformEventObserver)(const EventRecord* event, void* refCon);
// Called each time ModalDialog starts waiting for an event, before it does.
PLATFORM_API void PlatformSetModalObserver(PlatformModalObserver observer, void* refCon);
// Called by PlatformHostProcessEvent with every event it receives.
PLATFORM_API void PlatformSetEventObserver(PlatformEventObserver observer, void* refCon);
// A host's processEvent procedure: tells the observer, and answers an update
// event of a host window with BeginUpdate and EndUpdate.
PLATFORM_API void PlatformHostProcessEvent(EventRecord* event);

// Raw input for tests, in global coordinates, queued behind what is pending.
// A press or release also moves the mouse there.
PLATFORM_API void PlatformPostMouse(Point globalPoint, Boolean buttonDown);
PLATFORM_API void PlatformPostMouseMove(Point globalPoint);
PLATFORM_API void PlatformPostKey(UInt8 charCode, UInt16 modifiers);
// Forgets queued raw input, pending cancels and the mouse button state.
PLATFORM_API void PlatformResetEventQueue(void);
