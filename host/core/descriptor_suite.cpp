// Descriptor read and write procedures of the host. Every procedure is called
// by the plug-in, so none lets an exception escape: allocation failures become
// memFullErr (or a null token).
#include "host/core/descriptor_suite.h"

#include "platform/memory.h"

#include <cstring>
#include <new>

namespace hostcore {

// Holds its own unflattened copy, so reading no longer depends on the handle it was opened from.
// The list is not changed after OpenReader, which keeps the pointer in current valid until the
// token is deleted.
struct DescriptorSuite::ReadToken {
  Descriptor descriptor;
  size_t next = 0;                           // index of the value getKeyProc delivers next
  const DescriptorValue* current = nullptr;  // the value of the last key delivered
};

// Collects the values put so far; they become a handle only when CloseWriter flattens them.
struct DescriptorSuite::WriteToken {
  Descriptor descriptor;
};

namespace {

// The procedures have no context argument, so this is how they find their suite. Activation sets
// and restores it; while it is null they refuse every call.
thread_local DescriptorSuite* gActiveSuite = nullptr;

// A token of the active suite, or null for anything else (a stale or
// foreign token is refused rather than followed).
DescriptorSuite::ReadToken* ReaderOf(PIReadDescriptor token) {
  // The cast pointer is only compared by address in Owns and is not dereferenced until it has been
  // found there.
  auto* reader = reinterpret_cast<DescriptorSuite::ReadToken*>(token);
  return gActiveSuite && reader && gActiveSuite->Owns(reader) ? reader : nullptr;
}
DescriptorSuite::WriteToken* WriterOf(PIWriteDescriptor token) {
  // Owns is overloaded on the token type, so this looks in the writers and a read token passed to
  // a write procedure is refused.
  auto* writer = reinterpret_cast<DescriptorSuite::WriteToken*>(token);
  return gActiveSuite && writer && gActiveSuite->Owns(writer) ? writer : nullptr;
}

// The value under the reader's cursor, or null when there is none.
const DescriptorValue* Current(PIReadDescriptor token) {
  // Null covers three cases: an unknown token, no key asked for yet, and a reader past its last
  // value. The getters answer paramErr to all three.
  DescriptorSuite::ReadToken* reader = ReaderOf(token);
  return reader ? reader->current : nullptr;
}

void CountRead() {
  if (gActiveSuite) gActiveSuite->mutable_activity()->valuesRead++;
}

// Null also tells the plug-in that the handle held no descriptor or that no token could be
// allocated.
PIReadDescriptor OpenRead(PIDescriptorHandle descriptor, const DescriptorKeyID*) {
  if (!gActiveSuite) return nullptr;
  return reinterpret_cast<PIReadDescriptor>(gActiveSuite->OpenReader(descriptor));
}

OSErr CloseRead(PIReadDescriptor token) {
  DescriptorSuite::ReadToken* reader = ReaderOf(token);
  // Tested here because CloseReader returns nothing and could not report an unknown token.
  if (!reader) return paramErr;
  gActiveSuite->CloseReader(reader);
  return noErr;
}

// Moves the cursor; the getters only look at it. With two values, the calls deliver index 0, then
// 1, and the third finds next at 2, clears current and returns false. Clearing it keeps a getter
// called after the end from delivering the last value again.
Boolean GetKey(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type, SInt32* flags) {
  DescriptorSuite::ReadToken* reader = ReaderOf(token);
  if (!reader) return false;
  if (reader->next >= reader->descriptor.values.size()) {
    reader->current = nullptr;
    return false;
  }
  reader->current = &reader->descriptor.values[reader->next++];
  if (key) *key = reader->current->key;
  if (type) *type = TypeOf(reader->current->kind);
  if (flags) *flags = 0;
  return true;
}

// The getters share this pattern: paramErr without a current value or a destination, then the
// check of kind, and only a successful read stores a value and is counted. The cursor stays, so
// the same value can be read repeatedly.
OSErr GetInteger(PIReadDescriptor token, SInt32* value) {
  const DescriptorValue* v = Current(token);
  if (!v || !value) return paramErr;
  if (v->kind != ValueKind::Integer) return kErrWrongDataType;
  *value = v->integer;
  CountRead();
  return noErr;
}

OSErr GetFloat(PIReadDescriptor token, double* value) {
  const DescriptorValue* v = Current(token);
  if (!v || !value) return paramErr;
  if (v->kind == ValueKind::Float) {
    *value = v->real;
  } else if (v->kind == ValueKind::Integer) {
    *value = double(v->integer);
  } else {
    return kErrWrongDataType;
  }
  CountRead();
  return noErr;
}

OSErr GetBoolean(PIReadDescriptor token, Boolean* value) {
  const DescriptorValue* v = Current(token);
  if (!v || !value) return paramErr;
  if (v->kind != ValueKind::Boolean) return kErrWrongDataType;
  *value = v->boolean ? 1 : 0;
  CountRead();
  return noErr;
}

// The text goes to the plug-in in a new handle of its own, without a NUL;
// the plug-in releases it.
OSErr GetText(PIReadDescriptor token, Handle* text) {
  const DescriptorValue* v = Current(token);
  if (!v || !text) return paramErr;
  if (v->kind != ValueKind::Text) return kErrWrongDataType;
  Handle h = NewHandle(Size(v->text.size()));
  if (!h) return memFullErr;
  // Empty text still yields a handle, of size 0, with nothing to copy. The caller's pointer is set
  // only after allocation succeeded.
  if (!v->text.empty()) std::memcpy(*h, v->text.data(), v->text.size());
  *text = h;
  CountRead();
  return noErr;
}

// Delivers the value without its enumeration type, and GetKey reports only that the kind is
// enumerated, so the plug-in must know the type from the key.
OSErr GetEnumerated(PIReadDescriptor token, DescriptorEnumID* value) {
  const DescriptorValue* v = Current(token);
  if (!v || !value) return paramErr;
  if (v->kind != ValueKind::Enumerated) return kErrWrongDataType;
  *value = v->enumValue;
  CountRead();
  return noErr;
}

PIWriteDescriptor OpenWrite() {
  if (!gActiveSuite) return nullptr;
  return reinterpret_cast<PIWriteDescriptor>(gActiveSuite->OpenWriter());
}

OSErr CloseWrite(PIWriteDescriptor token, PIDescriptorHandle* newDescriptor) {
  DescriptorSuite::WriteToken* writer = WriterOf(token);
  if (!writer) return paramErr;
  return gActiveSuite->CloseWriter(writer, newDescriptor);
}

// Common path of the put procedures. Putting a key twice leaves one value in the descriptor but
// adds 2 to valuesWritten, which counts successful calls.
OSErr Put(PIWriteDescriptor token, DescriptorValue value) {
  DescriptorSuite::WriteToken* writer = WriterOf(token);
  if (!writer) return paramErr;
  try {
    SetValue(&writer->descriptor, std::move(value));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  gActiveSuite->mutable_activity()->valuesWritten++;
  return noErr;
}

OSErr PutInteger(PIWriteDescriptor token, DescriptorKeyID key, SInt32 value) {
  return Put(token, IntegerValue(key, value));
}

OSErr PutFloat(PIWriteDescriptor token, DescriptorKeyID key, const double* value) {
  // The number comes by pointer, unlike the other put procedures, so null is refused before it is
  // read.
  if (!value) return paramErr;
  return Put(token, FloatValue(key, *value));
}

OSErr PutBoolean(PIWriteDescriptor token, DescriptorKeyID key, Boolean value) {
  // Any nonzero byte counts as true; GetBoolean later gives it back as 1.
  return Put(token, BooleanValue(key, value != 0));
}

// The text is the handle's bytes up to its first NUL or its end.
OSErr PutText(PIWriteDescriptor token, DescriptorKeyID key, Handle text) {
  if (!text || !*text) return paramErr;
  // Needed besides the try in Put, because the string is built here, before Put is entered.
  try {
    const size_t size = size_t(GetHandleSize(text));
    const void* nul = std::memchr(*text, 0, size);
    // Six bytes "abc", NUL, "xy" give length 3; without a NUL the full handle size counts.
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - *text) : size;
    return Put(token, TextValue(key, std::string(*text, length)));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

OSErr PutEnumerated(PIWriteDescriptor token, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID value) {
  // The type argument is stored as enumType, not as the kind of the value.
  return Put(token, EnumeratedValue(key, type, value));
}

}  // namespace

// The parameters point at the two tables inside this same object, so they are valid only while the
// suite lives, and a copy would point into the original.
DescriptorSuite::DescriptorSuite() {
  readProcs_.readDescriptorProcsVersion = kCurrentReadDescriptorProcsVersion;
  readProcs_.numReadDescriptorProcs = kCurrentReadDescriptorProcsCount;
  readProcs_.openReadDescriptorProc = OpenRead;
  readProcs_.closeReadDescriptorProc = CloseRead;
  readProcs_.getKeyProc = GetKey;
  readProcs_.getIntegerProc = GetInteger;
  readProcs_.getFloatProc = GetFloat;
  readProcs_.getBooleanProc = GetBoolean;
  readProcs_.getTextProc = GetText;
  readProcs_.getEnumeratedProc = GetEnumerated;

  writeProcs_.writeDescriptorProcsVersion = kCurrentWriteDescriptorProcsVersion;
  writeProcs_.numWriteDescriptorProcs = kCurrentWriteDescriptorProcsCount;
  writeProcs_.openWriteDescriptorProc = OpenWrite;
  writeProcs_.closeWriteDescriptorProc = CloseWrite;
  writeProcs_.putIntegerProc = PutInteger;
  writeProcs_.putFloatProc = PutFloat;
  writeProcs_.putBooleanProc = PutBoolean;
  writeProcs_.putTextProc = PutText;
  writeProcs_.putEnumeratedProc = PutEnumerated;

  parameters_.descriptorParametersVersion = 0;
  // Initial values only: Prepare sets both dialog fields again before a run.
  parameters_.playInfo = plugInDialogDontDisplay;
  parameters_.recordInfo = plugInDialogOptional;
  parameters_.descriptor = nullptr;
  parameters_.readDescriptorProcs = &readProcs_;
  parameters_.writeDescriptorProcs = &writeProcs_;
}

DescriptorSuite::~DescriptorSuite() {
  // Tokens the plug-in never closed belong to the host.
  for (ReadToken* t : readers_) delete t;
  for (WriteToken* t : writers_) delete t;
  if (parameters_.descriptor) DisposeHandle(parameters_.descriptor);
}

OSErr DescriptorSuite::Prepare(const std::optional<Descriptor>& playback, SInt16 playInfo) {
  if (parameters_.descriptor) DisposeHandle(parameters_.descriptor);
  // Cleared at once, so that neither the return without playback nor a failed flattening leaves a
  // released handle in the parameters.
  parameters_.descriptor = nullptr;
  parameters_.playInfo = playInfo;
  parameters_.recordInfo = plugInDialogOptional;
  if (!playback) return noErr;
  // This handle is not entered in recorded_, which is how TakeRecorded tells the played descriptor
  // from a recorded one.
  parameters_.descriptor = FlattenDescriptor(*playback);
  return parameters_.descriptor ? noErr : memFullErr;
}

// Call it after the plug-in's last selector, since it releases the handle. The result is empty
// when no handle is left, when the playback handle is still in place, or when the recorded one
// cannot be read back.
std::optional<Descriptor> DescriptorSuite::TakeRecorded() {
  std::optional<Descriptor> recorded;
  Handle left = parameters_.descriptor;
  // Ownership passes to this function; otherwise the destructor would dispose of the handle a
  // second time.
  parameters_.descriptor = nullptr;
  if (!left) return recorded;
  if (recorded_.count(left)) {
    Descriptor d;
    if (UnflattenDescriptor(left, &d)) recorded = std::move(d);
    // The address is dropped before the handle is released, because a later handle may get the
    // same address and would pass for a recorded one.
    recorded_.erase(left);
  }
  DisposeHandle(left);
  return recorded;
}

DescriptorSuite::ReadToken* DescriptorSuite::OpenReader(Handle descriptor) {
  Descriptor d;
  if (!UnflattenDescriptor(descriptor, &d)) return nullptr;
  ReadToken* token = new (std::nothrow) ReadToken;
  if (!token) return nullptr;
  // The insert can fail for lack of memory; the token is then deleted, as no set would know it for
  // later cleanup. OpenWriter does the same.
  try {
    token->descriptor = std::move(d);
    readers_.insert(token);
  } catch (const std::bad_alloc&) {
    delete token;
    return nullptr;
  }
  activity_.readersOpened++;
  return token;
}

void DescriptorSuite::CloseReader(ReadToken* token) {
  // Erasing by address comes first, so a token that is not in the set is neither deleted nor
  // counted.
  if (readers_.erase(token) == 0) return;
  delete token;
  activity_.readersClosed++;
}

DescriptorSuite::WriteToken* DescriptorSuite::OpenWriter() {
  WriteToken* token = new (std::nothrow) WriteToken;
  if (!token) return nullptr;
  try {
    writers_.insert(token);
  } catch (const std::bad_alloc&) {
    delete token;
    return nullptr;
  }
  activity_.writersOpened++;
  return token;
}

// Closing uses up a known token even when it fails: with memFullErr the writer and its values are
// gone, and the plug-in cannot retry the close.
OSErr DescriptorSuite::CloseWriter(WriteToken* token, Handle* newDescriptor) {
  if (writers_.count(token) == 0) return paramErr;
  OSErr err = noErr;
  Handle flat = FlattenDescriptor(token->descriptor);
  if (!flat) {
    err = memFullErr;
  } else {
    try {
      // Marks the handle as recorded by the plug-in, for TakeRecorded to recognize if it ends up
      // in the parameters.
      recorded_.insert(flat);
    } catch (const std::bad_alloc&) {
      DisposeHandle(flat);
      flat = nullptr;
      err = memFullErr;
    }
  }
  // On failure the caller receives null along with the error. Without a destination nobody could
  // release the handle, so it is unregistered and disposed of here.
  if (newDescriptor) {
    *newDescriptor = flat;
  } else if (flat) {
    recorded_.erase(flat);
    DisposeHandle(flat);
  }
  writers_.erase(token);
  delete token;
  activity_.writersClosed++;
  return err;
}

DescriptorSuite* DescriptorSuite::active() { return gActiveSuite; }

// The previous suite is saved before the new one is set, so activations can nest and unwind in
// reverse order. RunFilter declares its activation after the suite, so the pointer is restored
// before the suite is destroyed.
DescriptorSuite::Activation::Activation(DescriptorSuite* suite) : previous_(gActiveSuite) { gActiveSuite = suite; }

DescriptorSuite::Activation::~Activation() { gActiveSuite = previous_; }

}  // namespace hostcore
