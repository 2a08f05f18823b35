// Reading the 'mdsc' layout written by the resource compiler.
#include "platform/module_description.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/resources.h"

namespace {

// Decodes a module description from raw bytes or from a resource file. The reader moves forward
// with a sticky ok flag: after one read would pass the end, later ones copy nothing and numbers
// come back as 0. Fields can thus be read in a run and ok tested at the end.
struct Reader {
  const unsigned char* p;
  const unsigned char* end;
  bool ok = true;

  void Take(void* out, size_t n) {
    if (ok && size_t(end - p) >= n) {
      std::memcpy(out, p, n);
      p += n;
    } else {
      ok = false;
    }
  }
  UInt16 U16() {
    UInt16 v = 0;
    Take(&v, 2);
    return v;
  }
  UInt32 U32() {
    UInt32 v = 0;
    Take(&v, 4);
    return v;
  }
  double F64() {
    double v = 0;
    Take(&v, 8);
    return v;
  }
  void PString(Str255 s) {
    UInt8 n = 0;
    Take(&n, 1);
    s[0] = ok ? n : 0;
    Take(s + 1, n);
  }
};

}  // namespace

OSErr PlatformParseModuleDescription(const void* bytes, Size length, PlatformModuleDescription* out) {
  if (!bytes || !out || length < 0) return paramErr;
  std::memset(out, 0, sizeof *out);
  const auto* b = static_cast<const unsigned char*>(bytes);
  Reader r{b, b + length};
  if (r.U16() != 1) return mapReadErr;
  r.PString(out->name);
  r.PString(out->category);
  UInt16 n = r.U16();
  // Checked before the loop, since the count comes from the data and the array is fixed. A count
  // cut off by the end reads as 0, so its loop is skipped.
  if (n > kModuleDescriptionMaxModes) return mapReadErr;
  out->modeCount = SInt16(n);
  for (UInt16 i = 0; i < n; ++i) out->modes[i] = SInt16(r.U16());
  n = r.U16();
  if (n > kModuleDescriptionMaxDepths) return mapReadErr;
  out->depthCount = SInt16(n);
  for (UInt16 i = 0; i < n; ++i) out->depths[i] = SInt16(r.U16());
  n = r.U16();
  if (n > kModuleDescriptionMaxKeys) return mapReadErr;
  out->keyCount = SInt16(n);
  for (UInt16 i = 0; i < n; ++i) {
    PlatformModuleKey& k = out->keys[i];
    k.key = r.U32();
    k.type = r.U32();
    k.minValue = r.F64();
    k.maxValue = r.F64();
    k.defaultValue = r.F64();
    r.PString(k.name);
    r.PString(k.units);
  }
  // Absent from descriptions written before it was added.
  if (r.ok && r.end - r.p >= 2) out->minimumWidth = SInt16(r.U16());
  return r.ok ? OSErr(noErr) : OSErr(mapReadErr);
}

OSErr PlatformReadModuleDescription(const char* path, PlatformModuleDescription* out) {
  // Taken before the open, which makes the new file current.
  SInt16 previous = CurResFile();
  SInt16 file = PlatformOpenResFile(path);
  if (file == kResFileNotOpened) return ResError();
  OSErr err = resNotFound;
  Handle h = Get1Resource(kModuleDescriptionType, kModuleDescriptionID);
  if (h) err = PlatformParseModuleDescription(*h, GetHandleSize(h), out);
  else if (ResError() != noErr) err = ResError();
  // Closing disposes of h, so parsing has to be finished by now.
  CloseResFile(file);
  if (previous != kResFileNotOpened) UseResFile(previous);
  return err;
}
