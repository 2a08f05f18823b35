// The builder of each resource kind.
#pragma once
#include <string>
#include <vector>

#include "byte_writer.h"
#include "source_reader.h"

namespace rescomp {

bool BuildDialogTemplate(const Block& block, std::vector<unsigned char>& data, std::string& error);
bool BuildItemList(const Block& block, std::vector<unsigned char>& data, std::string& error);
bool BuildVersion(const Block& block, std::vector<unsigned char>& data, std::string& error);
bool BuildModuleDescription(const Block& block, std::vector<unsigned char>& data, std::string& error);
bool BuildTextData(const Block& block, std::vector<unsigned char>& data, std::string& error);

// The line's second token as a quoted text of at most maxLength bytes.
bool ParseText(const Line& line, size_t maxLength, std::string& text, std::string& error);

}  // namespace rescomp
