// The module's folders form the floors that the README's layout draws, top
// first: a quoted include of another module folder ("filter/dog_filter.h" in
// dialog/, say) is an arrow from the including folder to that folder, and
// every arrow must point to a lower floor. A folder's private headers
// (name_internal.h) are included only by the folder itself and its tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kModuleFolders = {"interface",  "entry",  "driver",    "filter", "dialog",
                                                 "imagestore", "colour", "scripting", "textio"};
// Everything else that includes the module's headers.
const std::vector<std::string> kOtherFolders = {"platform", "host", "tests", "bench", "fuzz", "resources"};

using FolderGraph = std::map<std::string, std::set<std::string>>;
// Floors of folders, top first; folders on one floor share it.
using Floors = std::vector<std::vector<std::string>>;

bool IsModuleFolder(const std::string& folder) {
  return std::find(kModuleFolders.begin(), kModuleFolders.end(), folder) != kModuleFolders.end();
}

// The path that a quoted include names, or "" for any other line.
std::string IncludedPath(const std::string& line) {
  const std::string directive = "#include \"";
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, directive.size(), directive) != 0) return "";
  std::string rest = line.substr(start + directive.size());
  return rest.substr(0, rest.find('"'));
}

// The module folder that a quoted include names, or "" for anything else.
std::string IncludedFolder(const std::string& line) {
  std::string path = IncludedPath(line);
  size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string folder = path.substr(0, slash);
  return IsModuleFolder(folder) ? folder : "";
}

// Calls visit(file, included path) for every quoted include of the sources
// (.h, .cpp) under top/folder.
template <typename Visit>
void ForEachInclude(const fs::path& top, const std::string& folder, Visit visit) {
  if (!fs::exists(top / folder)) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / folder)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::string path = IncludedPath(line);
      if (!path.empty()) visit(fs::relative(entry.path(), top).generic_string(), path, line);
    }
  }
}

FolderGraph ReadFolderGraph(const fs::path& top) {
  FolderGraph graph;
  for (const std::string& folder : kModuleFolders) {
    graph[folder];
    ForEachInclude(top, folder, [&](const std::string&, const std::string&, const std::string& line) {
      std::string to = IncludedFolder(line);
      if (!to.empty() && to != folder) graph[folder].insert(to);
    });
  }
  return graph;
}

// The floors that the README's layout section draws: the leading folder names
// ("driver/", "scripting/    imagestore/") of the indented lines of its first
// drawing, down to its dashed line.
Floors ReadFloors(std::istream& readme) {
  Floors floors;
  bool inLayout = false, inDrawing = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("## ", 0) == 0) {
      if (inLayout) break;
      inLayout = line == "## Layout";
      continue;
    }
    if (!inLayout) continue;
    bool indented = line.rfind("    ", 0) == 0;
    if (!indented) {
      if (inDrawing) break;
      continue;
    }
    inDrawing = true;
    std::istringstream words(line);
    std::vector<std::string> floor;
    std::string word;
    if (words >> word && word == "-") break;  // the dashed line: the module ends here
    for (; word.size() > 1 && word.back() == '/'; word.clear(), words >> word)
      floor.push_back(word.substr(0, word.size() - 1));
    if (!floor.empty()) floors.push_back(floor);
  }
  return floors;
}

// Arrows that do not point to a lower floor ("filter -> driver"), and folders
// of the graph that no floor holds ("unplaced: x").
std::vector<std::string> OrderOffences(const FolderGraph& graph, const Floors& floors) {
  std::map<std::string, size_t> level;
  for (size_t i = 0; i < floors.size(); ++i)
    for (const std::string& folder : floors[i]) level[folder] = i;
  std::vector<std::string> offences;
  for (const auto& [from, arrows] : graph) {
    if (!level.count(from)) {
      offences.push_back("unplaced: " + from);
      continue;
    }
    for (const std::string& to : arrows)
      if (!level.count(to) || level[to] <= level[from]) offences.push_back(from + " -> " + to);
  }
  return offences;
}

