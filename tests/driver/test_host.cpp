/*
 * Plays the host's side of the plug-in interface from memory, so a test can drive the entry point
 * and inspect what comes back. The Host constructor fills a FilterRecord with procedures, and
 * these reach their Host through one static pointer. Rows travel in a fixed order: Deliver copies
 * the requested rectangles into buffers, the plug-in works on them, and StoreOut copies the out
 * buffer back into document. Run does this around each continue, or the plug-in triggers it
 * through AdvanceState. In rows come from source and out rows from document, so results never feed
 * back into the input.
 */
#include "tests/driver/test_host.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "entry/plugin_entry.h"
#include "platform/memory.h"
#include "tests/temp_folder.h"

namespace testhost {

namespace {

// Points to the Host that was constructed or called last. Call sets it again, so several hosts can
// take turns.
Host* gHost = nullptr;

// Only the all-zero rectangle counts as empty. {3, 0, 3, 16} has no area but is not empty here.
bool Empty(const Rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

// Copies the rectangle's rows and planes of doc into buffer (interleaved).
void* CopyRows(const Rect& r, SInt16 lo, SInt16 hi, const Document& doc, std::vector<UInt8>& buffer,
               SInt32* rowBytes) {
  // A rectangle without area gives null and leaves rowBytes as it was. Any other must lie inside
  // the document, since nothing is clipped.
  if (r.bottom <= r.top || r.right <= r.left) return nullptr;
  // Both plane bounds are inclusive: 0 to 2 is three planes, so 20 pixels at 8 bits make rows of
  // 60 bytes.
  const SInt32 bps = doc.BytesPerSample(), planes = hi - lo + 1;
  *rowBytes = (r.right - r.left) * planes * bps;
  // Resizing may move the buffer, so the pointer returned for an earlier delivery must not be used
  // after this.
  buffer.assign((size_t)*rowBytes * (r.bottom - r.top), 0);
  UInt8* to = buffer.data();
  for (SInt32 y = r.top; y < r.bottom; y++)
    for (SInt32 x = r.left; x < r.right; x++)
      for (SInt32 p = lo; p <= hi; p++, to += bps) memcpy(to, doc.Sample(x, y, p), bps);
  return buffer.data();
}

void* CopyMaskRows(const Rect& r, const Document& doc, std::vector<UInt8>& buffer, SInt32* rowBytes) {
  if (r.bottom <= r.top || r.right <= r.left || doc.mask.empty()) return nullptr;
  *rowBytes = r.right - r.left;
  buffer.clear();
  // Mask rows are doc.width bytes apart in the document but packed in the buffer. The cast comes
  // first so the product is computed in size_t.
  for (SInt32 y = r.top; y < r.bottom; y++)
    buffer.insert(buffer.end(), doc.mask.begin() + (size_t)y * doc.width + r.left,
                  doc.mask.begin() + (size_t)y * doc.width + r.right);
  return buffer.data();
}

// ---- Host procedures ----

SInt16 AdvanceState() {
  Host* h = gHost;
  SInt32 call = h->advanceCalls++;
  // The error comes before any copying, so the pending out row is not stored. The default of -1
  // never matches, because calls count from 0.
  if (call == h->options.advanceErrorAtCall) return h->options.advanceError;
  // Storing must come first: Deliver refills outBuffer and deliveredOut, and the finished row
  // would be lost.
  h->StoreOut();
  h->Deliver();
  return noErr;
}

void Progress(SInt32 done, SInt32 total) { gHost->progress.push_back({done, total}); }

Boolean Abort() {
  Host* h = gHost;
  SInt32 call = h->abortCalls++;
  // Once the chosen call is reached, all later calls answer true as well. A negative setting never
  // cancels.
  return h->options.abortAtCall >= 0 && call >= h->options.abortAtCall;
}

// ---- Descriptor reading ----

PIReadDescriptor OpenRead(PIDescriptorHandle descriptor, const DescriptorKeyID* keys) {
  Host* h = gHost;
  h->keyListSeen.clear();
  // The key list ends at a zero key, and a null list is taken as having no keys.
  for (const DescriptorKeyID* k = keys; k != nullptr && *k != 0; k++) h->keyListSeen.push_back(*k);
  // Noted before the null checks, so a test sees the attempt even when no token is given out.
  h->readOpened = true;
  h->readPosition = 0;
  if (descriptor == nullptr || h->options.readTokenNull) return nullptr;
  // The token only has to be non-null: the other read procedures ignore it and go through gHost.
  return (PIReadDescriptor)h;
}

OSErr CloseRead(PIReadDescriptor) {
  gHost->readClosed = true;
  return noErr;
}

const DescriptorItem* Current() {
  Host* h = gHost;
  // readPosition is one past the item GetKey gave last, so after the first key it is 1 and the
  // item is items[0]. Zero means no key has been read yet.
  if (h->readPosition == 0 || h->readPosition > h->options.items.size()) return nullptr;
  return &h->options.items[h->readPosition - 1];
}

Boolean GetKey(PIReadDescriptor, DescriptorKeyID* key, DescriptorTypeID* type, SInt32* flags) {
  Host* h = gHost;
  // At the end the position stays put, so Current still gives the last item.
  if (h->readPosition >= h->options.items.size()) return false;
  const DescriptorItem& item = h->options.items[h->readPosition++];
  *key = item.key;
  *type = item.type;
  *flags = 0;
  return true;
}

OSErr GetInteger(PIReadDescriptor, SInt32* value) {
  const DescriptorItem* item = Current();
  if (item == nullptr) return paramErr;
  *value = item->integer;
  // The value is written even when the item carries an error, and the item's type is not checked
  // against the procedure used.
  return item->error;
}

OSErr GetFloat(PIReadDescriptor, double* value) {
  const DescriptorItem* item = Current();
  if (item == nullptr) return paramErr;
  *value = item->real;
  return item->error;
}

OSErr GetBoolean(PIReadDescriptor, Boolean* value) {
  const DescriptorItem* item = Current();
  if (item == nullptr) return paramErr;
  *value = item->flag;
  return item->error;
}

OSErr GetText(PIReadDescriptor, Handle* text) {
  const DescriptorItem* item = Current();
  if (item == nullptr) return paramErr;
  *text = NewHandle((Size)item->text.size());
  // Each call makes a new handle and the host keeps no pointer to it, so releasing it falls to the
  // caller. NewHandle can fail and give null.
  if (*text != nullptr && !item->text.empty()) memcpy(**text, item->text.data(), item->text.size());
  return item->error;
}

OSErr GetEnumerated(PIReadDescriptor, DescriptorEnumID* value) {
  const DescriptorItem* item = Current();
  if (item == nullptr) return paramErr;
  *value = item->enumValue;
  return item->error;
}

// ---- Descriptor writing ----

PIWriteDescriptor OpenWrite() {
  Host* h = gHost;
  h->writeOpened = true;
  if (h->options.writeTokenNull) return nullptr;
  return (PIWriteDescriptor)h;
}

OSErr CloseWrite(PIWriteDescriptor, PIDescriptorHandle* made) {
  // The values themselves are kept in recorded. The handle made here is a single byte, just enough
  // to be a real handle that can be passed on and disposed of.
  gHost->writeClosed = true;
  *made = NewHandle(1);
  return noErr;
}

OSErr PutInteger(PIWriteDescriptor, DescriptorKeyID key, SInt32 value) {
  DescriptorItem item;
  item.key = key;
  item.type = FOUR_CHAR_CODE("long");
  item.integer = value;
  gHost->recorded.push_back(item);
  return noErr;
}

OSErr PutFloat(PIWriteDescriptor, DescriptorKeyID key, const double* value) {
  DescriptorItem item;
  item.key = key;
  item.type = FOUR_CHAR_CODE("doub");
  // The value arrives by pointer and is copied at once, so the caller's variable may go away
  // afterwards.
  item.real = *value;
  gHost->recorded.push_back(item);
  return noErr;
}

OSErr PutBoolean(PIWriteDescriptor, DescriptorKeyID key, Boolean value) {
  DescriptorItem item;
  item.key = key;
  item.type = FOUR_CHAR_CODE("bool");
  item.flag = value;
  gHost->recorded.push_back(item);
  return noErr;
}

OSErr PutText(PIWriteDescriptor, DescriptorKeyID key, Handle text) {
  DescriptorItem item;
  item.key = key;
  item.type = FOUR_CHAR_CODE("TEXT");
  // Copying by handle size rather than up to a zero byte keeps embedded zeros and any bytes after
  // the text.
  item.text.assign(*text, (size_t)GetHandleSize(text));
  gHost->recorded.push_back(item);
  return noErr;
}

OSErr PutEnumerated(PIWriteDescriptor, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID value) {
  DescriptorItem item;
  item.key = key;
  item.type = FOUR_CHAR_CODE("enum");
  item.enumType = type;
  item.enumValue = value;
  gHost->recorded.push_back(item);
  return noErr;
}

// ---- Handle procedures ----

Handle NewHostHandle(SInt32 size) { return NewHandle(size); }
void DisposeHostHandle(Handle h) {
  gHost->hostDisposals++;
  DisposeHandle(h);
}
SInt32 HostHandleSize(Handle h) { return (SInt32)GetHandleSize(h); }
OSErr SetHostHandleSize(Handle h, SInt32 size) {
  SetHandleSize(h, size);
  // SetHandleSize returns nothing, so its outcome is read from MemError, before another memory
  // call can replace it.
  return MemError();
}

}  // namespace

Host* CurrentHost() { return gHost; }

DescriptorItem FloatItem(const char* key, double value) {
  DescriptorItem item;
  item.key = FOUR_CHAR_CODE(key);
  item.type = FOUR_CHAR_CODE("doub");
  item.real = value;
  return item;
}

Document RandomDocument(SInt16 imageMode, SInt32 depth, SInt16 planes, SInt32 width, SInt32 height, unsigned seed) {
  Document doc;
  doc.imageMode = imageMode;
  doc.depth = depth;
  doc.planes = planes;
  doc.width = width;
  doc.height = height;
  // RowBytes works from width, planes and depth, so those must be set before this line.
  doc.pixels.resize(doc.RowBytes() * height);
  // The standard fixes the sequence of mt19937, so a seed gives the same document on every
  // platform.
  std::mt19937 random(seed);
  const size_t samples = (size_t)width * height * planes;
  for (size_t i = 0; i < samples; i++) {
    UInt8* at = doc.pixels.data() + i * doc.BytesPerSample();
    if (depth == 16) {
      // The remainder by 32769 includes 32768 itself, the top of the 16-bit range.
      UInt16 v = (UInt16)(random() % 32769);
      memcpy(at, &v, 2);
    } else if (depth == 32) {
      float v = (float)(random() % 100001) / 100000.0f;
      memcpy(at, &v, 4);
    } else {
      *at = (UInt8)(random() & 0xFF);
    }
  }
  return doc;
}

Host::Host(const Document& from, const Options& opts)
    : entry(PluginEntry), options(opts), source(from), document(from) {
  // Zeroing first leaves every field that is not set below at null or 0.
  memset(&record, 0, sizeof(record));
  memset(&descriptorParameters, 0, sizeof(descriptorParameters));
  memset(&readProcs, 0, sizeof(readProcs));
  memset(&writeProcs, 0, sizeof(writeProcs));
  memset(&handles, 0, sizeof(handles));

  record.imageMode = source.imageMode;
  record.depth = source.depth;
  record.planes = source.planes;
  record.filterRect = options.filterRect;
  // An image of 3 rows by 20 columns gives {0, 0, 3, 20}. The casts need sizes that fit in 16
  // bits.
  if (Empty(record.filterRect)) record.filterRect = Rect{0, 0, (SInt16)source.height, (SInt16)source.width};
  record.haveMask = !source.mask.empty();
  // Without this procedure the plug-in has to return to the host between rows, which is what the
  // continue loop in Run serves.
  record.advanceState = options.advanceState ? AdvanceState : nullptr;
  record.progressProc = Progress;
  record.abortProc = Abort;

  handles.handleProcsVersion = 1;
  handles.numHandleProcs = 4;
  handles.newProc = NewHostHandle;
  handles.disposeProc = DisposeHostHandle;
  handles.getSizeProc = HostHandleSize;
  handles.setSizeProc = SetHostHandleSize;
  // The record points at members of this object here and below, so a Host must stay at its
  // address.
  record.handleProcs = options.handleProcs ? &handles : nullptr;

  readProcs.readDescriptorProcsVersion = kCurrentReadDescriptorProcsVersion;
  readProcs.numReadDescriptorProcs = kCurrentReadDescriptorProcsCount;
  readProcs.openReadDescriptorProc = OpenRead;
  readProcs.closeReadDescriptorProc = CloseRead;
  readProcs.getKeyProc = GetKey;
  readProcs.getIntegerProc = GetInteger;
  readProcs.getFloatProc = GetFloat;
  readProcs.getBooleanProc = GetBoolean;
  readProcs.getTextProc = GetText;
  readProcs.getEnumeratedProc = GetEnumerated;
  writeProcs.writeDescriptorProcsVersion = kCurrentWriteDescriptorProcsVersion;
  writeProcs.numWriteDescriptorProcs = kCurrentWriteDescriptorProcsCount;
  writeProcs.openWriteDescriptorProc = OpenWrite;
  writeProcs.closeWriteDescriptorProc = CloseWrite;
  writeProcs.putIntegerProc = PutInteger;
  writeProcs.putFloatProc = PutFloat;
  writeProcs.putBooleanProc = PutBoolean;
  writeProcs.putTextProc = PutText;
  writeProcs.putEnumeratedProc = PutEnumerated;
  descriptorParameters.descriptorParametersVersion = 0;
  descriptorParameters.playInfo = options.playInfo;
  descriptorParameters.recordInfo = 1;
  descriptorParameters.readDescriptorProcs = &readProcs;
  descriptorParameters.writeDescriptorProcs = &writeProcs;
  // The handle's content is not used: OpenRead only checks it for null, and the values come from
  // options.items.
  if (options.playback) {
    playedDescriptor = NewHandle(1);
    descriptorParameters.descriptor = playedDescriptor;
  }
  record.descriptorParameters = options.descriptorSuite ? &descriptorParameters : nullptr;
  gHost = this;
}

Host::~Host() {
  // This releases whichever descriptor is in place now. The played one is not freed separately, as
  // that would dispose of it twice when it is still there.
  if (descriptorParameters.descriptor != nullptr) DisposeHandle(descriptorParameters.descriptor);
  if (record.parameters != nullptr) DisposeHandle(record.parameters);
  if (data != 0) DisposeHandle((Handle)data);
  if (gHost == this) gHost = nullptr;
}

SInt16 Host::Call(SInt16 selector) {
  gHost = this;
  // Starting from a nonzero value keeps an entry point that never sets its result from passing as
  // noErr.
  SInt16 result = 12345;
  entry(selector, &record, &data, &result);
  return result;
}

// The mask rectangle is not looked at, so it alone does not keep Run going.
bool Host::RectsEmpty() const { return Empty(record.inRect) && Empty(record.outRect); }

void Host::Deliver() {
  SInt32 rowBytes = 0;
  record.inData = CopyRows(record.inRect, record.inLoPlane, record.inHiPlane, source, inBuffer, &rowBytes);
  record.inRowBytes = rowBytes;
  // The out buffer starts with the document's current pixels, so samples the plug-in leaves alone
  // are stored back unchanged.
  record.outData = CopyRows(record.outRect, record.outLoPlane, record.outHiPlane, document, outBuffer, &rowBytes);
  record.outRowBytes = rowBytes;
  // The plug-in may set outRect to its next request before the row is stored, so the delivered
  // rectangle is remembered here.
  deliveredOut = record.outData != nullptr ? record.outRect : Rect{0, 0, 0, 0};
  record.maskData = record.haveMask ? CopyMaskRows(record.maskRect, source, maskBuffer, &rowBytes) : nullptr;
  record.maskRowBytes = rowBytes;
}

void Host::StoreOut() {
  if (Empty(deliveredOut)) return;
  const Rect r = deliveredOut;
  const SInt32 bps = document.BytesPerSample();
  const UInt8* from = outBuffer.data();
  // The plane range is read from the record now, not at delivery, so it must be unchanged since
  // Deliver for the buffer to line up.
  for (SInt32 y = r.top; y < r.bottom; y++)
    for (SInt32 x = r.left; x < r.right; x++)
      for (SInt32 p = record.outLoPlane; p <= record.outHiPlane; p++, from += bps)
        memcpy(document.Sample(x, y, p), from, bps);
  // Clearing this makes a second StoreOut without a new delivery do nothing.
  deliveredOut = Rect{0, 0, 0, 0};
}

SInt16 Host::Run() {
  SInt16 first = noErr;
  auto note = [&first](SInt16 r) {
    if (first == noErr) first = r;
  };
  if (options.callParameters) note(Call(filterSelectorParameters));
  note(Call(filterSelectorPrepare));
  SInt16 result = Call(filterSelectorStart);
  note(result);
  if (options.advanceState) {
    // AdvanceState stores a row only when the next one is asked for, so a row delivered last may
    // still be waiting here.
    if (result == noErr) StoreOut();
  } else {
    // Either an error or empty in and out rectangles ends the loop. On an error the delivered row
    // is dropped, not stored.
    while (result == noErr && !RectsEmpty()) {
      Deliver();
      result = Call(filterSelectorContinue);
      continueCalls++;
      phasesSeen.push_back(Globals().phase);
      if (result == noErr) StoreOut();
    }
    note(result);
  }
  // Finish is called even after an error or a cancel, and its own result is not part of what Run
  // returns.
  Call(filterSelectorFinish);
  return first;
}

PluginGlobals Host::Globals() const {
  PluginGlobals globals;
  // The storage word must already hold a handle, so at least one Call has to come first. Pointers
  // in the copy still refer to the plug-in's own images.
  memcpy(&globals, *(Handle)data, sizeof(globals));
  return globals;
}

// ---- Preferences folder ----

PrefsFolder::PrefsFolder() {
  folder = dogtest::MakeTempFolder("dog-prefs");
  // The variable is set for the whole process and not restored, so the folder created last is the
  // one in use.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

PrefsFolder::~PrefsFolder() { dogtest::RemoveTempFolder(folder); }

std::string PrefsFolder::FilePath() const { return folder + "/NORVpref"; }

std::vector<UInt8> PrefsFolder::Read() const {
  std::ifstream in(FilePath(), std::ios::binary);
  // A missing file and an empty one both read as no bytes.
  if (!in) return {};
  return std::vector<UInt8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PrefsFolder::Write(const std::vector<UInt8>& bytes) const {
  std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// Removing a file that does not exist is not an error for std::filesystem::remove.
void PrefsFolder::Remove() const { std::filesystem::remove(FilePath()); }

float FloatAt(const std::vector<UInt8>& bytes, size_t offset) {
  float value;
  // memcpy allows any offset, aligned or not, but the four bytes from there must lie within the
  // block.
  memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

void PutFloat(std::vector<UInt8>& bytes, size_t offset, float value) {
  memcpy(bytes.data() + offset, &value, sizeof(value));
}

}  // namespace testhost
