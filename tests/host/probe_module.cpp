// A test module of the plug-in interface, independent of the filter: it
// inverts the samples of the planes it requests, tile by tile, and records
// what it saw. Its behaviour comes from the descriptor played back to it:
//   'tile' integer   rows per request (default 1)
//   'plLo' 'plHi'    integer plane range requested (default every plane)
//   'errc' 'errt'    integer: continue returns errc at tile errt
//   'wait'           integer: microseconds to sleep in every tile
//   'stal'           integer: milliseconds to sleep in the first tile without
//                    asking abortProc (a plug-in that does not answer)
//   'name' text, 'scal' float, 'unit' enumerated, 'flag' boolean: echoed back
// It records: 'runs' (runs since load, kept in the data word), 'rows', 'mskS'
// (sum of the mask bytes it received), 'mode' (enumerated, type 'mode') and
// the echoes. ProbeLastRun() tells tests what the host did.
#include "interface/host_interface.h"
#include "platform/memory.h"
#include "tests/host/probe_stats.h"

#include <time.h>

#include <cerrno>
#include <cstring>

namespace {

// The defaults stand for keys the descriptor leaves out. A negative hi means the last plane and is
// resolved at start; errorTile -1 matches no tile, since tiles count from 0. The have flags mark
// which values to echo.
struct ProbeConfig {
  SInt32 tile = 1;
  SInt32 lo = 0;
  SInt32 hi = -1;
  SInt32 errorCode = 0;
  SInt32 errorTile = -1;
  SInt32 waitMicroseconds = 0;
  SInt32 stallMilliseconds = 0;
  bool haveName = false, haveScale = false, haveUnit = false, haveFlag = false;
  char name[64] = {};
  double scale = 0;
  DescriptorEnumID unit = 0;
  Boolean flag = 0;
};

// This lives in zeroed handle memory and its constructor is not run, so the initialisers of
// ProbeConfig count only once ReadConfig assigns a fresh one. Members must stay plain data, as no
// destructor runs either.
struct ProbeGlobals {
  SInt32 runs;
  ProbeConfig config;
  SInt32 nextTop;  // first row of the next tile
  SInt32 tileIndex;
  SInt32 rows;
  SInt32 maskSum;
};

}  // namespace

// Kept outside the globals handle so that tests can read it after the run without the data word.
// ProbeLastRun returns a copy.
static ProbeRunStats gStats;

extern "C" __attribute__((visibility("default"))) ProbeRunStats ProbeLastRun() { return gStats; }

