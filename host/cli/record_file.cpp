/*
 * Checks the path of --record against the run's files and the file system, and later writes the
 * recorded values there as JSON. RecordPathIsWritable goes through an atomic file just as the
 * write does, so that an obstacle shows before the run. The functions set *why only when they
 * return false.
 */
#include "host/cli/record_file.h"

#include "host/cli/user_files.h"
#include "host/core/descriptor_json.h"
#include "host/imageio/atomic_file.h"

#include <sys/stat.h>

namespace filterhost {

bool RecordPathIsFree(const std::string& record, const std::vector<std::string>& files, std::string* why) {
  for (const std::string& file : files) {
    if (!SameFile(record, file)) continue;
    *why = "--record " + record + ": that is " + file + ", an image file of this run; record to another file";
    return false;
  }
  return true;
}

bool RecordPathIsWritable(const std::string& record, std::string* why) {
  struct stat st;
  std::string error = "is a folder";
  // A stat that fails, as for a file not made yet, is no refusal; the probe below decides.
  if (stat(record.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = "--record " + record + ": cannot be written: it is a folder";
    return false;
  }
  // The temporary file the record will be written through, made and
  // discarded again: the same test as the write itself.
  imageio::AtomicFile probe;
  if (probe.Open(record, error)) return true;
  *why = "--record " + record + ": cannot be written: " + error;
  return false;
}

// *why is the bare reason here, without the "--record" and path that the two checks put in front.
bool WriteRecord(const std::string& path, const hostcore::Descriptor& recorded, std::string* why) {
  std::string error;
  if (imageio::WriteFileAtomically(path, hostcore::DescriptorToJson(recorded), error)) return true;
  *why = error;
  return false;
}

}  // namespace filterhost
