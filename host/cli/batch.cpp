// Batches of files.
#include "host/cli/batch.h"

#include "host/cli/interrupt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace filterhost {

namespace {

std::string LastName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& format) {
  if (format == "tiff") return ".tif";
  if (format == "jpeg") return ".jpg";
  return "." + format;
}

}  // namespace

std::string BatchOutputPath(const std::string& folder, const std::string& input, const std::string& format) {
  std::string name = LastName(input);
  if (!format.empty()) {
    // A leading dot starts no extension.
    const size_t dot = name.rfind('.');
    // Just the last suffix goes, so with format tiff "a.b.png" becomes "a.b.tif", while ".png"
    // keeps its name and becomes ".png.tif".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name += Extension(format);
  }
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

ExitStatus FilterBatch(const FilterSettings& settings, const std::string& folder, const std::string& format,
                       const std::vector<std::string>& inputs) {
  // mkdir makes one level only, so the parent must already exist; EEXIST lets a batch run again
  // into the same folder.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    Report(folder + ": the output folder cannot be made (" + std::strerror(errno) + ")");
    return kExitBadInput;
  }
  int failed = 0;
  std::set<std::string> written;
  for (const std::string& input : inputs) {
    const std::string output = BatchOutputPath(folder, input, format);
    // Inputs from different folders, or x.png and x.tif with format jpeg, can map to one output
    // path. The first one keeps it, and the later ones count as failed rather than overwrite its
    // result.
    if (!written.insert(output).second) {
      Report(input + ": skipped: " + output + " is the output of an earlier input of this batch");
      ++failed;
      continue;
    }
    const ExitStatus status = FilterFile(settings, input, output);
    if (status != kExitSuccess) ++failed;
    // Tested after the file returns, so an interrupt ends the batch with kExitCancelled whatever
    // became of that file, and without the closing count.
    if (Interrupted()) return kExitCancelled;
  }
  if (failed) {
    Report(std::to_string(failed) + " of " + std::to_string(inputs.size()) + " files failed");
    return kExitBatchFailed;
  }
  return kExitSuccess;
}

}  // namespace filterhost
