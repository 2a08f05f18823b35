// Reads resource source texts: resource blocks of lines of tokens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rescomp {

struct Token {
  std::string text;  // a quoted token holds its Mac OS Roman bytes, unquoted
  bool quoted = false;
};

struct Line {
  std::string file;
  int number = 0;
  std::vector<Token> tokens;
};

struct Block {
  Line header;  // resource TYPE ID
  uint32_t type = 0;
  int16_t id = 0;
  std::vector<Line> body;
};

// Fails with a message "file:line: ..." in error.
bool ReadSourceFile(const std::string& path, std::vector<Block>& blocks, std::string& error);

// "file:line: " for messages.
std::string Where(const Line& line);
// Reads a signed integer token (decimal or 0x hex) within [lo, hi].
bool ParseInteger(const Token& token, long lo, long hi, long& value);
bool ParseNumber(const Token& token, double& value);
// A four-character code: four characters, bare or quoted.
bool ParseFourCharCode(const Token& token, uint32_t& code);

}  // namespace rescomp
