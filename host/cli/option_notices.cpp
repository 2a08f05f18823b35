/*
 * Works out the output format from the command line alone, --format before OUTPUT's extension, and
 * reports a quality or compression setting that this format ignores.
 */
#include "host/cli/option_notices.h"

#include "host/cli/filter_file.h"
#include "host/imageio/image_file.h"

namespace filterhost {

void ReportIneffectiveOptions(const CommandLine& line) {
  imageio::FileFormat format = imageio::FileFormat::unknown;
  if (!line.format.empty()) format = imageio::FormatFromPath("." + line.format);
  else if (line.outDir.empty() && line.files.size() == 2 && line.files[1] != kStandardStream)
    format = imageio::FormatFromPath(line.files[1]);
  // Standard output or a batch without --format takes each input's own format, which is not known
  // yet, so nothing is said.
  if (format == imageio::FileFormat::unknown) return;
  if (line.quality && format != imageio::FileFormat::jpeg)
    Report(std::string("--quality has no effect: the output is ") + imageio::FormatName(format) +
           ", and only JPEG has a quality");
  if (line.compression && format == imageio::FileFormat::jpeg)
    Report("--compression has no effect: the output is JPEG, whose size --quality sets");
}

}  // namespace filterhost
