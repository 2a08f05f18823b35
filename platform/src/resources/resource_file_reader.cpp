// A table is checked entry by entry against the bytes that hold it, so that a
// damaged file is refused instead of read past its end.
#include "src/resources/resource_file_reader.h"

#include <elf.h>

#include <cstring>
#include <fstream>

#include "platform/resources.h"
#include "src/resources/resource_table_format.h"

namespace resources {
namespace {

uint32_t ReadU32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

OSErr ParseTable(const char* bytes, uint64_t size, std::vector<ResourceEntry>& entries) {
  using namespace resource_table;
  if (size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return mapReadErr;
  uint32_t count = ReadU32(bytes + 8);
  if (count > kMaxEntries || kHeaderSize + uint64_t(count) * kEntrySize > size) return mapReadErr;
  entries.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const char* e = bytes + kHeaderSize + uint64_t(i) * kEntrySize;
    uint32_t offset = ReadU32(e + 8), length = ReadU32(e + 12);
    if (uint64_t(offset) + length > size) return mapReadErr;
    int16_t id;
    std::memcpy(&id, e + 4, 2);
    entries.push_back({ReadU32(e), id, std::vector<char>(bytes + offset, bytes + offset + length)});
  }
  return noErr;
}

// Whether length bytes at offset lie within size bytes, without overflow:
// offsets in a damaged file can be anything.
bool Fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The contents of the named section of a 64-bit little-endian ELF file.
bool FindElfSection(const std::vector<char>& file, const char* name, uint64_t& offset, uint64_t& size) {
  Elf64_Ehdr eh;
  if (file.size() < sizeof eh) return false;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
    return false;
  auto header = [&](unsigned i, Elf64_Shdr& sh) {
    if (!Fits(eh.e_shoff, (uint64_t(i) + 1) * sizeof sh, file.size())) return false;
    std::memcpy(&sh, file.data() + eh.e_shoff + uint64_t(i) * sizeof sh, sizeof sh);
    return true;
  };
  Elf64_Shdr names;
  if (eh.e_shstrndx >= eh.e_shnum || !header(eh.e_shstrndx, names) || !Fits(names.sh_offset, names.sh_size, file.size()))
    return false;
  size_t nameLength = std::strlen(name);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!header(i, sh)) return false;
    if (!Fits(sh.sh_name, nameLength + 1, names.sh_size)) continue;
    const char* n = file.data() + names.sh_offset + sh.sh_name;
    if (std::memcmp(n, name, nameLength + 1) != 0) continue;
    if (sh.sh_type == SHT_NOBITS || !Fits(sh.sh_offset, sh.sh_size, file.size())) return false;
    offset = sh.sh_offset;
    size = sh.sh_size;
    return true;
  }
  return false;
}

}  // namespace

OSErr ReadResourceFile(const std::string& path, std::vector<ResourceEntry>& entries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fnfErr;
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return ioErr;
  if (file.size() >= 4 && std::memcmp(file.data(), ELFMAG, SELFMAG) == 0) {
    uint64_t offset = 0, size = 0;
    if (!FindElfSection(file, resource_table::kElfSectionName, offset, size)) return mapReadErr;
    return ParseTable(file.data() + offset, size, entries);
  }
  return ParseTable(file.data(), file.size(), entries);
}

}  // namespace resources
