/*
 * Compares the foreground process group of stderr's terminal with this process's own; a failed
 * lookup counts as no person.
 */
#include "host/cli/person_at_terminal.h"

#include <unistd.h>

namespace filterhost {

bool PersonAtTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
  const pid_t foreground = tcgetpgrp(STDERR_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

}  // namespace filterhost
