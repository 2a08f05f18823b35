// What filterhost writes besides the image, and how: the --record script goes
// through a temporary file of its own like the output (never a fixed name that
// another user could plant a link at), replaced files lose set-ID bits, and
// names at the file system's limit work.
#include "tests/host/cli/filterhost_process.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace filterhost_process;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// A link planted at the name the record used to be written through, and a
// folder at it, leave the linked file alone and do not stop the record.
TEST_F(FilterhostProcess, RecordIsNeverWrittenThroughAPlantedName) {
  Write("in.png", Rgb8(20, 9, 1));
  std::ofstream(Path("victim")) << "precious";
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("linked.json.partial").c_str()), 0);
  ASSERT_EQ(mkdir(Path("folder.json.partial").c_str(), 0700), 0);
  for (const char* record : {"linked.json", "folder.json"}) {
    SCOPED_TRACE(record);
    const ChildResult r = Run({"--param", "scal=0.25", "--record", record, "in.png", "out.png"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(Slurp(Path(record)).find("\"value\": 0.25"), std::string::npos);
    EXPECT_TRUE(S_ISREG(ModeOf(Path(record))));
  }
  EXPECT_EQ(Slurp(Path("victim")), "precious");
}

// Every run that records to the same file succeeds; the file holds one whole
// record, the last one renamed into place.
TEST_F(FilterhostProcess, ConcurrentRunsRecordingToOneFileAllSucceed) {
  Write("in.png", Rgb8(20, 9, 2));
  constexpr int kRuns = 12;
  for (int round = 0; round < 3; ++round) {
    std::vector<ChildProcess> children;
    for (int i = 0; i < kRuns; ++i)
      children.push_back(StartChild(kHost,
                                    {"--plugin", kProbe, "--param", "scal=" + std::to_string(i), "--record",
                                     "rec.json", "in.png", "out" + std::to_string(i) + ".png"},
                                    env, dir));
    for (ChildProcess& child : children) {
      const ChildResult r = FinishChild(&child);
      EXPECT_EQ(r.status, 0) << r.errors;
    }
    const std::string recorded = Slurp(Path("rec.json"));
    EXPECT_NE(recorded.find("\"key\": \"scal\""), std::string::npos) << recorded;
    EXPECT_EQ(recorded.back(), '\n') << recorded;
  }
  for (const std::string& name : Entries(dir)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(FilterhostProcess, RecordNamingAnImageFileOfTheRunIsRefused) {
  Write("in.png", Rgb8(20, 9, 3));
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("in.png", Path("link.json").c_str()), 0);
  const std::string input = Slurp(Path("in.png"));
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"--record", "in.png", "in.png", "out.png"}, "in.png"},
      {{"--record", "out.png", "in.png", "out.png"}, "out.png"},
      {{"--record", "sub/../out.png", "in.png", "./out.png"}, "out.png"},
      {{"--record", Path("in.png"), "in.png", "out.png"}, "in.png"},
      {{"--record", "link.json", "in.png", "out.png"}, "in.png"},
      {{"--record", "batch/in.png", "--out-dir", "batch", "in.png"}, "batch/in.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ChildResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("an image file of this run"), std::string::npos) << r.errors;
    EXPECT_FALSE(Exists(Path("out.png")));
    EXPECT_FALSE(Exists(Path("batch")));
    EXPECT_EQ(Slurp(Path("in.png")), input);
  }
}