// Whether file (a path from the top, "bench/x.cpp") may include path: a
// private header is its own folder's, and its tests' (tests/folder/...). A
// path that starts with no folder of the top is the including folder's own.
bool MayInclude(const std::string& file, const std::string& path) {
  const std::string suffix = "_internal.h";
  bool isPrivate = path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  size_t slash = path.find('/');
  if (!isPrivate || slash == std::string::npos) return true;
  std::string folder = path.substr(0, slash);
  bool fromTop = IsModuleFolder(folder) || std::find(kOtherFolders.begin(), kOtherFolders.end(), folder) != kOtherFolders.end();
  if (!fromTop) return true;
  std::string owner = folder + "/";
  return file.rfind(owner, 0) == 0 || file.rfind("tests/" + owner, 0) == 0;
}

// A circle of folders ("a -> b -> a"), or "" when the arrows have none.
std::string FindCycle(const FolderGraph& graph) {
  // kUnseen must stay the zero value: marks[...] creates missing entries as zero, and those have
  // to read as not yet visited.
  enum Mark { kUnseen, kOnPath, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::string cycle;
  auto visit = [&](auto&& self, const std::string& folder) -> bool {
    marks[folder] = kOnPath;
    path.push_back(folder);
    auto arrows = graph.find(folder);
    if (arrows != graph.end()) {
      for (const std::string& next : arrows->second) {
        // Only a folder on the current path closes a circle. With the path a, b, c, d and an arrow
        // from d to b, the text starts at b and gives "b -> c -> d -> b", leaving out a.
        if (marks[next] == kOnPath) {
          auto from = std::find(path.begin(), path.end(), next);
          for (auto it = from; it != path.end(); ++it) cycle += *it + " -> ";
          cycle += next;
          return true;
        }
        // Finished folders are skipped. In the diamond, d is done by the time c points to it,
        // which is neither a circle nor a reason to search again.
        if (marks[next] == kUnseen && self(self, next)) return true;
      }
    }
    path.pop_back();
    marks[folder] = kDone;
    return false;
  };
  // One start may not reach every folder, so each unseen one gets its turn. The map's sorted order
  // makes the reported circle the same on each run.
  for (const auto& [folder, arrows] : graph)
    if (marks[folder] == kUnseen && visit(visit, folder)) return cycle;
  return "";
}

fs::path SourceTop() {
  const char* top = getenv("DOG_LAYERS_SOURCE_DIR");
  return top != nullptr ? top : DOG_SOURCE_DIR;
}

TEST(FolderLayers, CycleFinderSeesCirclesAndOnlyThem) {
  struct Case {
    const char* name;
    FolderGraph graph;
    std::string cycle;
  };
  const Case cases[] = {
      {"none", {{"a", {}}}, ""},
      {"chain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, ""},
      {"diamond", {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {}}}, ""},
      {"pair", {{"a", {"b"}}, {"b", {"a"}}}, "a -> b -> a"},
      {"long way round", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}}, "b -> c -> d -> b"},
      {"arrow to a folder with none of its own", {{"a", {"z"}}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FindCycle(c.graph), c.cycle) << c.name;
}

TEST(FolderLayers, QuotedIncludesOfModuleFoldersAreArrows) {
  EXPECT_EQ(IncludedFolder("#include \"filter/dog_filter.h\""), "filter");
  EXPECT_EQ(IncludedFolder("  #include \"interface/run_context.h\"  // why"), "interface");
  EXPECT_EQ(IncludedFolder("#include \"platform/memory.h\""), "");
  EXPECT_EQ(IncludedFolder("#include <filter/x.h>"), "");
  EXPECT_EQ(IncludedFolder("// #include \"filter/dog_filter.h\""), "");
  EXPECT_EQ(IncludedFolder("#include \"dog_internal.h\""), "");
}

TEST(FolderLayers, FloorsAreReadFromTheLayoutDrawing) {
  std::istringstream readme(
      "## Before\n\n    x/   not in the layout\n\n## Layout\n\nText with a/ word.\n\n"
      "    top/        what it holds, with a/ word\n       |\n    left/    right/    shared floor\n"
      "       |\n    bottom/     contracts\n    - - - - - -\n    platform/   below the line\n\n"
      "    later/   a second drawing\n## After\n");
  Floors expected = {{"top"}, {"left", "right"}, {"bottom"}};
  EXPECT_EQ(ReadFloors(readme), expected);
}

TEST(FolderLayers, ArrowsMustPointToALowerFloor) {
  const Floors floors = {{"top"}, {"left", "right"}, {"bottom"}};
  struct Case {
    const char* name;
    FolderGraph graph;
    std::vector<std::string> offences;
  };
  const Case cases[] = {
      {"downwards, skipping a floor", {{"top", {"left", "bottom"}}, {"left", {"bottom"}}}, {}},
      {"upwards", {{"bottom", {"left"}}}, {"bottom -> left"}},
      {"sideways on one floor", {{"left", {"right"}}}, {"left -> right"}},
      {"to a folder on no floor", {{"top", {"elsewhere"}}}, {"top -> elsewhere"}},
      {"a folder on no floor", {{"stray", {}}}, {"unplaced: stray"}},
  };
  for (const Case& c : cases) EXPECT_EQ(OrderOffences(c.graph, floors), c.offences) << c.name;
}

TEST(FolderLayers, PrivateHeadersStayWithTheirFolderAndItsTests) {
  EXPECT_TRUE(MayInclude("filter/dog_strips.cpp", "filter/dog_internal.h"));
  EXPECT_TRUE(MayInclude("tests/filter/x_test.cpp", "filter/dog_internal.h"));
  EXPECT_TRUE(MayInclude("bench/dog_bench.cpp", "filter/dog_filter.h"));
  EXPECT_FALSE(MayInclude("bench/dog_bench.cpp", "filter/dog_internal.h"));
  EXPECT_FALSE(MayInclude("driver/x.cpp", "filter/dog_internal.h"));
  EXPECT_FALSE(MayInclude("tests/driver/x_test.cpp", "filter/dog_internal.h"));
  EXPECT_FALSE(MayInclude("filterhost/x.cpp", "filter/dog_internal.h"));
  EXPECT_TRUE(MayInclude("platform/src/memory.cpp", "src/faults_internal.h"));
  EXPECT_FALSE(MayInclude("host/core/x.cpp", "platform/src/faults_internal.h"));
  EXPECT_TRUE(MayInclude("tests/platform/ui/x_test.cpp", "platform/src/faults_internal.h"));
  EXPECT_FALSE(MayInclude("tests/host/core/x_test.cpp", "platform/src/faults_internal.h"));
}

TEST(FolderLayers, ModuleFoldersIncludeOnlyFloorsBelowThem) {
  std::ifstream readme(SourceTop() / "README.md");
  Floors floors = ReadFloors(readme);
  std::vector<std::string> placed;
  for (const auto& floor : floors) placed.insert(placed.end(), floor.begin(), floor.end());
  std::sort(placed.begin(), placed.end());
  std::vector<std::string> folders = kModuleFolders;
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(placed, folders) << "the README's layout drawing holds every module folder once";

  FolderGraph graph = ReadFolderGraph(SourceTop());
  EXPECT_EQ(OrderOffences(graph, floors), std::vector<std::string>{});
  EXPECT_EQ(FindCycle(graph), "");
  // The lowest floor holds the contracts and includes nothing of the module.
  ASSERT_FALSE(floors.empty());
  for (const std::string& folder : floors.back()) EXPECT_TRUE(graph[folder].empty()) << folder;
}

TEST(FolderLayers, NoFileIncludesAnotherFoldersPrivateHeader) {
  std::vector<std::string> folders = kModuleFolders;
  folders.insert(folders.end(), kOtherFolders.begin(), kOtherFolders.end());
  std::vector<std::string> offences;
  for (const std::string& folder : folders)
    ForEachInclude(SourceTop(), folder, [&](const std::string& file, const std::string& path, const std::string&) {
      if (!MayInclude(file, path)) offences.push_back(file + " includes " + path);
    });
  EXPECT_EQ(offences, std::vector<std::string>{});
}

}  // namespace
