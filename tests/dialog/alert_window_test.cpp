// The error alert in a real window: an Xvfb display of its own, a screenshot
// of the screen taken with xwd while the alert is up, and a click on the OK
// button found in that screenshot (through xdotool, as a user's mouse).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialog_utils.h"
#include "platform/control.h"
#include "platform/resources.h"

extern char** environ;

// fontconfig keeps its pattern caches for the life of the process, which the
// leak sanitizer reports at exit; they are the font library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// An Xvfb server on a free display number, for the life of the object.
class Xvfb {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          "-br", nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = 0;
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

bool OnPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct Screenshot {
  int width = 0, height = 0;
  std::vector<unsigned> rgb;  // 0xRRGGBB
  unsigned At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

unsigned BigEndian32(const unsigned char* p) { return unsigned(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Reads an xwd dump of a 24-bit TrueColor screen (32 bits per pixel).
bool ReadXwd(const std::string& path, Screenshot& shot) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 100) return false;
  auto field = [&](int i) { return BigEndian32(&f[size_t(i) * 4]); };
  unsigned headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7), bpp = field(11),
           bytesPerLine = field(12), redMask = field(14), greenMask = field(15), blueMask = field(16),
           colours = field(19);
  size_t start = headerSize + size_t(colours) * 12;
  if (bpp != 32 || f.size() < start + size_t(bytesPerLine) * height) return false;
  auto shiftOf = [](unsigned mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  shot.width = int(width);
  shot.height = int(height);
  shot.rgb.resize(size_t(width) * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const unsigned char* p = &f[start + size_t(y) * bytesPerLine + size_t(x) * 4];
      unsigned v = byteOrder ? BigEndian32(p) : unsigned(p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24);
      unsigned r = (v & redMask) >> shiftOf(redMask), g = (v & greenMask) >> shiftOf(greenMask),
               b = (v & blueMask) >> shiftOf(blueMask);
      shot.rgb[size_t(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return true;
}

int Luminance(unsigned c) { return int(((c >> 16) & 255) * 3 + ((c >> 8) & 255) * 6 + (c & 255)) / 10; }
bool IsWhite(unsigned c) { return Luminance(c) > 245; }

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  long pixels = 0;
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    ++pixels;
  }
  bool Empty() const { return right < left; }
  bool Inside(const Box& outer) const {
    return left >= outer.left && right <= outer.right && top >= outer.top && bottom <= outer.bottom;
  }
  int CentreY() const { return (top + bottom) / 2; }
};

// What the screenshot shows of the alert.
struct Findings {
  Box window;                  // everything that is not the black root
  Box button;                  // the largest connected shape on the white window
  int marksInButton = 0;       // shapes drawn on the button: its label
  std::vector<Box> textLines;  // the other shapes, grouped into lines by height
};

// Connected (8-neighbour) shapes of non-white pixels inside the window.
std::vector<Box> Shapes(const Screenshot& s, const Box& window) {
  int w = window.right - window.left + 1, h = window.bottom - window.top + 1;
  std::vector<int> label(size_t(w) * size_t(h), -1);
  std::vector<Box> shapes;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (label[size_t(y) * w + x] >= 0 || IsWhite(s.At(window.left + x, window.top + y))) continue;
      Box b;
      int id = int(shapes.size());
      stack.push_back({x, y});
      label[size_t(y) * w + x] = id;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        b.Add(window.left + px, window.top + py);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || label[size_t(ny) * w + nx] >= 0) continue;
            if (IsWhite(s.At(window.left + nx, window.top + ny))) continue;
            label[size_t(ny) * w + nx] = id;
            stack.push_back({nx, ny});
          }
        }
      }
      shapes.push_back(b);
    }
  }
  return shapes;
}

