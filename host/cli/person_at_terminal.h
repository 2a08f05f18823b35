// Whether a person is at the terminal this process runs in.
#pragma once

namespace filterhost {

// True when standard input and standard error are terminals and the process
// is in the terminal's foreground process group: a person typed the command
// and waits for it. A script, a pipe, a cron job or a background job (`&`)
// is not.
bool PersonAtTerminal();

}  // namespace filterhost
