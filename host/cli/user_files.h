// The user's own files: which names are one file, and the check that no
// OUTPUT of a run replaces one of its inputs unless --in-place asks for it.
#pragma once
#include <string>
#include <vector>

namespace filterhost {

// Whether two paths name one file: the same device and inode when both exist
// (so also through links), else the same path once links and ".." are
// resolved as far as they exist.
bool SameFile(const std::string& a, const std::string& b);

// False, with a message, when one of the outputs is one of the inputs (an
// existing file, the same device and inode): writing it would replace the
// original before anything else could read it.
bool OutputsLeaveInputsAlone(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                             std::string* why);

// False, with a message, when output cannot be written where it is named:
// its folder is missing or not writable, or its name or path is longer than
// the system allows (found before the run, not after it).
bool OutputPathUsable(const std::string& output, std::string* why);

}  // namespace filterhost
