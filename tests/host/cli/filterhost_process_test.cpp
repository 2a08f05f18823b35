// filterhost as a process: exit statuses and messages, files made and left
// alone, masks, scripts, batches, Ctrl-C through real signals, and several
// hosts at once. The probe module inverts what it is given, so every expected
// result is known exactly.
#include "tests/host/cli/filterhost_process.h"
#include "host/imageio/image_file.h"
#include "tests/random_images.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace filterhost_process;

// A PNG larger than the interface or the plug-in can take, made byte by byte
// (the host's own writer refuses such documents): its header and the first
// row only, which is all a host may read of it.
void AppendChunk(std::string& file, const char* type, const std::string& data) {
  const std::string body = type + data;
  const uint32_t length = uint32_t(data.size());
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) file += char(length >> shift);
  file += body;
  for (int shift = 24; shift >= 0; shift -= 8) file += char(crc >> shift);
}

void WriteLargePng(const std::string& path, uint32_t width, uint32_t height = 1, int colourType = 0) {
  std::string header;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += char(v >> shift);
  header += {8, char(colourType), 0, 0, 0};
  const std::string row = std::string(1, '\0') + std::string(width * (colourType == 2 ? 3 : 1), char(128));
  uLongf packedSize = compressBound(uLong(row.size()));
  std::string packed(packedSize, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.data()),
                     uLong(row.size())),
            Z_OK);
  packed.resize(packedSize);
  std::string file = "\x89PNG\r\n\x1a\n";
  AppendChunk(file, "IHDR", header);
  AppendChunk(file, "IDAT", packed);
  AppendChunk(file, "IEND", "");
  std::ofstream(path, std::ios::binary) << file;
}


