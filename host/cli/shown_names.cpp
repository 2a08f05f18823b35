/*
 * Makes messages printable by swapping file names that hold control characters for a shell-quoted
 * form. NoteShownNames collects such names in one list for the whole process, and ShownMessage
 * searches a message for each entry and puts QuotedName's text in its place. Names must be noted
 * before the message that holds them is shown.
 */
#include "host/cli/shown_names.h"

#include <algorithm>
#include <cstdio>

namespace filterhost {

namespace {

// Without the cast, bytes from 0x80 up (UTF-8 names) would be negative where char is signed and
// count as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool HasControl(const std::string& text) { return std::any_of(text.begin(), text.end(), IsControl); }

// A control character in the $'...' form: the C escape where there is one,
// else three octal digits.
std::string Escaped(char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\033': return "\\E";
    default: break;
  }
  char text[8];
  std::snprintf(text, sizeof text, "\\%03o", static_cast<unsigned char>(c));
  return text;
}

std::vector<std::string>& Noted() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::string QuotedName(const std::string& name) {
  if (!HasControl(name)) return name;
  std::string shown;
  bool quoted = false;
  // A tab followed by it's becomes $'\t''it'\''s': quotes open only around plain runs.
  for (char c : name) {
    if (IsControl(c)) {
      if (quoted) shown += '\'';
      quoted = false;
      shown += "$'" + Escaped(c) + "'";
      continue;
    }
    if (!quoted) shown += '\'';
    quoted = true;
    if (c == '\'') shown += "'\\''";
    else shown += c;
  }
  if (quoted) shown += '\'';
  return shown;
}

void NoteShownNames(const std::vector<std::string>& names) {
  // A path's folders are named in messages too.
  for (const std::string& name : names)
    for (size_t end = name.find('/', 1); HasControl(name); end = name.find('/', end + 1)) {
      // For "/tmp/a\nb/c.png" the parts are "/tmp" (skipped), "/tmp/a\nb" and the whole path (both
      // noted). The break at npos keeps end + 1 from wrapping round to 0.
      const std::string part = name.substr(0, end);
      if (HasControl(part)) Noted().push_back(part);
      if (end == std::string::npos) break;
    }
  // Longest first, so that a name inside another is not quoted first.
  std::sort(Noted().begin(), Noted().end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string ShownMessage(std::string message) {
  for (const std::string& name : Noted()) {
    const std::string quoted = QuotedName(name);
    // The quoted form holds no raw control character, so no noted name can match inside text
    // already replaced.
    for (size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + quoted.size()))
      message.replace(at, name.size(), quoted);
  }
  for (char& c : message)
    if (IsControl(c) && c != '\n') c = '?';
  return message;
}

}  // namespace filterhost
