// errno to File Manager errors, in one place so every call maps alike.
#include "src/files/posix_errors.h"
#include "src/files/item_paths.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

OSErr ErrorOfErrno(int error) {
  switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR:
    case ELOOP: return dirNFErr;
    case EEXIST: return dupFNErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    case ENAMETOOLONG: return bdNamErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case EBADF: return rfNumErr;
    case EBUSY:
    case ENOTEMPTY:
    case ETXTBSY: return fBsyErr;
    case EISDIR: return fnfErr;  // a folder is no file of that name
    case ENOMEM: return memFullErr;
    case EINVAL: return paramErr;
    default: return ioErr;
  }
}

OSErr MissingItemError(const std::string& path) {
  struct stat st;
  if (stat(ParentOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fnfErr;
  return dirNFErr;
}

}  // namespace platform