TEST_F(FilterhostProcess, SucceedsWritesOnlyTheOutputAndKeepsTheFileTypeAndExtraPlanes) {
  const Document in = Rgb8(20, 9, 1, 1);
  Write("in.png", in);
  const ChildResult r = Run({"in.png", "out.png"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  const Document out = Read("out.png");
  EXPECT_EQ(out.extraPlanes, 1);
  EXPECT_EQ(out.samples8, Inverted8(in).samples8);
  EXPECT_EQ(Entries(dir).size(), 4u);  // config, tmp, in.png, out.png: nothing else beside the output
}

// The 16-bit file values go to the host scale and back with the host's
// integer formulas; a sample the plug-in hands back unchanged keeps its file
// value (here the probe's inversion leaves only host value 16384 unchanged).
TEST_F(FilterhostProcess, SixteenBitSamplesFollowTheHostScaleFormulas) {
  Document in;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(in, 256, 256, 16, Mode::grey, 1, 0, why));
  // samples16 of a built document are file values read as host values; write
  // them through file values instead: a grey 16-bit file with every value.
  in.fileValues16.resize(in.samples16.size());
  for (size_t i = 0; i < in.samples16.size(); ++i) {
    in.fileValues16[i] = uint16_t(i);
    in.samples16[i] = uint16_t((uint32_t(i) * 32768 + 32767) / 65535);
  }
  Write("in16.png", in);
  const ChildResult r = Run({"in16.png", "out16.png"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const Document out = Read("out16.png");
  ASSERT_EQ(out.depth, 16);
  for (uint32_t s = 0; s < 65536; ++s) {
    const uint32_t h = (s * 32768 + 32767) / 65535;
    const uint32_t inverted = 32768 - h;
    const uint32_t expected = inverted == h ? s : (inverted * 65535 + 16384) / 32768;
    ASSERT_EQ(out.fileValues16.empty() ? 0u : uint32_t(out.fileValues16[s]), expected) << "file value " << s;
  }
}

TEST_F(FilterhostProcess, ExitStatusesAndOneLineMessagesNamingTheFileOrTheCode) {
  Write("ok.png", Rgb8(20, 9, 2));
  std::ofstream(Path("empty.png")).close();
  const std::string good = Slurp(Path("ok.png"));
  std::ofstream(Path("cut.png"), std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(Path("noise.png"), std::ios::binary) << std::string(300, 'x');
  std::ofstream(Path("existing.png"), std::ios::binary) << "keep me";
  std::ofstream(Path("afile"), std::ios::binary) << "not a folder";
  Document grey;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(grey, 20, 9, 8, Mode::grey, 1, 0, why));
  Write("zero-mask.png", grey);
  Document lab;
  ASSERT_TRUE(imageio::AllocateDocument(lab, 20, 9, 8, Mode::lab, 3, 0, why));
  Write("lab-mask.tif", lab);
  Document small;
  ASSERT_TRUE(imageio::AllocateDocument(small, 5, 5, 8, Mode::grey, 1, 0, why));
  Write("small-mask.png", small);
  WriteLargePng(Path("wide.png"), 32768);
  WriteLargePng(Path("huge-rgb.png"), 26755, 26755, 2);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string messagePart;
  };
  const Case cases[] = {
      {{"ok.png"}, 2, "an INPUT and an OUTPUT file are needed (see filterhost --help)"},
      {{"--param", "tile", "ok.png", "o.png"}, 2, "KEY=VALUE"},
      {{"missing.png", "o.png"}, 2, "missing.png"},
      {{"empty.png", "o.png"}, 2, "empty.png"},
      {{"cut.png", "o.png"}, 2, "cut.png"},
      {{"noise.png", "o.png"}, 2, "noise.png"},
      {{"wide.png", "o.png"}, 2, "32767"},
      // Refused from its header: the working copy cannot be held.
      {{"huge-rgb.png", "o.png"}, 2, "huge-rgb.png: the document is 26755 x 26755 pixels of 8-bit RGB; "
                                     "the plug-in's working copy holds at most 715827880 pixels (26754 x 26754)"},
      {{"ok.png", "o.gif"}, 2, "o.gif: unknown output format"},
      {{"ok.png", "nofolder/o.png"}, 2, "nofolder/o.png: cannot be written"},
      {{"ok.png", "afile/o.png"}, 2, "afile/o.png: cannot be written"},
      {{"--mask", "lab-mask.tif", "ok.png", "o.png"}, 2, "lab-mask.tif: a mask must be an 8- or 16-bit grey or RGB"},
      {{"--mask", "small-mask.png", "ok.png", "o.png"}, 2, "small-mask.png: the mask is 5 x 5 pixels"},
      {{"--mask", "zero-mask.png", "ok.png", "o.png"}, 2, "zero-mask.png: the mask selects no pixel"},
      {{"--rect", "20,0,5,9", "ok.png", "o.png"}, 2, "ok.png: --rect 20,0,5,9 lies outside the image of 20 x 9"},
      {{"--record", "nofolder/rec.json", "ok.png", "o.png"}, 2, "--record nofolder/rec.json: cannot be written"},
      {{"--record", "afile/rec.json", "ok.png", "o.png"}, 2, "--record afile/rec.json: cannot be written"},
      {{"--record", ".", "ok.png", "o.png"}, 2, "--record .: cannot be written: it is a folder"},
      {{"--param", "errc=-108", "--param", "errt=1", "ok.png", "existing.png"}, 1,
       "ok.png: the plug-in failed with -108 (memory full); no output written"},
      {{"--param", "errc=-30100", "--param", "errt=0", "ok.png", "o.png"}, 1, "-30100 (bad parameters for the filter)"},
      {{"--param", "errc=-128", "--param", "errt=0", "ok.png", "existing.png"}, 5,
       "ok.png: the plug-in declined the image (-128 (cancelled)) though nobody cancelled; no output written"},
  };
  for (const Case& c : cases) {
    const ChildResult r = Run(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.errors;
    EXPECT_NE(r.errors.find(c.messagePart), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.rfind("filterhost: ", 0), 0u) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_FALSE(Exists(Path("o.png")));
  }
  EXPECT_EQ(Slurp(Path("existing.png")), "keep me");

  // A disk that fills while the output is written.
  const Document noisy = fixtures::RandomDocument(Mode::rgb, 8, 3, 0, 64, 64, 9);  // does not compress below the limit
  Write("big.png", noisy);
  const size_t entriesBefore = Entries(dir).size();
  const ChildResult full = RunChild(kHost, {"--plugin", kProbe, "big.png", "existing.png"}, env, dir, 2000);
  EXPECT_EQ(full.status, 2) << full.errors;
  EXPECT_NE(full.errors.find("existing.png"), std::string::npos) << full.errors;
  EXPECT_EQ(Slurp(Path("existing.png")), "keep me");
  EXPECT_EQ(Entries(dir).size(), entriesBefore) << "a partial output was left";

  const ChildResult badModule = RunChild(kHost, {"--plugin", Path("ok.png"), "ok.png", "o.png"}, env, dir);
  EXPECT_EQ(badModule.status, 2);
  EXPECT_NE(badModule.errors.find("ok.png: the plug-in module cannot be loaded"), std::string::npos);
  const ChildResult help = RunChild(kHost, {"--help"}, env, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Exit status:"), std::string::npos);
}

// Output = (filtered x m + original x (255 - m) + 127) / 255 per colour sample
// inside the mask's bounding box; everything else as it was.
TEST_F(FilterhostProcess, PutsTheOutputBackThroughTheMask) {
  const Document in = Rgb8(20, 9, 4, 1);
  Write("in.png", in);
  Document mask;
  std::string why;
  ASSERT_TRUE(imageio::AllocateDocument(mask, 20, 9, 8, Mode::grey, 1, 0, why));
  for (int y = 2; y < 7; ++y)
    for (int x = 3; x < 15; ++x) mask.samples8[size_t(y * 20 + x)] = uint8_t((x * 23 + y * 5) % 256);
  Write("mask.png", mask);
  ASSERT_EQ(Run({"--mask", "mask.png", "in.png", "out.png"}).status, 0);
  const Document out = Read("out.png");
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x)
      for (int p = 0; p < 4; ++p) {
        const size_t i = size_t((y * 20 + x) * 4 + p);
        const uint32_t m = mask.samples8[size_t(y * 20 + x)];
        const uint32_t o = in.samples8[i];
        const bool inside = y >= 2 && y < 7 && x >= 3 && x < 15;
        uint32_t expected = o;
        if (inside) expected = p == 3 ? 255 - o : ((255 - o) * m + o * (255 - m) + 127) / 255;
        ASSERT_EQ(out.samples8[i], expected) << x << "," << y << " plane " << p;
      }
  // An explicit rectangle instead: only it changes, through the same mask.
  ASSERT_EQ(Run({"--rect", "0,0,4,9", "in.png", "rect.png"}).status, 0);
  const Document rect = Read("rect.png");
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x)
      for (int p = 0; p < 4; ++p) {
        const size_t i = size_t((y * 20 + x) * 4 + p);
        ASSERT_EQ(rect.samples8[i], x < 4 ? 255 - in.samples8[i] : in.samples8[i]);
      }
}

TEST_F(FilterhostProcess, RecordsWhatThePlugInRecordedAndPlaysItBack) {
  Write("in.png", Rgb8(20, 9, 5));
  ChildResult r = Run({"--param", "name=h\xC3\xA9llo", "--param", "scal=0.25", "--param", "flag=true", "--record",
                       "rec.json", "in.png", "out.png"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string recorded = Slurp(Path("rec.json"));
  for (const char* part : {"\"key\": \"scal\"", "\"value\": 0.25", "\"value\": \"h\xC3\xA9llo\"", "\"type\": \"boolean\"",
                           "\"enumType\": \"mode\""})
    EXPECT_NE(recorded.find(part), std::string::npos) << part << " in " << recorded;
  r = Run({"--play", "rec.json", "--param", "scal=0.5", "--record", "again.json", "in.png", "out2.png"});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string again = Slurp(Path("again.json"));
  EXPECT_NE(again.find("\"value\": 0.5"), std::string::npos) << again;
  EXPECT_NE(again.find("h\xC3\xA9llo"), std::string::npos) << again;
  std::ofstream(Path("bad.json")) << "{\"values\": [ {\"key\": \"scal\" ";
  r = Run({"--play", "bad.json", "in.png", "out3.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("bad.json: not valid JSON"), std::string::npos) << r.errors;
}

TEST_F(FilterhostProcess, BatchesGoOnAfterAFailureAndEndWithFour) {
  Write("a.png", Rgb8(20, 9, 6));
  Write("b.png", Rgb8(20, 9, 7));
  std::ofstream(Path("c.png")) << "broken";
  ChildResult r = Run({"--out-dir", Path("out"), "--format", "tiff", Path("a.png"), Path("c.png"), Path("b.png")});
  EXPECT_EQ(r.status, 4) << r.errors;
  EXPECT_NE(r.errors.find("c.png"), std::string::npos);
  EXPECT_NE(r.errors.find("1 of 3 files failed"), std::string::npos);
  EXPECT_EQ(Read("out/a.tif").samples8, Inverted8(Rgb8(20, 9, 6)).samples8);
  EXPECT_EQ(Read("out/b.tif").samples8, Inverted8(Rgb8(20, 9, 7)).samples8);
  EXPECT_FALSE(Exists(Path("out/c.tif")));
  r = Run({"--out-dir", Path("out2"), Path("a.png"), Path("b.png")});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(Exists(Path("out2/a.png")));
}

// The first interrupt cancels the run as the user's cancel: exit 3, no output,
// no temporary file. Sent while the plug-in is busy and not asking, a second
// interrupt ends the process at once.
TEST_F(FilterhostProcess, CtrlCCancelsTheRunAndASecondOneEndsTheProcess) {
  Write("in.png", Rgb8(20, 400, 8));
  for (bool advance : {true, false}) {
    std::vector<std::string> args = {"--plugin", kProbe, "--progress", "--param", "wait=5000", "in.png", "out.png"};
    if (!advance) args.insert(args.begin(), "--no-advance-state");
    ChildProcess child = StartChild(kHost, args, env, dir);
    std::string seen;
    ASSERT_TRUE(WaitForLine(&child, "in.png: 10%", &seen)) << seen;
    kill(child.pid, SIGINT);
    const ChildResult r = FinishChild(&child, seen);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("in.png: cancelled; no output written"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("100%"), std::string::npos) << r.errors;
    EXPECT_FALSE(Exists(Path("out.png")));
  }

  ChildProcess child =
      StartChild(kHost, {"--plugin", kProbe, "--progress", "--param", "stal=20000", "in.png", "out.png"}, env, dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child.pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  kill(child.pid, SIGINT);
  const ChildResult r = FinishChild(&child);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_FALSE(Exists(Path("out.png")));
  // Ended at once, the process leaves its private folder; clear it for the check.
  std::string command = "rm -rf '" + dir + "/tmp/'*";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// SIGTERM while a large file is decoded, Ctrl-C while it is encoded: the
// codec stops at its next row, no output is written, the existing output
// stays, exit 3.
TEST_F(FilterhostProcess, SignalsWhileDecodingOrEncodingCancel) {
  const Document big = fixtures::RandomDocument(Mode::rgb, 8, 3, 0, 4000, 3000, 5);  // slow to compress
  Write("big.png", big);
  std::ofstream(Path("existing.png"), std::ios::binary) << "keep me";
  const size_t entriesBefore = Entries(dir).size();
  struct Case {
    int signal;
    const char* line;       // the progress line after which the signal goes
    const char* notBefore;  // what the run must not have reached
  };
  const Case cases[] = {{SIGTERM, "big.png: 0% reading", "filtering"}, {SIGINT, "% writing", "100%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ChildProcess child = StartChild(kHost, {"--plugin", kProbe, "--progress", "--compression", "9", "big.png",
                                            "existing.png"},
                                    env, dir);
    std::string seen;
    ASSERT_TRUE(WaitForLine(&child, c.line, &seen)) << seen;
    kill(child.pid, c.signal);
    const ChildResult r = FinishChild(&child, seen);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("big.png: cancelled; no output written"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(c.notBefore), std::string::npos) << r.errors;
    EXPECT_EQ(Slurp(Path("existing.png")), "keep me");
    EXPECT_EQ(Entries(dir).size(), entriesBefore) << "a partial output was left";
  }
}

// On a terminal (script(1) gives the process one) the bar covers reading,
// filtering and writing, reaches 100 %, and a run ends with one line of the
// image's size and the time it took.
TEST_F(FilterhostProcess, OnATerminalTheBarCoversTheWholeRunAndASummaryEndsIt) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed (Debian package bsdutils)";
  Write("in.png", Rgb8(300, 200, 3));
  std::string command = "cd '" + dir + "' && env";
  for (const std::string& e : env) command += " '" + e + "'";
  command += " script -qec \"'" + kHost + "' --plugin '" + kProbe + "' in.png out.png\" /dev/null >'" + dir +
             "/terminal.txt' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(Path("terminal.txt"));
  const std::string shown = Slurp(Path("terminal.txt"));
  for (const char* part : {"reading", "filtering", "100% writing", "filterhost: in.png -> out.png: 300 x 200 RGB 8-bit in "})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
  EXPECT_EQ(Read("out.png").samples8, Inverted8(Rgb8(300, 200, 3)).samples8);
}

TEST_F(FilterhostProcess, FourHostsAtOnceOnDifferentFiles) {
  for (int i = 0; i < 4; ++i) Write("in" + std::to_string(i) + ".png", Rgb8(64, 64, unsigned(10 + i), i % 2));
  std::vector<ChildProcess> children;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    children.push_back(StartChild(kHost, {"--plugin", kProbe, "--param", "wait=200", Path("in" + n + ".png"),
                                          Path("out" + n + ".png")},
                                  env, dir));
  }
  for (int i = 0; i < 4; ++i) {
    const ChildResult r = FinishChild(&children[size_t(i)]);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(Read("out" + std::to_string(i) + ".png").samples8,
              Inverted8(Rgb8(64, 64, unsigned(10 + i), i % 2)).samples8);
  }
}

// Every process clears the folders of ended ones when it starts, even one
// that never needs a file image; a folder whose owner still holds its lock
// stays, whatever its name says.
TEST_F(FilterhostProcess, StartingRemovesTheFoldersOfEndedProcesses) {
  std::fflush(nullptr);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string dead = dir + "/tmp/dogimages-" + std::to_string(ended) + "-AbC123";
  const std::string live = dir + "/tmp/dogimages-" + std::to_string(ended) + "-XyZ789";
  for (const std::string& folder : {dead, live}) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/BackingStore") << std::string(4096, 'x');
  }
  const int held = open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const ChildResult r = RunChild(kHost, {"--help"}, env, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Exists(dead));
  EXPECT_TRUE(Exists(live + "/BackingStore"));
  close(held);
  std::string command = "rm -rf '" + live + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
