// The resource table: the binary form of a resource file, written by the
// resource compiler and read by the Resource Manager. Numbers are
// little-endian (this machine's order), as the resource data inside are.
//
//   header   8 bytes magic "DOGRSRC1", u32 entry count, u32 reserved (0)
//   entries  count × 16 bytes: u32 type, i16 id, u16 reserved, u32 offset,
//            u32 length (offset from the start of the table)
//   data     each resource's bytes, every one starting at an even offset
//
// A module carries the table as the contents of its ELF section
// ".dog_resources".
#pragma once
#include <cstdint>

namespace resource_table {

inline constexpr char kMagic[8] = {'D', 'O', 'G', 'R', 'S', 'R', 'C', '1'};
inline constexpr const char* kElfSectionName = ".dog_resources";
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kEntrySize = 16;
// No file holds more than this many resources (a sanity bound for readers).
inline constexpr uint32_t kMaxEntries = 65536;

}  // namespace resource_table
