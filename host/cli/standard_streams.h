// Standard input, output and error as the run finds them. A descriptor 0, 1
// or 2 that is closed at the start is opened on /dev/null, so that no file
// of the run (an output, a temporary file) can take its number and receive
// what was meant for the stream; the stream itself then counts as closed.
#pragma once
#include <string>

namespace filterhost {

// Opens the closed ones of descriptors 0-2 on /dev/null and remembers which
// they were; ignores SIGPIPE, so that a reader that went away is a failed
// write with its reason instead of a silent end. Call once, first.
void SecureStandardStreams();

// Whether the run can write the image to standard output (OUTPUT -) or read
// it from standard input (INPUT -); false with the reason when the stream was
// closed at the start or is not open that way.
bool StandardOutputWritable(std::string* why);
bool StandardInputReadable(std::string* why);

}  // namespace filterhost
