// The descriptor of a procedure's last run, kept by GIMP as a persistent
// global parasite: GIMP saves it with its other settings, so a run with last
// values plays it back after GIMP was restarted too.
#pragma once
#include "host/core/descriptor.h"

#include <optional>
#include <string>

namespace gimpbridge {

// The parasite's name for a procedure.
std::string LastValuesName(const std::string& procedure);

// The descriptor that the procedure's last run recorded; none when there was
// no run yet, or the parasite does not hold one (say, from a newer bridge).
std::optional<hostcore::Descriptor> LoadLastValues(const std::string& procedure);

// Keeps the descriptor as the procedure's last values; false when GIMP
// refused the parasite.
bool StoreLastValues(const std::string& procedure, const hostcore::Descriptor& descriptor);

}  // namespace gimpbridge