namespace {

// Both procedure tables are checked for presence and for enough entries before any call through
// them. ReadConfig and Record do nothing if this fails, so the probe still runs, on its defaults.
bool SuiteUsable(const FilterRecord* r) {
  const PIDescriptorParameters* p = r->descriptorParameters;
  return p && p->descriptorParametersVersion == 0 && p->readDescriptorProcs && p->writeDescriptorProcs &&
         p->readDescriptorProcs->numReadDescriptorProcs >= 18 && p->writeDescriptorProcs->numWriteDescriptorProcs >= 16;
}

// A handle goes back through the host's own suite when that is offered in version 1, otherwise
// through the platform's call.
void DisposeWithHost(FilterRecord* r, Handle h) {
  if (r->handleProcs && r->handleProcs->handleProcsVersion == 1 && r->handleProcs->disposeProc)
    r->handleProcs->disposeProc(h);
  else
    DisposeHandle(h);
}

// Resets the settings before anything can return early, so a run never inherits those of the run
// before. A descriptor that opens is used up here: it is disposed and the field cleared, and
// Record puts a new one in its place.
void ReadConfig(FilterRecord* r, ProbeConfig* c) {
  *c = ProbeConfig{};
  if (!SuiteUsable(r)) return;
  PIDescriptorParameters* p = r->descriptorParameters;
  ReadDescriptorProcs* rd = p->readDescriptorProcs;
  static const DescriptorKeyID keys[] = {FOUR_CHAR_CODE("tile"), 0};
  PIReadDescriptor token = rd->openReadDescriptorProc(p->descriptor, keys);
  if (!token) return;
  gStats.descriptorRead = true;
  DescriptorKeyID key;
  DescriptorTypeID type;
  SInt32 flags;
  while (rd->getKeyProc(token, &key, &type, &flags)) {
    if (key == FOUR_CHAR_CODE("tile")) rd->getIntegerProc(token, &c->tile);
    if (key == FOUR_CHAR_CODE("plLo")) rd->getIntegerProc(token, &c->lo);
    if (key == FOUR_CHAR_CODE("plHi")) rd->getIntegerProc(token, &c->hi);
    if (key == FOUR_CHAR_CODE("errc")) rd->getIntegerProc(token, &c->errorCode);
    if (key == FOUR_CHAR_CODE("errt")) rd->getIntegerProc(token, &c->errorTile);
    if (key == FOUR_CHAR_CODE("wait")) rd->getIntegerProc(token, &c->waitMicroseconds);
    if (key == FOUR_CHAR_CODE("stal")) rd->getIntegerProc(token, &c->stallMilliseconds);
    // The echoed values set their flag only if the read succeeded, so a failed one is not written
    // back.
    if (key == FOUR_CHAR_CODE("scal")) c->haveScale = rd->getFloatProc(token, &c->scale) == noErr;
    if (key == FOUR_CHAR_CODE("unit")) c->haveUnit = rd->getEnumeratedProc(token, &c->unit) == noErr;
    if (key == FOUR_CHAR_CODE("flag")) c->haveFlag = rd->getBooleanProc(token, &c->flag) == noErr;
    if (key == FOUR_CHAR_CODE("name")) {
      Handle text = nullptr;
      if (rd->getTextProc(token, &text) == noErr && text) {
        // The text need not end with a NUL, so at most 63 bytes are copied and one is added. A
        // 100-byte handle gives 63 characters and the NUL in name[63].
        const Size n = GetHandleSize(text) < 63 ? GetHandleSize(text) : 63;
        std::memcpy(c->name, *text, size_t(n));
        c->name[n] = 0;
        c->haveName = true;
        DisposeHandle(text);
      }
    }
  }
  rd->closeReadDescriptorProc(token);
  if (p->descriptor) DisposeWithHost(r, p->descriptor);
  p->descriptor = nullptr;
}

// Runs after the last tile only. A run that ends in an error or a cancel returns before this and
// leaves no new descriptor.
void Record(FilterRecord* r, const ProbeGlobals* g) {
  if (!SuiteUsable(r)) return;
  PIDescriptorParameters* p = r->descriptorParameters;
  WriteDescriptorProcs* wd = p->writeDescriptorProcs;
  PIWriteDescriptor token = wd->openWriteDescriptorProc();
  if (!token) return;
  wd->putIntegerProc(token, FOUR_CHAR_CODE("runs"), g->runs);
  wd->putIntegerProc(token, FOUR_CHAR_CODE("rows"), g->rows);
  wd->putIntegerProc(token, FOUR_CHAR_CODE("mskS"), g->maskSum);
  wd->putEnumeratedProc(token, FOUR_CHAR_CODE("mode"), FOUR_CHAR_CODE("mode"), DescriptorEnumID(r->imageMode));
  const ProbeConfig& c = g->config;
  if (c.haveScale) wd->putFloatProc(token, FOUR_CHAR_CODE("scal"), &c.scale);
  if (c.haveUnit) wd->putEnumeratedProc(token, FOUR_CHAR_CODE("unit"), FOUR_CHAR_CODE("UniT"), c.unit);
  if (c.haveFlag) wd->putBooleanProc(token, FOUR_CHAR_CODE("flag"), c.flag);
  if (c.haveName) {
    // A text handle with trailing bytes after the NUL, as plug-ins pass them.
    Handle text = NewHandleClear(514);
    if (text) {
      std::strcpy(*text, c.name);
      (*text)[strlen(c.name) + 1] = 'X';
      wd->putTextProc(token, FOUR_CHAR_CODE("name"), text);
      DisposeHandle(text);
    }
  }
  // Normally null after ReadConfig, but an input descriptor that could not be opened is still here
  // and would leak when replaced.
  if (p->descriptor) DisposeWithHost(r, p->descriptor);
  p->descriptor = nullptr;
  PIDescriptorHandle made = nullptr;
  wd->closeWriteDescriptorProc(token, &made);
  p->descriptor = made;
  p->recordInfo = plugInDialogOptional;
}

// Rect holds 16-bit coordinates, so callers must keep within -32768 to 32767.
void SetRect16(Rect* r, SInt32 top, SInt32 left, SInt32 bottom, SInt32 right) {
  r->top = SInt16(top);
  r->left = SInt16(left);
  r->bottom = SInt16(bottom);
  r->right = SInt16(right);
}

// Asks for the next band of full-width rows, cut at the bottom of the filter area: 10 rows with
// tile 4 give 0-4, 4-8 and 8-10. Input and output use the same rectangle and planes, which
// InvertTile relies on.
void RequestTile(FilterRecord* r, ProbeGlobals* g) {
  const Rect& f = r->filterRect;
  SInt32 bottom = g->nextTop + g->config.tile;
  if (bottom > f.bottom) bottom = f.bottom;
  SetRect16(&r->inRect, g->nextTop, f.left, bottom, f.right);
  r->outRect = r->inRect;
  r->maskRect = r->haveMask ? r->inRect : Rect{0, 0, 0, 0};
  r->inLoPlane = r->outLoPlane = SInt16(g->config.lo);
  r->inHiPlane = r->outHiPlane = SInt16(g->config.hi);
}

// Samples are interleaved and hiPlane is inclusive, so planes 0 to 2 over 10 pixels make 30
// samples a row. Input and output rows are stepped separately because their row bytes may differ.
void InvertTile(FilterRecord* r) {
  const SInt32 width = r->outRect.right - r->outRect.left;
  const SInt32 height = r->outRect.bottom - r->outRect.top;
  const SInt32 samples = width * (r->outHiPlane - r->outLoPlane + 1);
  for (SInt32 y = 0; y < height; ++y) {
    const char* in = static_cast<const char*>(r->inData) + y * r->inRowBytes;
    char* out = static_cast<char*>(r->outData) + y * r->outRowBytes;
    for (SInt32 i = 0; i < samples; ++i) {
      if (r->depth == 8) {
        reinterpret_cast<UInt8*>(out)[i] = UInt8(255 - reinterpret_cast<const UInt8*>(in)[i]);
      } else if (r->depth == 16) {
        // The host's 16-bit white is 32768, not 65535, so 0 and 32768 change places.
        reinterpret_cast<UInt16*>(out)[i] = UInt16(32768 - reinterpret_cast<const UInt16*>(in)[i]);
      } else {
        reinterpret_cast<float*>(out)[i] = 1.0f - reinterpret_cast<const float*>(in)[i];
      }
    }
  }
}

// Sleeps the whole time even when signals interrupt the sleep.
void SleepFor(long microseconds) {
  // 1500000 microseconds become 1 second and 500000000 nanoseconds. nanosleep stores the time left
  // in the same variable, so a retry sleeps only the rest.
  timespec left{microseconds / 1000000, (microseconds % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Handles the tile the host has just delivered, then leaves the next request in the record, or
// empty rectangles when done. The delays come first, so a host that cancels meanwhile is noticed
// before any sample is written.
SInt16 DoContinue(FilterRecord* r, ProbeGlobals* g) {
  gStats.continues++;
  if (g->tileIndex == 0 && g->config.stallMilliseconds > 0) SleepFor(long(g->config.stallMilliseconds) * 1000);
  if (g->config.waitMicroseconds > 0) SleepFor(g->config.waitMicroseconds);
  if (g->config.errorTile == g->tileIndex) return SInt16(g->config.errorCode);
  if (r->abortProc && r->abortProc()) {
    gStats.abortAnswersTrue++;
    return userCanceledErr;
  }
  if (!r->inData || !r->outData) return paramErr;
  InvertTile(r);
  const SInt32 tileRows = r->outRect.bottom - r->outRect.top;
  if (r->haveMask && r->maskData) {
    const SInt32 width = r->maskRect.right - r->maskRect.left;
    // The mask was requested with the tile's own rectangle, so the tile's row count holds for it
    // too.
    for (SInt32 y = 0; y < tileRows; ++y)
      for (SInt32 x = 0; x < width; ++x)
        g->maskSum += static_cast<const UInt8*>(r->maskData)[y * r->maskRowBytes + x];
  }
  g->rows += tileRows;
  g->tileIndex++;
  // Must be set before RequestTile, which starts the next band here.
  g->nextTop = r->outRect.bottom;
  const SInt32 height = r->filterRect.bottom - r->filterRect.top;
  if (r->progressProc) {
    // Progress is relative to the filter area: with rows 10 to 30 and a tile ending at 18, it
    // reports 8 of 20.
    r->progressProc(g->nextTop - r->filterRect.top, height);
    gStats.progressCalls++;
  }
  if (g->nextTop >= r->filterRect.bottom) {
    Record(r, g);
    // Empty rectangles are the sign that no more tiles are wanted, for the host and for the loop
    // in DoStart.
    SetRect16(&r->inRect, 0, 0, 0, 0);
    SetRect16(&r->outRect, 0, 0, 0, 0);
    SetRect16(&r->maskRect, 0, 0, 0, 0);
    return noErr;
  }
  RequestTile(r, g);
  return noErr;
}

// Serves two kinds of host. Without advanceState it returns after the first request and the host
// calls continue for each tile; with it, all tiles are run here through the same DoContinue.
SInt16 DoStart(FilterRecord* r, ProbeGlobals* g) {
  gStats.starts++;
  // The only counter not reset here, so it grows over all runs that share the data word.
  g->runs++;
  ReadConfig(r, &g->config);
  if (g->config.hi < 0) g->config.hi = r->planes - 1;
  // A tile of zero rows would never move nextTop, and the run would not end.
  if (g->config.tile < 1) g->config.tile = 1;
  g->nextTop = r->filterRect.top;
  g->tileIndex = 0;
  g->rows = 0;
  g->maskSum = 0;
  if (r->processEvent) r->processEvent(nullptr);
  RequestTile(r, g);
  if (!r->advanceState) return noErr;
  for (;;) {
    // The request must be fulfilled before DoContinue looks at the data; an error from the host
    // ends the run at once.
    SInt16 err = r->advanceState();
    if (err) return err;
    err = DoContinue(r, g);
    if (err) return err;
    if (r->inRect.bottom == 0 && r->inRect.right == 0 && r->outRect.bottom == 0 && r->outRect.right == 0) return noErr;
  }
}

}  // namespace

// The entry point; C++ reserves the name main for programs, so the symbol is
// named through the assembler.
extern "C" __attribute__((visibility("default"))) void ProbeEntry(SInt16 selector, FilterRecord* record,
                                                                  intptr_t* data, SInt16* result) __asm__("main");

// The data word is zero on the first call, whichever selector that is. The handle made then is
// stored in it and found again on later calls.
void ProbeEntry(SInt16 selector, FilterRecord* record, intptr_t* data, SInt16* result) {
  if (*data == 0) {
    Handle h = NewHandleClear(sizeof(ProbeGlobals));
    if (!h) {
      *result = memFullErr;
      return;
    }
    *data = reinterpret_cast<intptr_t>(h);
  }
  ProbeGlobals* g = reinterpret_cast<ProbeGlobals*>(*reinterpret_cast<Handle>(*data));
  *result = noErr;
  switch (selector) {
    case filterSelectorParameters:
      if (!record->parameters) record->parameters = NewHandleClear(4);
      break;
    case filterSelectorPrepare:
      record->bufferSpace = 0;
      break;
    case filterSelectorStart:
      // Cleared at start and not at finish, so the figures of a run stay readable until the next
      // one begins.
      gStats = ProbeRunStats{};
      *result = DoStart(record, g);
      break;
    case filterSelectorContinue:
      *result = DoContinue(record, g);
      break;
    case filterSelectorFinish:
      gStats.finishes++;
      break;
    default:
      *result = filterBadParameters;
  }
}
