// 'DLOG' and 'DITL': the dialog template and its item list, classic layout.
#include <map>

#include "builders_internal.h"

namespace rescomp {
namespace {

// Turns parsed DLOG and DITL blocks into the bytes of a dialog template and its item list. Both
// builders walk the block's lines, check the fields with the shared parse helpers and append
// numbers through a ByteWriter on data. The first bad line ends the build with false and a message
// in error. The template is written after all its lines have passed, while the item list is
// written item by item, so a failed item list can leave partial bytes behind.
bool ParseRect(const Line& line, size_t first, int16_t rect[4], std::string& error) {
  if (line.tokens.size() < first + 4) {
    error = Where(line) + "expected TOP LEFT BOTTOM RIGHT";
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    long v = 0;
    if (!ParseInteger(line.tokens[first + i], -32768, 32767, v)) {
      error = Where(line) + "bad coordinate '" + line.tokens[first + i].text + "'";
      return false;
    }
    rect[i] = int16_t(v);
  }
  // Equal edges pass, so an empty rectangle is allowed; only a bottom above the top or a right
  // before the left is refused.
  if (rect[2] < rect[0] || rect[3] < rect[1]) {
    error = Where(line) + "rectangle ends before it starts";
    return false;
  }
  return true;
}

bool ParseYesNo(const Line& line, bool& value, std::string& error) {
  if (line.tokens.size() == 2 && (line.tokens[1].text == "yes" || line.tokens[1].text == "no")) {
    value = line.tokens[1].text == "yes";
    return true;
  }
  error = Where(line) + "expected yes or no";
  return false;
}

}  // namespace

// resource DLOG id
//   bounds TOP LEFT BOTTOM RIGHT    (global; the dialog utilities centre it)
//   kind N                          (window definition ID)
//   visible yes|no    goaway yes|no    refcon N    items DITL-ID
//   title "text"
bool BuildDialogTemplate(const Block& block, std::vector<unsigned char>& data, std::string& error) {
  int16_t rect[4] = {0, 0, 0, 0};
  // Fields left out keep these values; items defaults to the dialog's own ID, so DLOG 128 uses
  // DITL 128 unless told otherwise.
  long kind = 5, refCon = 0, items = block.id;
  bool visible = true, goAway = false, haveBounds = false;
  std::string title;
  for (const Line& line : block.body) {
    const std::string& word = line.tokens[0].text;
    bool ok = true;
    if (word == "bounds") ok = haveBounds = ParseRect(line, 1, rect, error);
    else if (word == "kind") ok = line.tokens.size() == 2 && ParseInteger(line.tokens[1], -32768, 32767, kind);
    else if (word == "refcon") ok = line.tokens.size() == 2 && ParseInteger(line.tokens[1], INT32_MIN, INT32_MAX, refCon);
    else if (word == "items") ok = line.tokens.size() == 2 && ParseInteger(line.tokens[1], -32768, 32767, items);
    else if (word == "visible") ok = ParseYesNo(line, visible, error);
    else if (word == "goaway") ok = ParseYesNo(line, goAway, error);
    else if (word == "title") ok = ParseText(line, 255, title, error);
    else {
      error = Where(line) + "unknown DLOG field '" + word + "'";
      return false;
    }
    if (!ok) {
      // The rectangle, yes/no and text helpers write their own message, the integer fields do not.
      // The general message fills that gap, which requires error to be empty on entry.
      if (error.empty()) error = Where(line) + "bad value for " + word;
      return false;
    }
  }
  if (!haveBounds) {
    error = Where(block.header) + "DLOG needs bounds";
    return false;
  }
  // The fields can come in any order in the source, and a repeated one overrides the earlier; the
  // bytes are written in this fixed order. The part before the title takes 20 bytes.
  ByteWriter w{data};
  for (int16_t v : rect) w.U16(uint16_t(v));
  w.U16(uint16_t(kind));
  w.U8(visible);
  w.U8(0);
  w.U8(goAway);
  w.U8(0);
  w.U32(uint32_t(refCon));
  w.U16(uint16_t(items));
  w.PString(title);
  // A title of "Hi" takes 3 bytes with its length byte, so 23 in all, and one zero brings the
  // record to 24.
  w.PadEven();
  return true;
}

// resource DITL id
//   item N KIND enabled|disabled TOP LEFT BOTTOM RIGHT ["text" | control-ID]
// KIND: button checkbox radio control static edit icon picture user. Items
// are numbered 1, 2, ... in order.
bool BuildItemList(const Block& block, std::vector<unsigned char>& data, std::string& error) {
  static const std::map<std::string, int> kKinds = {
      {"user", 0},    {"button", 4},  {"checkbox", 5}, {"radio", 6},    {"control", 7},
      {"static", 8},  {"edit", 16},   {"icon", 32},    {"picture", 64},
  };
  if (block.body.empty()) {
    error = Where(block.header) + "DITL needs at least one item";
    return false;
  }
  ByteWriter w{data};
  // The count is stored as the number of items minus one: three items give 2. The check for an
  // empty body keeps this from wrapping to 65535.
  w.U16(uint16_t(block.body.size() - 1));
  long expected = 1;
  for (const Line& line : block.body) {
    long number = 0;
    // Eight fields are the minimum; a ninth holds the text or the control ID and is checked by
    // kind further down.
    if (line.tokens.size() < 8 || line.tokens[0].text != "item" || !ParseInteger(line.tokens[1], 1, 32767, number)) {
      error = Where(line) + "expected: item N KIND enabled|disabled TOP LEFT BOTTOM RIGHT [text]";
      return false;
    }
    // The numbers are not stored, since an item's position gives its number; a gap or a duplicate
    // would shift the items after it, so it is refused.
    if (number != expected++) {
      error = Where(line) + "items must be numbered 1, 2, 3, ... in order";
      return false;
    }
    auto kind = kKinds.find(line.tokens[2].text);
    if (kind == kKinds.end()) {
      error = Where(line) + "unknown item kind '" + line.tokens[2].text + "'";
      return false;
    }
    const std::string& state = line.tokens[3].text;
    if (state != "enabled" && state != "disabled") {
      error = Where(line) + "expected enabled or disabled";
      return false;
    }
    int16_t rect[4];
    if (!ParseRect(line, 4, rect, error)) return false;
    std::vector<unsigned char> itemData;
    // Kind 7 is a control, whose data is a two-byte resource ID, not text. It is the one kind that
    // must have the ninth field.
    if (kind->second == 7) {
      long id = 0;
      if (line.tokens.size() != 9 || !ParseInteger(line.tokens[8], -32768, 32767, id)) {
        error = Where(line) + "a control item names its 'CNTL' ID";
        return false;
      }
      ByteWriter{itemData}.U16(uint16_t(id));
    } else if (line.tokens.size() == 9) {
      if (!line.tokens[8].quoted || line.tokens[8].text.size() > 255) {
        error = Where(line) + "item text must be quoted, at most 255 characters";
        return false;
      }
      itemData.assign(line.tokens[8].text.begin(), line.tokens[8].text.end());
    } else if (line.tokens.size() > 9) {
      error = Where(line) + "too many fields";
      return false;
    }
    w.U32(0);
    for (int16_t v : rect) w.U16(uint16_t(v));
    // The high bit marks a disabled item: a disabled button is 4 | 128 = 132, an enabled one 4.
    w.U8(unsigned(kind->second | (state == "disabled" ? 128 : 0)));
    // The length excludes the pad byte and fits in one byte, as text is capped at 255 and an ID
    // takes 2. The item's fixed part is 14 bytes, so with padding the next item starts at an even
    // offset.
    w.U8(unsigned(itemData.size()));
    w.Raw(itemData.data(), itemData.size());
    w.PadEven();
  }
  return true;
}

}  // namespace rescomp
