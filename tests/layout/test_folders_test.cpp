// The folders of tests/ mirror the source folders: tests/host/cli/ tests
// host/cli/, tests/platform/ui/ tests platform/src/ui/. The few that test
// across folders are named in tests/README.md. Every folder with a
// CMakeLists.txt is entered by its parent's, or its tests never run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using FolderExists = std::function<bool(const std::string&)>;

// Whether the folder of tests/ ("host/cli") has a source folder of the same
// path, or one below platform/src/ for the platform's divisions.
bool MirrorsASourceFolder(const std::string& testFolder, const FolderExists& exists) {
  const std::string platform = "platform/";
  if (exists(testFolder)) return true;
  // The division is put below src/: "platform/ui" is looked up as "platform/src/ui". The prefix
  // compared holds the slash, so plain "platform" gets no second lookup and must exist under its
  // own path.
  return testFolder.rfind(platform, 0) == 0 && exists(platform + "src/" + testFolder.substr(platform.size()));
}

// The folders ("faults") that the list under "## Across the folders" names,
// one a line as "- `faults/` what it holds".
std::set<std::string> ReadAcrossFolders(std::istream& readme) {
  std::set<std::string> folders;
  bool inList = false;
  for (std::string line; std::getline(readme, line);) {
    // Each "## " heading sets the flag afresh, so the next heading of that level ends the list,
    // while deeper headings such as "### " leave it as it was.
    if (line.rfind("## ", 0) == 0) inList = line == "## Across the folders";
    if (!inList || line.rfind("- `", 0) != 0) continue;
    // The search starts at 3, just past "- `". In "- `faults/` whole runs" the closing mark is
    // found at 9, so six characters from 3 give "faults". An entry without "/`" is passed over.
    const size_t end = line.find("/`", 3);
    if (end != std::string::npos) folders.insert(line.substr(3, end - 3));
  }
  return folders;
}