// A replaced output or record keeps its permission bits but never
// set-user-ID, set-group-ID or sticky.
TEST_F(FilterhostProcess, ReplacedFilesKeepTheirModeWithoutSetIdBits) {
  Write("in.png", Rgb8(20, 9, 4));
  std::ofstream(Path("out.png")) << "old";
  std::ofstream(Path("rec.json")) << "old";
  ASSERT_EQ(chmod(Path("out.png").c_str(), 07751), 0);
  ASSERT_EQ(chmod(Path("rec.json").c_str(), 06640), 0);
  const ChildResult r = Run({"--record", "rec.json", "in.png", "out.png"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(ModeOf(Path("out.png")) & 07777, 0751u);
  EXPECT_EQ(ModeOf(Path("rec.json")) & 07777, 0640u);
  EXPECT_EQ(Read("out.png").samples8, Inverted8(Rgb8(20, 9, 4)).samples8);
}

// Output and record names of 255 bytes, the file system's limit, work: their
// temporary names are no longer than they are.
TEST_F(FilterhostProcess, NamesAtTheFileSystemsLimitWork) {
  Write("in.png", Rgb8(20, 9, 5));
  const std::string output = std::string(251, 'o') + ".png";
  const std::string record = std::string(250, 'r') + ".json";
  const ChildResult r = Run({"--record", record, "in.png", output});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(Read(output).samples8, Inverted8(Rgb8(20, 9, 5)).samples8);
  EXPECT_TRUE(Exists(Path(record)));
  EXPECT_EQ(Entries(dir).size(), 5u);  // config, tmp, in.png and the two
}

}  // namespace

// An OUTPUT that is an INPUT (the same file, also through links, the mask
// included, or a batch into the inputs' own folder) would replace the
// original: refused with nothing written, unless --in-place asks for it.
TEST_F(FilterhostProcess, AnOutputThatIsAnInputIsRefusedUnlessInPlace) {
  Write("in.png", Rgb8(20, 9, 6));
  Document mask;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(mask, 20, 9, 8, Mode::grey, 1, 0, why));
  mask.samples8.assign(mask.samples8.size(), 255);
  Write("mask.png", mask);
  ASSERT_EQ(link(Path("in.png").c_str(), Path("hard.png").c_str()), 0);
  ASSERT_EQ(symlink("in.png", Path("soft.png").c_str()), 0);
  const std::string input = Slurp(Path("in.png"));
  const std::string maskBytes = Slurp(Path("mask.png"));
  const std::vector<std::string> cases[] = {
      {"in.png", "in.png"},
      {"in.png", "./hard.png"},
      {"in.png", "soft.png"},
      {"--mask", "mask.png", "in.png", "mask.png"},
      {"--out-dir", ".", "in.png"},
      {"--out-dir", dir, "mask.png", "in.png"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ChildResult r = Run(args);
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("itself, which the output would replace"), std::string::npos) << r.errors;
    EXPECT_EQ(Slurp(Path("in.png")), input);
    EXPECT_EQ(Slurp(Path("mask.png")), maskBytes);
  }
  const ChildResult inPlace = Run({"--in-place", "in.png", "in.png"});
  ASSERT_EQ(inPlace.status, 0) << inPlace.errors;
  EXPECT_EQ(Read("in.png").samples8, Inverted8(Rgb8(20, 9, 6)).samples8);
}

// An existing FIFO or character device is written into as it is, never
// replaced by a file; a socket is refused and left alone.
TEST_F(FilterhostProcess, FifoAndDeviceOutputsAreWrittenIntoAsTheyAre) {
  Write("in.png", Rgb8(20, 9, 7));
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
  ChildProcess reader = StartChild("/bin/sh", {"-c", "cat fifo.png > copy.png"}, env, dir);
  const ChildResult r = Run({"in.png", "fifo.png"});
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(FinishChildWithin(&reader, 20).status, 0);
  EXPECT_TRUE(S_ISFIFO(ModeOf(Path("fifo.png"))));
  EXPECT_EQ(Read("copy.png").samples8, Inverted8(Rgb8(20, 9, 7)).samples8);

  ASSERT_EQ(symlink("/dev/null", Path("null.png").c_str()), 0);
  const ChildResult null = Run({"in.png", "null.png"});
  EXPECT_EQ(null.status, 0) << null.errors;
  EXPECT_TRUE(S_ISLNK(ModeOf(Path("null.png"))));

  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock.png");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const ChildResult refused = Run({"in.png", "sock.png"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("sock.png: cannot write: it is a socket"), std::string::npos) << refused.errors;
  EXPECT_TRUE(S_ISSOCK(ModeOf(socketPath)));
  close(server);
}

// A module without a readable description (no resources at all, or a
// damaged table) takes no --param or --play value: none could be checked
// (they were taken, their kind guessed from the text); --info says what is
// missing.
TEST_F(FilterhostProcess, AModuleWithoutADescriptionTakesNoValues) {
  Write("in.png", Rgb8(20, 9, 8));
  std::ofstream(Path("garbage")) << "no resource table";
  ASSERT_EQ(RunChild("/usr/bin/objcopy", {"--remove-section", ".dog_resources", kProbe, Path("bare.so")}, env, dir)
                .status,
            0);
  ASSERT_EQ(RunChild("/usr/bin/objcopy", {"--update-section", ".dog_resources=" + Path("garbage"), kProbe,
                                          Path("damaged.so")},
                     env, dir)
                .status,
            0);
  struct Case {
    const char* module;
    const char* missing;
  };
  const Case cases[] = {
      {"bare.so", "the module carries no resources (its file has no section .dog_resources), so no description of "
                  "its keys and modes (resource 'mdsc' 1)"},
      {"damaged.so", "the module's resources or their description (resource 'mdsc' 1) are damaged"},
  };
  std::ofstream(Path("play.json")) << R"({"values":[{"key":"scal","type":"float","value":1}]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string module = Path(c.module);
    const ChildResult info = RunChild(kHost, {"--plugin", module, "--info"}, env, dir);
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.errors, "filterhost: " + module + ": " + c.missing + "\n");
    for (const std::vector<std::string>& values :
         {std::vector<std::string>{"--param", "scal=0.5"}, std::vector<std::string>{"--play", "play.json"}}) {
      std::vector<std::string> args = {"--plugin", module};
      args.insert(args.end(), values.begin(), values.end());
      args.insert(args.end(), {"in.png", "out.png"});
      const ChildResult r = RunChild(kHost, args, env, dir);
      EXPECT_EQ(r.status, 2) << r.errors;
      EXPECT_NE(r.errors.find(std::string(c.missing) + ", so no value of --param or --play can be checked"),
                std::string::npos)
          << r.errors;
      EXPECT_FALSE(Exists(Path("out.png")));
    }
  }
}

