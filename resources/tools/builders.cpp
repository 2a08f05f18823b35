// Chooses the builder by resource type.
#include "builders.h"

#include "builders_internal.h"

namespace rescomp {

// Checks a one-text source line, and sends a resource block to the builder for its four-character
// type. Both report failure as false with a message that starts with the line's place, and
// ParseText leaves text unchanged then.
bool ParseText(const Line& line, size_t maxLength, std::string& text, std::string& error) {
  if (line.tokens.size() != 2 || !line.tokens[1].quoted) {
    error = Where(line) + "expected: " + line.tokens[0].text + " \"text\"";
    return false;
  }
  if (line.tokens[1].text.size() > maxLength) {
    error = Where(line) + "text longer than " + std::to_string(maxLength) + " bytes";
    return false;
  }
  text = line.tokens[1].text;
  return true;
}

bool BuildResource(const Block& block, std::vector<unsigned char>& data, std::string& error) {
  switch (block.type) {
    case 0x444C4F47:  // 'DLOG'
      return BuildDialogTemplate(block, data, error);
    case 0x4449544C:  // 'DITL'
      return BuildItemList(block, data, error);
    case 0x76657273:  // 'vers'
      return BuildVersion(block, data, error);
    case 0x6D647363:  // 'mdsc'
      return BuildModuleDescription(block, data, error);
    // A type without its own builder counts as text data, so an unknown type is not refused here.
    default:
      return BuildTextData(block, data, error);
  }
}

}  // namespace rescomp