// The folders that a CMakeLists.txt enters: add_subdirectory(name), and the
// names of a foreach(dir ...) whose body enters ${dir}.
std::set<std::string> EnteredFolders(const std::string& cmake) {
  std::set<std::string> folders;
  const std::string subdirectory = "add_subdirectory(", loop = "foreach(dir";
  for (size_t at = cmake.find(subdirectory); at != std::string::npos; at = cmake.find(subdirectory, at + 1)) {
    const size_t start = at + subdirectory.size();
    const std::string name = cmake.substr(start, cmake.find(')', start) - start);
    // A name with a variable in it, such as ${dir}, is no folder name; the scan of the loops below
    // supplies the real ones.
    if (name.find('$') == std::string::npos) folders.insert(name);
  }
  for (size_t at = cmake.find(loop); at != std::string::npos; at = cmake.find(loop, at + 1)) {
    const size_t start = at + loop.size(), end = cmake.find(')', start);
    // Both searches start at the end of the loop's header and meet when the first call after it is
    // add_subdirectory(${dir}). For "foreach(dir x y)" with only a message in its body and
    // add_subdirectory(z) after it, the first search finds nothing and the second finds z's call,
    // so x and y are not taken as entered.
    if (cmake.find("add_subdirectory(${dir})", end) != cmake.find("add_subdirectory(", end)) continue;
    // Reading word by word splits at line breaks as well as blanks, so a list of names may run
    // over several lines.
    std::istringstream names(cmake.substr(start, end - start));
    for (std::string name; names >> name;) folders.insert(name);
  }
  return folders;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The environment variable wins over the path compiled in, so the same test binary can be pointed
// at another source tree.
fs::path SourceTop() {
  const char* top = getenv("DOG_LAYERS_SOURCE_DIR");
  return top != nullptr ? top : DOG_SOURCE_DIR;
}

// The made-up tree holds platform/src/ui but not platform/ui, so the "platform/ui" row passes only
// through the lookup below src/. The "ui" and "src/ui" rows show that the platform/ prefix is
// required.
TEST(TestFolders, MirrorsAreTheSourcePathsWithThePlatformsSourcesBelowIt) {
  const std::set<std::string> sources = {"dialog", "host", "host/cli", "platform", "platform/src/ui"};
  const FolderExists exists = [&](const std::string& path) { return sources.count(path) > 0; };
  struct Case {
    const char* folder;
    bool mirrors;
  };
  const Case cases[] = {{"dialog", true},       {"host/cli", true},      {"platform/ui", true},
                        {"platform", true},     {"hostio", false},       {"host/hostio", false},
                        {"platform/files", false}, {"ui", false},        {"src/ui", false}};
  for (const Case& c : cases) EXPECT_EQ(MirrorsASourceFolder(c.folder, exists), c.mirrors) << c.folder;
}

// The text has entries of the same form before and after the wanted section, which must both be
// left out. The `gimp/` entry has a colon after its closing backquote and is still read.
TEST(TestFolders, AcrossFoldersAreReadFromTheirListOnly) {
  std::istringstream readme(
      "# Tests\n\n- `dialog/` not this list\n\n## Across the folders\n\n- `faults/` whole runs\n"
      "- `gimp/`: GIMP itself\nA line that names `layout/` in passing.\n\n## Helpers\n\n- `random/` not this\n");
  EXPECT_EQ(ReadAcrossFolders(readme), (std::set<std::string>{"faults", "gimp"}));
}

// The first text spreads its loop over two lines and adds a single call; the second has a loop
// that enters nothing; the third has a call that merely contains a parenthesis.
TEST(TestFolders, EnteredFoldersAreTheLoopsAndTheSingleCalls) {
  EXPECT_EQ(EnteredFolders("foreach(dir a b\n            c)\n  add_subdirectory(${dir})\nendforeach()\n"
                           "add_subdirectory(d)\n"),
            (std::set<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(EnteredFolders("foreach(dir x y)\n  message(${dir})\nendforeach()\nadd_subdirectory(z)\n"),
            std::set<std::string>{"z"});
  EXPECT_EQ(EnteredFolders("dog_test(a a.cpp)\n"), std::set<std::string>{});
}

TEST(TestFolders, EveryTestFolderMirrorsOrIsListedAndIsEntered) {
  const fs::path top = SourceTop(), tests = top / "tests";
  std::ifstream readme(tests / "README.md");
  const std::set<std::string> across = ReadAcrossFolders(readme);
  // Asks for a directory, so a plain file of the same path does not count as a source folder.
  const FolderExists exists = [&](const std::string& path) { return fs::is_directory(top / path); };
  std::vector<std::string> strays, unentered;
  // The iterator is stepped by hand because the body needs it to hold back the descent into a
  // folder; a range-based loop would hand out only the entries.
  for (auto it = fs::recursive_directory_iterator(tests); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) continue;
    const std::string folder = fs::relative(it->path(), tests).generic_string();
    const std::string first = folder.substr(0, folder.find('/'));
    if (across.count(first)) {
      // What lies below a listed folder is not walked, so its subfolders need neither a mirror nor
      // an entry in a parent's CMakeLists.txt. The listed folder itself still goes through the
      // check for being entered below.
      it.disable_recursion_pending();
    } else if (!MirrorsASourceFolder(folder, exists)) {
      strays.push_back(folder);
    }
    const fs::path parent = it->path().parent_path();
    // Only folders with a CMakeLists.txt of their own must be entered, and the name is looked for
    // in the direct parent's file. For tests/host/cli that means "cli" in
    // tests/host/CMakeLists.txt.
    if (fs::exists(it->path() / "CMakeLists.txt") &&
        !EnteredFolders(Slurp(parent / "CMakeLists.txt")).count(it->path().filename().string()))
      unentered.push_back(folder);
  }
  // A renamed heading or an unreadable README would leave the set empty; this names that cause,
  // where the strays alone would not.
  EXPECT_FALSE(across.empty()) << "tests/README.md lists no folders under \"## Across the folders\"";
  EXPECT_EQ(strays, std::vector<std::string>{}) << "test folders with no source folder of their path";
  EXPECT_EQ(unentered, std::vector<std::string>{}) << "test folders whose tests are never registered";
}

}  // namespace
