// Turns each kind of resource block into its binary form.
#pragma once
#include <string>
#include <vector>

#include "source_reader.h"

namespace rescomp {

// Fills data with the resource's bytes; false with a message in error.
bool BuildResource(const Block& block, std::vector<unsigned char>& data, std::string& error);

}  // namespace rescomp
