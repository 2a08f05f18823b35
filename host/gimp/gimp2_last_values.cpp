// Last values as persistent parasites, in the host's JSON script form.
#include "host/gimp/gimp2_last_values.h"

#include "host/core/descriptor_json.h"

#include <libgimp/gimp.h>

namespace gimpbridge {

// Keeps one descriptor per procedure as JSON in a GIMP parasite; storing and loading meet through
// this name, so changing the suffix would orphan values already saved.
std::string LastValuesName(const std::string& procedure) { return procedure + "-last-values"; }

std::optional<hostcore::Descriptor> LoadLastValues(const std::string& procedure) {
  GimpParasite* parasite = gimp_get_parasite(LastValuesName(procedure).c_str());
  if (!parasite) return std::nullopt;
  const char* data = static_cast<const char*>(gimp_parasite_data(parasite));
  const glong size = gimp_parasite_data_size(parasite);
  std::optional<hostcore::Descriptor> descriptor;
  if (data && size > 0) {
    // Parsing into a separate object keeps a failed parse from returning a half-filled descriptor;
    // the caller just gets none.
    hostcore::Descriptor read;
    std::string why;
    if (hostcore::DescriptorFromJson(std::string(data, static_cast<size_t>(size)), &read, &why))
      descriptor = std::move(read);
  }
  gimp_parasite_free(parasite);
  return descriptor;
}

bool StoreLastValues(const std::string& procedure, const hostcore::Descriptor& descriptor) {
  const std::string json = hostcore::DescriptorToJson(descriptor);
  // The size leaves out the terminating null, so the loader has to build its string from the
  // stored size.
  GimpParasite* parasite = gimp_parasite_new(LastValuesName(procedure).c_str(), GIMP_PARASITE_PERSISTENT,
                                             static_cast<guint32>(json.size()), json.data());
  if (!parasite) return false;
  const gboolean attached = gimp_attach_parasite(parasite);
  // Attaching does not take ownership, so the parasite is freed on failure too.
  gimp_parasite_free(parasite);
  return attached;
}

}  // namespace gimpbridge