// Every failure is one line a person can act on: a name holding a newline
// is quoted as ls quotes it, and a name beyond the system's limit says so
// (it was "missing or not writable").
TEST_F(FilterhostProcess, MessagesStayOneLineAndSayWhatIsWrong) {
  Write("in.png", Rgb8(20, 9, 9));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string longName = std::string(300, 'n') + ".png";
  const Case cases[] = {
      {{"a\nb.png", "out.png"}, "filterhost: 'a'$'\\n''b.png': cannot open: No such file or directory\n"},
      {{"in.png", "no\tdir/out.png"},
       "filterhost: 'no'$'\\t''dir/out.png': cannot be written: the folder 'no'$'\\t''dir' is missing\n"},
      {{"in.png", longName},
       "filterhost: " + longName + ": cannot be written: its name is 304 bytes, longer than the 255 the system allows\n"},
      {{"in.png", std::string(300, 'd') + "/out.png"}, "the path is longer than the system allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ChildResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    if (c.message.back() == '\n') {
      EXPECT_EQ(r.errors, c.message);
    } else {
      EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
      EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    }
  }
}

// A document of several pages goes through one page at a time: the run's
// peak memory (getrusage of the child) follows one page, not the file (it
// held every page at once), and the output still holds every page in order
// and replaces its target only when every page is written.
TEST_F(FilterhostProcess, PagesGoThroughOneAtATime) {
  constexpr int kPages = 8, kSide = 1800;
  std::vector<Document> pages;
  for (int i = 0; i < kPages; ++i) {
    Document page;
    std::string why;
    ASSERT_TRUE(imageio::AllocateDocument(page, kSide, kSide, 8, Mode::rgb, 3, 0, why)) << why;
    page.samples8[size_t(i)] = uint8_t(i + 1);  // tells the pages apart
    page.file.format = imageio::FileFormat::tiff;
    page.file.compression = 8;  // deflate: black pages take little of the file
    pages.push_back(std::move(page));
  }
  std::string why;
  ASSERT_TRUE(imageio::WriteImagePages(Path("pages.tif"), pages, why)) << why;
  ASSERT_TRUE(imageio::WriteImageFile(Path("page.tif"), pages[0], why)) << why;
  // A child's peak counts what it shares with this process until it starts
  // filterhost.
  std::vector<Document>().swap(pages);
  const double pageMib = double(kSide) * kSide * 3 / (1 << 20);

  env.push_back(MeasurableMemoryEnv());
  const ChildResult one = Run({"page.tif", "one.tif"});
  const ChildResult r = Run({"pages.tif", "out.tif"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_LT(r.peakMib, one.peakMib + 4 * pageMib) << "a page is " << pageMib << " MiB";  // it was 7 more
  std::vector<Document> out;
  ASSERT_TRUE(imageio::ReadImagePages(Path("out.tif"), out, why)) << why;
  ASSERT_EQ(out.size(), size_t(kPages));
  for (int i = 0; i < kPages; ++i) EXPECT_EQ(out[size_t(i)].samples8[size_t(i)], 255 - (i + 1)) << i;

  // A write that fails on a later page leaves the old file as it was.
  std::ofstream(Path("old.tif")) << "old";
  const long threePages = long(Slurp(Path("pages.tif")).size() * 3 / kPages);
  const ChildResult full = RunChild(kHost, {"--plugin", kProbe, "pages.tif", "old.tif"}, env, dir, threePages);
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.errors.find("old.tif (page 4 of 8): cannot write"), std::string::npos) << full.errors;
  EXPECT_TRUE(Slurp(Path("old.tif")) == "old");
}