Findings Analyse(const Screenshot& s) {
  Findings f;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.At(x, y) != 0) f.window.Add(x, y);
  if (f.window.Empty()) return f;
  std::vector<Box> shapes = Shapes(s, f.window);
  for (const Box& b : shapes)
    if (b.pixels > f.button.pixels) f.button = b;
  // The button's label lies on its face, which is not white: count the dark
  // pixels there instead of shapes.
  for (int y = f.button.top; y <= f.button.bottom; ++y)
    for (int x = f.button.left; x <= f.button.right; ++x) f.marksInButton += Luminance(s.At(x, y)) < 100;
  std::vector<Box> glyphs;
  for (const Box& b : shapes)
    if (!b.Inside(f.button)) glyphs.push_back(b);
  std::sort(glyphs.begin(), glyphs.end(), [](const Box& a, const Box& b) { return a.CentreY() < b.CentreY(); });
  int lastCentre = -100;
  for (const Box& g : glyphs) {
    if (g.CentreY() - lastCentre > 6) f.textLines.emplace_back();
    Box& line = f.textLines.back();
    line.Add(g.left, g.top);
    line.Add(g.right, g.bottom);
    lastCentre = g.CentreY();
  }
  return f;
}

std::atomic<bool> gAlertUp{false};
void AlertIsUp(DialogRef, void*) { gAlertUp = true; }

TEST(AlertWindow, ShowsBothLinesAndTheOkButtonAndTakesAClick) {
  if (!OnPath("Xvfb") || !OnPath("xwd") || !OnPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb, xwd and xdotool (scripts/packages.txt)";
  Xvfb server;
  ASSERT_TRUE(server.Start());
  setenv("DISPLAY", server.display().c_str(), 1);
  ASSERT_EQ(PlatformSetDialogBackend(kPlatformDialogWindow), noErr);
  ASSERT_EQ(PlatformDialogBackendInUse(), kPlatformDialogWindow);
  SInt16 file = PlatformOpenResFile(DOG_MODULE_RSRC);
  ASSERT_NE(file, kResFileNotOpened);
  PlatformSetModalObserver(AlertIsUp, nullptr);

  std::string shotPath = std::string(DOG_TEST_TMP) + "/alert.xwd";
  Findings found;
  bool clicked = false;
  std::atomic<bool> cancelSent{false}, returned{false};
  std::thread user([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!gAlertUp && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Wait until the window is drawn with its two lines, then look once more.
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::string command = "xwd -root -silent -display " + server.display() + " > " + shotPath;
      Screenshot shot;
      if (std::system(command.c_str()) != 0 || !ReadXwd(shotPath, shot)) continue;
      found = Analyse(shot);
      if (found.textLines.size() >= 2 && found.marksInButton > 0) break;
    }
    if (!found.button.Empty()) {
      int x = (found.button.left + found.button.right) / 2, y = (found.button.top + found.button.bottom) / 2;
      std::string command = "DISPLAY=" + server.display() + " xdotool mousemove " + std::to_string(x) + " " +
                            std::to_string(y) + " click 1";
      clicked = std::system(command.c_str()) == 0;
    }
    // Whatever happened, the alert must not outlive the test: a click has 5
    // seconds to end it before the cancel does.
    auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(clicked ? 5 : 0);
    while (!returned && std::chrono::steady_clock::now() < grace)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancelSent = true;
    PlatformRequestDialogCancel();
  });
  std::string text = "The first line of the message@and the second";
  Str255 message;
  message[0] = UInt8(text.size());
  std::memcpy(message + 1, text.data(), text.size());
  FakePStringDialog(message);
  bool endedByClick = !cancelSent;
  returned = true;
  user.join();
  CloseResFile(file);

  // The window: 360 x 130, centred as the dialog utilities place it.
  EXPECT_EQ(found.window.left, 332);
  EXPECT_EQ(found.window.top, 226);
  EXPECT_EQ(found.window.right - found.window.left + 1, 360);
  EXPECT_EQ(found.window.bottom - found.window.top + 1, 130);
  // The OK button at the bottom right with its label; the message in two
  // lines above it, the first longer than the second.
  ASSERT_FALSE(found.button.Empty());
  EXPECT_GT(found.button.left - found.window.left, 200);
  EXPECT_GT(found.button.top - found.window.top, 80);
  EXPECT_GT(found.marksInButton, 10);
  ASSERT_EQ(found.textLines.size(), 2u);
  const Box &first = found.textLines[0], &second = found.textLines[1];
  EXPECT_LT(first.bottom, second.top);
  EXPECT_GT(first.right - first.left, second.right - second.left);
  EXPECT_LT(second.bottom, found.button.top);
  // The click on the button ended the alert, not the safety cancel.
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(endedByClick);
}

}  // namespace
