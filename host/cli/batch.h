// The batch form: every input filtered into one folder under its own name.
#pragma once
#include "host/cli/filter_file.h"

namespace filterhost {

// The output path of input in folder, its extension replaced by format's
// when format is not empty.
std::string BatchOutputPath(const std::string& folder, const std::string& input, const std::string& format);

// Filters each input in turn; a failed file is reported and the others go on.
// An interrupt stops the batch. Returns 0 when every file succeeded, 3 when
// the batch was interrupted, else 4.
ExitStatus FilterBatch(const FilterSettings& settings, const std::string& folder, const std::string& format,
                       const std::vector<std::string>& inputs);

}  // namespace filterhost
