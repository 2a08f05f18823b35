// The built module: what it exports, and a run through its `main`.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/driver/test_host.h"
#include "entry/plugin_entry.h"

namespace {

std::string ModulePath() {
  const char* build = getenv("DOG_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/plugins/dog.so";
}

// Lines of `nm -D --defined-only` on the module.
std::vector<std::string> DefinedDynamicSymbols() {
  // Error output is merged into the pipe, so a complaint from nm turns up among the lines and in
  // the failure message. The quotes keep a path with spaces in one piece.
  std::string command = "nm -D --defined-only '" + ModulePath() + "' 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char line[1024];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

TEST(ModuleTest, ExportsOnlyItsEntryPoint) {
  std::vector<std::string> symbols = DefinedDynamicSymbols();
  // This has to stop the test on a wrong count, because the next check reads the first element.
  ASSERT_EQ(symbols.size(), 1u) << (symbols.empty() ? std::string("nothing") : symbols[0] + " ...");
  // "<address> T main"
  EXPECT_EQ(symbols[0].substr(symbols[0].size() - 7), " T main") << symbols[0];
}

TEST(ModuleTest, ARunThroughTheModuleMatchesTheLinkedPlugIn) {
  // RTLD_NOW resolves the module's functions at load, so a missing one fails here and not in
  // mid-run. RTLD_LOCAL keeps its `main` out of later symbol lookups.
  void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  PluginEntryProc main = (PluginEntryProc)dlsym(module, "main");
  ASSERT_NE(main, nullptr);
  // If both names led to the same function, the comparison below would set the linked code against
  // itself.
  ASSERT_NE((void*)main, (void*)PluginEntry);

  testhost::PrefsFolder prefs;
  testhost::Options o;
  o.playback = true;
  o.items = {testhost::FloatItem("DOGa", 1.0), testhost::FloatItem("DOGb", 4.0), testhost::FloatItem("DOGc", 100.0)};
  testhost::Document doc = testhost::RandomDocument(plugInModeRGB48, 16, 4, 24, 9, 7);
  std::vector<UInt8> results[2];
  // Pass 0 goes through the module and pass 1 through the host's default entry, with the same
  // document and options.
  for (int i = 0; i < 2; i++) {
    testhost::Host host(doc, o);
    if (i == 0) host.entry = main;
    ASSERT_EQ(host.Run(), noErr);
    results[i] = host.document.pixels;
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], doc.pixels);
  // Unloading waits until both hosts are destroyed, since the first one holds a pointer into the
  // module.
  dlclose(module);
}

}  // namespace
