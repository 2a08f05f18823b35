// 'TEXT' and resources of any other type: plain bytes, plus the records of a
// key-name table.
#include "builders_internal.h"

namespace rescomp {
namespace {

constexpr size_t kRecordSize = 64;
constexpr size_t kLabelStart = 5, kUnitsStart = 48, kLineEnd = 63;

bool FitsRecordField(const std::string& s) {
  for (char c : s)
    if (c == '_' || c == '\0' || c == '\r') return false;
  return true;
}

}  // namespace

// Lines of the body, in order:
//   text "..."        the bytes as they are
//   line "..."        the bytes and a carriage return
//   hex 00A1FF ...    bytes in hexadecimal
//   heading "..."     a 64-byte key-name record: the text blank-padded to 63
//                     bytes and a carriage return (the table's first record)
//   key CODE "label" "units"
//                     a 64-byte key-name record: the code, a tab, the label
//                     (up to 42 characters) filled with '_' to byte 47, the
//                     units text or code (up to 15) filled with '_' to byte 62,
//                     a carriage return; neither text may hold '_'
bool BuildTextData(const Block& block, std::vector<unsigned char>& data, std::string& error) {
  for (const Line& line : block.body) {
    const std::string& word = line.tokens[0].text;
    if (word == "text" || word == "line") {
      std::string t;
      if (!ParseText(line, SIZE_MAX, t, error)) return false;
      data.insert(data.end(), t.begin(), t.end());
      if (word == "line") data.push_back('\r');
    } else if (word == "hex") {
      for (size_t i = 1; i < line.tokens.size(); ++i) {
        const std::string& h = line.tokens[i].text;
        if (h.size() % 2) {
          error = Where(line) + "odd number of hex digits";
          return false;
        }
        for (size_t j = 0; j < h.size(); j += 2) {
          long v = 0;
          if (!ParseInteger(Token{"0x" + h.substr(j, 2), false}, 0, 255, v)) {
            error = Where(line) + "bad hex digits '" + h.substr(j, 2) + "'";
            return false;
          }
          data.push_back(static_cast<unsigned char>(v));
        }
      }
    } else if (word == "heading") {
      std::string t;
      if (!ParseText(line, kLineEnd, t, error)) return false;
      t.resize(kLineEnd, ' ');
      data.insert(data.end(), t.begin(), t.end());
      data.push_back('\r');
    } else if (word == "key") {
      uint32_t code = 0;
      if (line.tokens.size() != 4 || !ParseFourCharCode(line.tokens[1], code) || !line.tokens[2].quoted ||
          !line.tokens[3].quoted) {
        error = Where(line) + "expected: key CODE \"label\" \"units\"";
        return false;
      }
      const std::string& label = line.tokens[2].text;
      const std::string& units = line.tokens[3].text;
      if (label.size() > kUnitsStart - kLabelStart - 1 || units.size() > kLineEnd - kUnitsStart ||
          !FitsRecordField(label) || !FitsRecordField(units)) {
        error = Where(line) + "label (at most 42) or units (at most 15) too long, or holding '_'";
        return false;
      }
      std::string record(kRecordSize, '_');
      for (int i = 0; i < 4; ++i) record[size_t(i)] = char(code >> (24 - 8 * i));
      record[4] = '\t';
      record.replace(kLabelStart, label.size(), label);
      record.replace(kUnitsStart, units.size(), units);
      record[kLineEnd] = '\r';
      data.insert(data.end(), record.begin(), record.end());
    } else {
      error = Where(line) + "unknown data line '" + word + "' (text, line, hex, heading, key)";
      return false;
    }
  }
  return true;
}

}  // namespace rescomp
