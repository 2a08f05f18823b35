// The Resource Manager: a chain of open resource files, each read whole when
// opened, and the handles of the resources loaded from them.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/resources.h"
#include "src/resources/resource_file_reader.h"

namespace {

// An open file and the handles made from it. The entries keep the file's contents until it is
// closed, so a released resource can be loaded again without the disk; loaded holds at most one
// handle per type and id, and the file owns those handles.
struct OpenResourceFile {
  SInt16 refNum;
  std::vector<resources::ResourceEntry> entries;
  std::map<std::pair<ResType, SInt16>, Handle> loaded;
};

struct ResourceState {
  std::mutex lock;
  std::vector<OpenResourceFile> chain;  // in the order opened; the last is on top
  SInt16 current = kResFileNotOpened;
  SInt16 nextRefNum = 100;
  OSErr error = noErr;
};

ResourceState& State() {
  static ResourceState state;
  return state;
}

int IndexOf(ResourceState& s, SInt16 refNum) {
  for (size_t i = 0; i < s.chain.size(); ++i)
    if (s.chain[i].refNum == refNum) return int(i);
  return -1;
}

// The loaded handle of the resource in file f, loading it when needed.
Handle Load(ResourceState& s, OpenResourceFile& f, ResType type, SInt16 id, bool& found) {
  // The caller holds the lock. A resource loaded before gives its existing handle, so repeated
  // requests share one block.
  auto key = std::make_pair(type, id);
  auto it = f.loaded.find(key);
  if (it != f.loaded.end()) {
    found = true;
    return it->second;
  }
  for (const resources::ResourceEntry& e : f.entries) {
    if (e.type != type || e.id != id) continue;
    // Set before the allocation: when memory runs out, Find stops here and leaves memFullErr
    // standing instead of trying the files below.
    found = true;
    Handle h = NewHandle(Size(e.data.size()));
    if (!h) {
      s.error = memFullErr;
      return nullptr;
    }
    if (!e.data.empty()) BlockMoveData(e.data.data(), *h, Size(e.data.size()));
    f.loaded[key] = h;
    return h;
  }
  found = false;
  return nullptr;
}

// Searches from the current file down to the first opened, skipping files above the current one.
// With 100, 101 and 102 open and 101 current, the whole chain means 101, then 100. Without a
// current file top is -1, the loop does not run and the error is resNotFound.
Handle Find(ResType type, SInt16 id, bool wholeChain) {
  ResourceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.error = noErr;
  int top = IndexOf(s, s.current);
  for (int i = top; i >= 0; --i) {
    bool found = false;
    Handle h = Load(s, s.chain[size_t(i)], type, id, found);
    if (found) return h;
    if (!wholeChain) break;
  }
  s.error = resNotFound;
  return nullptr;
}

}  // namespace

SInt16 PlatformOpenResFile(const char* path) {
  ResourceState& s = State();
  std::vector<resources::ResourceEntry> entries;
  // Read before the lock is taken, so that a slow disk does not hold up other callers. A failure
  // leaves the chain and the current file unchanged.
  OSErr err = path ? resources::ReadResourceFile(path, entries) : OSErr(paramErr);
  std::lock_guard<std::mutex> guard(s.lock);
  s.error = err;
  if (err != noErr) return kResFileNotOpened;
  OpenResourceFile f{s.nextRefNum++, std::move(entries), {}};
  s.chain.push_back(std::move(f));
  s.current = s.chain.back().refNum;
  return s.current;
}

void CloseResFile(SInt16 refNum) {
  ResourceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int i = IndexOf(s, refNum);
  if (i < 0) {
    s.error = resFNotFound;
    return;
  }
  // Handles obtained from this file end here; callers must not use them afterwards.
  for (auto& [key, h] : s.chain[size_t(i)].loaded) DisposeHandle(h);
  s.chain.erase(s.chain.begin() + i);
  // The erase moves only later files, so i - 1 still names the file below.
  if (s.current == refNum) s.current = i > 0 ? s.chain[size_t(i - 1)].refNum : SInt16(kResFileNotOpened);
  s.error = noErr;
}

void UseResFile(SInt16 refNum) {
  ResourceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (IndexOf(s, refNum) < 0) {
    s.error = resFNotFound;
    return;
  }
  s.current = refNum;
  s.error = noErr;
}

SInt16 CurResFile(void) { return State().current; }
OSErr ResError(void) { return State().error; }

Handle GetResource(ResType type, SInt16 id) { return Find(type, id, true); }
Handle Get1Resource(ResType type, SInt16 id) { return Find(type, id, false); }

// Finds the owner by the handle itself. The entry must leave the map along with the handle, or the
// next Load would return a disposed one.
void ReleaseResource(Handle resource) {
  ResourceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  for (OpenResourceFile& f : s.chain) {
    for (auto it = f.loaded.begin(); it != f.loaded.end(); ++it) {
      if (it->second != resource) continue;
      DisposeHandle(resource);
      f.loaded.erase(it);
      s.error = noErr;
      return;
    }
  }
  s.error = resNotFound;
}

