// One table for every status text the host shows.
#include "host/core/status_text.h"

#include "interface/host_interface.h"
#include "host/core/descriptor_suite.h"
#include "platform/resources.h"

namespace hostcore {

namespace {

// One row of the table: a status code and its short meaning.
struct StatusText {
  SInt32 code;
  const char* meaning;
};

// A code without a row here is shown as "unknown error", so a new status needs a row to get a text
// of its own. The search takes the first row that matches, so a second row for the same code would
// have no effect.
constexpr StatusText kStatusTexts[] = {
    {noErr, "no error"},
    {dskFulErr, "disk full"},
    {nsvErr, "no such volume"},
    {ioErr, "input/output error"},
    {bdNamErr, "bad file name"},
    {fnOpnErr, "file not open"},
    {eofErr, "end of file"},
    {posErr, "bad file position"},
    {tmfoErr, "too many files open"},
    {fnfErr, "file not found"},
    {wPrErr, "volume is write-protected"},
    {fLckdErr, "file is locked"},
    {dupFNErr, "file already exists"},
    {opWrErr, "file already open for writing"},
    {paramErr, "bad parameter"},
    {rfNumErr, "bad file reference number"},
    {permErr, "permission denied"},
    {wrPermErr, "write permission denied"},
    {memFullErr, "memory full"},
    {nilHandleErr, "null handle"},
    {memWZErr, "memory block is locked"},
    {dirNFErr, "folder not found"},
    {userCanceledErr, "cancelled"},
    {resNotFound, "resource not found"},
    {resFNotFound, "resource file not found"},
    {mapReadErr, "resource file damaged"},
    {kErrWrongDataType, "descriptor value of the wrong type"},
    {afpAccessDenied, "access denied"},
    {filterBadParameters, "bad parameters for the filter"},
};

}  // namespace

// Does not return null. The text is a string literal, so callers may keep the pointer and need not
// free it.
const char* StatusMeaning(SInt32 code) {
  for (const StatusText& s : kStatusTexts)
    if (s.code == code) return s.meaning;
  return "unknown error";
}

// The number stands beside the meaning so that a code missing from the table can still be
// identified.
std::string DescribeStatus(SInt32 code) { return std::to_string(code) + " (" + StatusMeaning(code) + ")"; }

}  // namespace hostcore
