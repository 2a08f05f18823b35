// Writes filterhost's manual page and bash completion script (from the table
// of options) to the two files named on the command line; run by the build.
#include "host/cli/manual_page.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_manual MANUAL_PAGE COMPLETION_SCRIPT\n");
    return 2;
  }
  std::ofstream page(argv[1], std::ios::binary | std::ios::trunc);
  page << filterhost::ManualPage();
  std::ofstream completion(argv[2], std::ios::binary | std::ios::trunc);
  completion << filterhost::BashCompletion();
  page.close();
  completion.close();
  if (!page || !completion) {
    std::fprintf(stderr, "write_manual: cannot write %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
