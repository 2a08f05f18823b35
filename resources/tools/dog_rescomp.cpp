// The resource compiler: dog_rescomp -o TABLE SOURCE...
// Reads resource source texts and writes one resource table (see
// platform/src/resources/resource_table_format.h). Exit status 1 on any error.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builders.h"
#include "byte_writer.h"
#include "resources/resource_table_format.h"
#include "source_reader.h"

namespace {

// Reads the source files in order, builds each block into a Compiled record and writes all records
// as one table. Duplicates are tracked across all sources, and the first error ends the run with
// status 1. The output is opened after everything has been built, so a source error leaves an
// existing table untouched.
struct Compiled {
  uint32_t type;
  int16_t id;
  std::vector<unsigned char> data;
};

std::vector<unsigned char> MakeTable(const std::vector<Compiled>& resources) {
  std::vector<unsigned char> table;
  rescomp::ByteWriter w{table};
  w.Raw(resource_table::kMagic, sizeof resource_table::kMagic);
  w.U32(uint32_t(resources.size()));
  w.U32(0);
  // Data begins right after the header and one entry per resource, so the fields written here must
  // add up to kHeaderSize and kEntrySize.
  uint32_t offset = resource_table::kHeaderSize + resource_table::kEntrySize * uint32_t(resources.size());
  for (const Compiled& r : resources) {
    w.U32(r.type);
    w.U16(uint16_t(r.id));
    w.U16(0);
    w.U32(offset);
    w.U32(uint32_t(r.data.size()));
    // Advances by the padded size, as the loop below pads: 5 bytes of data are recorded as 5, but
    // the next offset is 6 further on. Both loops must keep the same order.
    offset += uint32_t(r.data.size() + r.data.size() % 2);
  }
  for (const Compiled& r : resources) {
    w.Raw(r.data.data(), r.data.size());
    w.PadEven();
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A last -o without a value is taken as a source name; if -o is repeated, the last one wins.
    if (a == "-o" && i + 1 < argc) output = argv[++i];
    else sources.push_back(a);
  }
  if (output.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: dog_rescomp -o TABLE SOURCE...\n");
    return 1;
  }
  std::vector<Compiled> resources;
  std::set<std::pair<uint32_t, int16_t>> seen;
  for (const std::string& source : sources) {
    std::vector<rescomp::Block> blocks;
    std::string error;
    if (!rescomp::ReadSourceFile(source, blocks, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (const rescomp::Block& block : blocks) {
      // Type and ID together form the key, so a DLOG and a DITL may share an ID.
      if (!seen.insert({block.type, block.id}).second) {
        std::fprintf(stderr, "%sresource defined twice\n", rescomp::Where(block.header).c_str());
        return 1;
      }
      Compiled c{block.type, block.id, {}};
      if (!rescomp::BuildResource(block, c.data, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      resources.push_back(std::move(c));
    }
  }
  std::vector<unsigned char> table = MakeTable(resources);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
    return 1;
  }
  return 0;
}
