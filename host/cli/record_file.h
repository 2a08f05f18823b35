// The script file of --record: written as the image outputs are (never
// through a name another user could plant, renamed into place only whole),
// and never one of the run's own image files.
#pragma once
#include "host/core/descriptor.h"

#include <string>
#include <vector>

namespace filterhost {

// False, with a message, when the record path names one of the files (an
// input or an output of this run), existing or not.
bool RecordPathIsFree(const std::string& record, const std::vector<std::string>& files, std::string* why);

// False, with a message, when the record file could not be written there
// (a missing or read-only folder, a folder of that name): found before the
// run, so that no image is written for a recording that would be lost.
bool RecordPathIsWritable(const std::string& record, std::string* why);

// Writes the recorded values as a script; false with the reason.
bool WriteRecord(const std::string& path, const hostcore::Descriptor& recorded, std::string* why);

}  // namespace filterhost
