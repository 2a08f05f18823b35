// Key-name tables of the tests' own, as resource files with one 'TEXT' 9999.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/resources.h"
#include "tests/whole_files.h"
#include "src/resources/resource_table_format.h"

// One 64-byte record: key, a separator, the label and the units each filled
// with '_', a line end.
inline std::string KeyNameRow(const std::string& key, const std::string& label, const std::string& units) {
  std::string row = key.substr(0, 4) + " " + label;
  row.resize(48, '_');
  row += units;
  row.resize(63, '_');
  return row + "\r";
}

inline void AppendLittleEndian(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// A resource file holding the given resources (type, id, bytes).
struct TestResource {
  uint32_t type;
  int16_t id;
  std::string data;
};
inline void WriteResourceFile(const std::string& path, std::initializer_list<TestResource> resources) {
  std::string table(resource_table::kMagic, sizeof resource_table::kMagic);
  AppendLittleEndian(table, uint32_t(resources.size()), 4);
  AppendLittleEndian(table, 0, 4);
  uint32_t offset = resource_table::kHeaderSize + resource_table::kEntrySize * uint32_t(resources.size());
  std::string data;
  for (const TestResource& r : resources) {
    AppendLittleEndian(table, r.type, 4);
    AppendLittleEndian(table, uint16_t(r.id), 2);
    AppendLittleEndian(table, 0, 2);
    AppendLittleEndian(table, offset + uint32_t(data.size()), 4);
    AppendLittleEndian(table, uint32_t(r.data.size()), 4);
    data += r.data;
    if (data.size() % 2) data.push_back('\0');
  }
  WriteWholeFile(path, table + data);
}

inline constexpr uint32_t kTextType = 0x54455854;  // 'TEXT'

// A resource file opened as the current one for the life of the object.
class OpenResourceFile {
 public:
  explicit OpenResourceFile(const std::string& path) : refNum_(PlatformOpenResFile(path.c_str())) {}
  ~OpenResourceFile() {
    if (refNum_ != kResFileNotOpened) CloseResFile(refNum_);
  }
  OpenResourceFile(const OpenResourceFile&) = delete;
  OpenResourceFile& operator=(const OpenResourceFile&) = delete;
  bool opened() const { return refNum_ != kResFileNotOpened; }

 private:
  SInt16 refNum_;
};

// A resource file of the test's own holding only the given key-name table,
// opened as the current one.
class KeyNameTableFile {
 public:
  explicit KeyNameTableFile(const std::string& rows)
      : path_((WriteResourceFile(folder_ / "keys.rsrc", {{kTextType, 9999, rows}}), folder_ / "keys.rsrc")),
        file_(path_) {}
  bool opened() const { return file_.opened(); }

 private:
  dogtest::TempFolder folder_;
  std::string path_;
  OpenResourceFile file_;
};
