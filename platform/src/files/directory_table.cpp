// Directory IDs for the catalogue calls. IDs are handed out in registration
// order and never reused; a path keeps its ID even if the folder is removed.
#include "src/files/directory_table.h"
#include "src/files/item_paths.h"
#include "platform/files.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct Directory {
  std::string path;
  SInt32 parentId;
};

// IDs below this are kept free, as the original system reserves the low ones.
constexpr SInt32 kFirstFreeId = 16;

struct DirectoryTable {
  std::mutex lock;
  std::unordered_map<SInt32, Directory> byId{{fsRtDirID, {"/", fsRtParID}}};
  std::unordered_map<std::string, SInt32> byPath{{"/", fsRtDirID}};
  SInt32 nextId = kFirstFreeId;
};

DirectoryTable& Table() {
  static DirectoryTable* table = new DirectoryTable;  // lives past static destructors
  return *table;
}

SInt32 RegisterLocked(DirectoryTable& t, const std::string& path) {
  auto found = t.byPath.find(path);
  if (found != t.byPath.end()) return found->second;
  SInt32 parentId = RegisterLocked(t, ParentOf(path));
  SInt32 id = t.nextId++;
  t.byId.emplace(id, Directory{path, parentId});
  t.byPath.emplace(path, id);
  return id;
}

}  // namespace

SInt32 DirectoryIdOf(const std::string& path) {
  DirectoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return RegisterLocked(t, path);
}

bool LookUpDirectory(SInt32 id, std::string* path, SInt32* parentId) {
  DirectoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto found = t.byId.find(id);
  if (found == t.byId.end()) return false;
  if (path) *path = found->second.path;
  if (parentId) *parentId = found->second.parentId;
  return true;
}

}  // namespace platform
