// Notices for options that have no effect on the output chosen.
#pragma once
#include "host/cli/command_line.h"

namespace filterhost {

// One line each for --quality without a JPEG output and --compression with
// one, when the output format is known from the command line (an OUTPUT's
// extension, --format); every file of a batch shares it.
void ReportIneffectiveOptions(const CommandLine& line);

}  // namespace filterhost
