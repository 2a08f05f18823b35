// FindFolder: the preferences folder and the private temporary folder.
#include "platform/files.h"
#include "src/files/directory_table.h"
#include "src/files/item_paths.h"
#include "src/files/posix_errors.h"
#include "src/files/private_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

using namespace platform;

namespace {

bool HomeFolder(std::string* path) {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    *path = home;
    return true;
  }
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/') {
    return false;
  }
  *path = found->pw_dir;
  return true;
}

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
bool PreferencesPath(std::string* path) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') {
    *path = NormalizePath(config);
    return true;
  }
  std::string home;
  if (!HomeFolder(&home)) return false;
  *path = NormalizePath(home + "/.config");
  return true;
}

// mkdir -p, new folders private to the user as the XDG rules ask.
OSErr MakeFoldersAlong(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? noErr : dupFNErr;
  if (path != "/") {
    OSErr err = MakeFoldersAlong(ParentOf(path));
    if (err != noErr) return err;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ErrorOfErrno(errno);
  return noErr;
}

OSErr PreferencesFolder(bool create, std::string* path) {
  if (!PreferencesPath(path)) return fnfErr;
  struct stat st;
  if (stat(path->c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? noErr : fnfErr;
  if (!create) return fnfErr;
  return MakeFoldersAlong(*path);
}

}  // namespace

// The folder of the given type on the root volume. 'pref' is made only when
// createFolder is set; 'temp' is this process's private folder, made on the
// first call that allows creation. Other types: fnfErr.
OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID) {
  if (foundVRefNum) *foundVRefNum = 0;
  if (foundDirID) *foundDirID = 0;
  if (!IsRootVolume(vRefNum)) return nsvErr;
  std::string path;
  OSErr err;
  if (folderType == kPreferencesFolderType) {
    err = PreferencesFolder(createFolder != 0, &path);
  } else if (folderType == kTemporaryFolderType) {
    err = PrivateFolderPath(createFolder != 0, &path);
  } else {
    err = fnfErr;
  }
  if (err != noErr) return err;
  if (foundVRefNum) *foundVRefNum = -1;
  if (foundDirID) *foundDirID = DirectoryIdOf(path);
  return noErr;
}
