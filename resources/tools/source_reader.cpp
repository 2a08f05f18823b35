// The resource source text: UTF-8 lines, '#' starts a comment outside quotes.
// Quoted texts take the escapes \" \\ \n (a carriage return, the platform's
// line end) \t and \xHH (a Mac OS Roman byte), and are converted to
// Mac OS Roman.
#include "source_reader.h"

#include "platform/mac_roman.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rescomp {
namespace {

// Returns -1 for any other character, which Tokenize uses to reject a malformed \x escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits one line; false with a message on an unterminated or bad quote.
bool Tokenize(const std::string& text, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Carriage returns count as blanks, so lines ending in CR LF read the same as those ending in
    // LF.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string utf8, roman, pending;  // pending: UTF-8 not yet converted
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // Plain bytes are gathered and converted together, so a UTF-8 character of several bytes
        // is never split.
        if (d != '\\') {
          pending.push_back(d);
          continue;
        }
        // A backslash at the end of the line leaves closed false and is reported as unterminated
        // text.
        if (i >= text.size()) break;
        char e = text[i++];
        std::string raw;
        // Escapes yield bytes that are already Mac OS Roman, so they are kept apart from pending
        // and skip the conversion.
        if (e == 'n') raw = "\r";
        else if (e == 't') raw = "\t";
        else if (e == '"' || e == '\\') raw = std::string(1, e);
        else if (e == 'x' && i + 1 < text.size() && HexDigit(text[i]) >= 0 && HexDigit(text[i + 1]) >= 0) {
          // \x41 gives 4 * 16 + 1 = 65, the letter A.
          raw = std::string(1, char(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
          i += 2;
        } else {
          error = std::string("unknown escape \\") + e;
          return false;
        }
        std::string converted;
        if (!platform_text::Utf8ToMacRoman(pending, &converted)) {
          error = "text not representable in Mac OS Roman";
          return false;
        }
        roman += converted + raw;
        pending.clear();
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
      // Converts what followed the last escape, or the whole text when there was none.
      std::string converted;
      if (!platform_text::Utf8ToMacRoman(pending, &converted)) {
        error = "text not representable in Mac OS Roman";
        return false;
      }
      // An empty quoted text still makes a token, and the flag keeps a quoted word from being
      // taken for a keyword or number.
      tokens.push_back({roman + converted, true});
    } else {
      // A bare word runs to a blank or '#'; a double quote inside it is an ordinary character.
      size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '#') ++i;
      tokens.push_back({text.substr(start, i - start), false});
    }
  }
  return true;
}

}  // namespace

std::string Where(const Line& line) { return line.file + ":" + std::to_string(line.number) + ": "; }

// Base 0 lets the prefix choose the notation: 0x10 is 16 and 010 is 8. The limits are inclusive,
// and value is untouched on failure.
bool ParseInteger(const Token& token, long lo, long hi, long& value) {
  if (token.quoted || token.text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an old error must
  // be removed first.
  errno = 0;
  long v = std::strtol(token.text.c_str(), &end, 0);
  if (errno || *end || v < lo || v > hi) return false;
  value = v;
  return true;
}

bool ParseNumber(const Token& token, double& value) {
  if (token.quoted || token.text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(token.text.c_str(), &end);
  // Text left over after the number, as in 1.5x, fails the whole token.
  if (*end) return false;
  value = v;
  return true;
}

// Accepts four bare characters, the same in single quotes, or a double-quoted text. A code with a
// space needs double quotes, since a bare word ends at the space.
bool ParseFourCharCode(const Token& token, uint32_t& code) {
  std::string t = token.text;
  if (!token.quoted && t.size() == 6 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, 4);
  if (t.size() != 4) return false;
  code = 0;
  // The first character lands in the highest byte: TEXT becomes 0x54455854. Unsigned bytes keep
  // values above 127 from spreading into the higher bits.
  for (unsigned char c : t) code = (code << 8) | c;
  return true;
}

// Appends to blocks without clearing it; after a failure, the blocks read so far remain there.
bool ReadSourceFile(const std::string& path, std::vector<Block>& blocks, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string text;
  int number = 0;
  Block* open = nullptr;
  while (std::getline(in, text)) {
    // Blank and comment lines are counted too, so messages give the line's true place in the file.
    Line line{path, ++number, {}};
    std::string message;
    if (!Tokenize(text, line.tokens, message)) {
      error = Where(line) + message;
      return false;
    }
    // Each line stored in a body therefore has at least one token, and the builders read tokens[0]
    // without a check.
    if (line.tokens.empty()) continue;
    const std::string& word = line.tokens[0].text;
    if (!line.tokens[0].quoted && word == "resource") {
      if (open) {
        error = Where(line) + "resource inside a resource (missing end)";
        return false;
      }
      long id = 0;
      Block block;
      block.header = line;
      if (line.tokens.size() != 3 || !ParseFourCharCode(line.tokens[1], block.type) ||
          !ParseInteger(line.tokens[2], -32768, 32767, id)) {
        error = Where(line) + "expected: resource TYPE ID";
        return false;
      }
      block.id = int16_t(id);
      blocks.push_back(block);
      // The pointer stays valid because blocks grows only when no block is open.
      open = &blocks.back();
    } else if (!line.tokens[0].quoted && word == "end" && line.tokens.size() == 1) {
      // Only a lone bare end closes a block; with more words after it, the line is handled as body
      // text.
      if (!open) {
        error = Where(line) + "end without resource";
        return false;
      }
      open = nullptr;
    } else if (open) {
      open->body.push_back(line);
    } else {
      error = Where(line) + "text outside a resource block";
      return false;
    }
  }
  if (open) {
    // Names the line where the open block began, as the end of the file would not show which one
    // it was.
    error = Where(open->header) + "resource without end";
    return false;
  }
  return true;
}

}  // namespace rescomp
