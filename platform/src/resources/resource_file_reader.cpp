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

// Positioned reads of a file whose size is known, so that a module's
// table is found without reading the whole module (megabytes of code and
// debugging sections) into memory.
struct FileBytes {
  std::ifstream in;
  uint64_t size = 0;

  bool Read(uint64_t offset, uint64_t length, std::vector<char>& out) {
    if (!Fits(offset, length, size)) return false;
    out.resize(length);
    in.clear();
    in.seekg(std::streamoff(offset));
    return in.read(out.data(), std::streamsize(length)).good() || length == 0;
  }
};

// The contents of the named section of a 64-bit little-endian ELF file:
// noErr, resFNotFound for a whole file without that section (a module that
// carries no resources), mapReadErr for a damaged file.
OSErr FindElfSection(FileBytes& file, const char* name, std::vector<char>& contents) {
  Elf64_Ehdr eh;
  std::vector<char> bytes;
  if (!file.Read(0, sizeof eh, bytes)) return mapReadErr;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
    return mapReadErr;
  std::vector<char> table;
  if (eh.e_shstrndx >= eh.e_shnum || !file.Read(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr), table))
    return mapReadErr;
  auto header = [&](unsigned i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, table.data() + uint64_t(i) * sizeof sh, sizeof sh);
    return sh;
  };
  std::vector<char> names;
  const Elf64_Shdr namesHeader = header(eh.e_shstrndx);
  if (!file.Read(namesHeader.sh_offset, namesHeader.sh_size, names)) return mapReadErr;
  size_t nameLength = std::strlen(name);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = header(i);
    if (!Fits(sh.sh_name, nameLength + 1, names.size())) continue;
    if (std::memcmp(names.data() + sh.sh_name, name, nameLength + 1) != 0) continue;
    return sh.sh_type != SHT_NOBITS && file.Read(sh.sh_offset, sh.sh_size, contents) ? OSErr(noErr)
                                                                                       : OSErr(mapReadErr);
  }
  return resFNotFound;
}

}  // namespace

OSErr ReadResourceFile(const std::string& path, std::vector<ResourceEntry>& entries) {
  FileBytes file;
  file.in.open(path, std::ios::binary | std::ios::ate);
  if (!file.in) return fnfErr;
  const std::streamoff end = file.in.tellg();
  if (end < 0) return ioErr;
  file.size = uint64_t(end);
  std::vector<char> head;
  if (file.size >= 4 && file.Read(0, 4, head) && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0) {
    std::vector<char> section;
    const OSErr found = FindElfSection(file, resource_table::kElfSectionName, section);
    if (found != noErr) return file.in.bad() ? OSErr(ioErr) : found;
    return ParseTable(section.data(), section.size(), entries);
  }
  std::vector<char> bytes;
  if (!file.Read(0, file.size, bytes)) return ioErr;
  return ParseTable(bytes.data(), bytes.size(), entries);
}

}  // namespace resources
