// File names in messages. A name with control characters (a newline, a tab,
// an escape) is shown quoted as ls shows it, 'a'$'\n''b.png', so that every
// message stays one line that a person can read and a shell can take back.
#pragma once
#include <string>
#include <vector>

namespace filterhost {

// The name as ls quotes it when it holds control characters; else as it is.
std::string QuotedName(const std::string& name);

// The names of this run (from its command line) that messages may hold.
void NoteShownNames(const std::vector<std::string>& names);

// The message with every noted name quoted, and any other control
// character but a line end (which only separates the lines of a list of
// keys) shown as '?'.
std::string ShownMessage(std::string message);

}  // namespace filterhost
