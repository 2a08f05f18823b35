// The module's folders form layers: a quoted include of another module folder
// ("filter/dog_filter.h" in dialog/, say) is an arrow from the including
// folder to that folder, and the arrows must never close a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kModuleFolders = {"interface", "entry", "driver", "filter", "dialog",
                                                 "imagestore", "colour", "scripting", "textio"};

using FolderGraph = std::map<std::string, std::set<std::string>>;

// The module folder that a quoted include names, or "" for anything else.
std::string IncludedFolder(const std::string& line) {
  const std::string directive = "#include \"";
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, directive.size(), directive) != 0) return "";
  std::string path = line.substr(start + directive.size());
  size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string folder = path.substr(0, slash);
  bool isModule = std::find(kModuleFolders.begin(), kModuleFolders.end(), folder) != kModuleFolders.end();
  return isModule ? folder : "";
}

FolderGraph ReadFolderGraph(const fs::path& top) {
  FolderGraph graph;
  for (const std::string& folder : kModuleFolders) {
    graph[folder];
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top / folder)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::string to = IncludedFolder(line);
        if (!to.empty() && to != folder) graph[folder].insert(to);
      }
    }
  }
  return graph;
}

// A circle of folders ("a -> b -> a"), or "" when the arrows have none.
std::string FindCycle(const FolderGraph& graph) {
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
        if (marks[next] == kOnPath) {
          auto from = std::find(path.begin(), path.end(), next);
          for (auto it = from; it != path.end(); ++it) cycle += *it + " -> ";
          cycle += next;
          return true;
        }
        if (marks[next] == kUnseen && self(self, next)) return true;
      }
    }
    path.pop_back();
    marks[folder] = kDone;
    return false;
  };
  for (const auto& [folder, arrows] : graph)
    if (marks[folder] == kUnseen && visit(visit, folder)) return cycle;
  return "";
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
  EXPECT_EQ(IncludedFolder("  #include \"entry/run_context.h\"  // why"), "entry");
  EXPECT_EQ(IncludedFolder("#include \"platform/memory.h\""), "");
  EXPECT_EQ(IncludedFolder("#include <filter/x.h>"), "");
  EXPECT_EQ(IncludedFolder("// #include \"filter/dog_filter.h\""), "");
  EXPECT_EQ(IncludedFolder("#include \"dog_internal.h\""), "");
}

TEST(FolderLayers, ModuleFoldersIncludeOneWay) {
  const char* top = getenv("DOG_LAYERS_SOURCE_DIR");
  FolderGraph graph = ReadFolderGraph(top != nullptr ? top : DOG_SOURCE_DIR);
  // The lowest folder includes nothing of the module.
  EXPECT_TRUE(graph["interface"].empty());
  EXPECT_EQ(FindCycle(graph), "");
}

}  // namespace
