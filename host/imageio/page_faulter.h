// Faults in the pages of a document's reserved samples ahead of the reader
// that fills them, on a helper thread: a new page costs the kernel a few
// microseconds, nine thousand times for a 4000 x 3000 RGB image, which the
// reader's own thread then does not wait for. The helper stays at most a
// window ahead of the rows the reader says it has filled, so that a file
// cut short makes the process touch little more than it read. A block that
// is about to be filled at once (inflated image data) is faulted in whole.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "host/imageio/document.h"
#include "host/imageio/image_file.h"

namespace imageio {

// The system's huge page, which a block advised for them is faulted in by.
constexpr size_t kHugePageBytes = size_t{2} << 20;
// How far ahead of a reader's rows its pages are faulted in.
constexpr size_t kFaultWindowBytes = size_t{16} << 20;
// The window a reader's options ask for, or kFaultWindowBytes.
inline size_t FaultWindow(const ReadOptions& options) {
  return options.faultWindow ? options.faultWindow : kFaultWindowBytes;
}

// Asks for huge pages in the whole huge pages of an image-sized block: its
// first touch then costs one fault every 2 MB instead of every 4 KB, and the
// kernel clears the pages in larger runs. A refusal changes nothing.
void AdviseHugePages(void* block, size_t bytes);

class PageFaulter {
 public:
  // Starts on the vectors of doc's depth (capacity reserved, as
  // StartDocument leaves them); without a helper thread, does nothing.
  explicit PageFaulter(const Document& doc, size_t window = kFaultWindowBytes);
  // Faults in the whole of a block about to be filled at once.
  PageFaulter(uint8_t* start, size_t bytes);
  PageFaulter(const PageFaulter&) = delete;
  PageFaulter& operator=(const PageFaulter&) = delete;
  // Stops the helper and waits for it.
  ~PageFaulter();

  // The reader has filled rows [0, rows).
  void Filled(int rows);

 private:
  struct Range {
    uint8_t* start = nullptr;
    size_t bytes = 0;
    size_t rowBytes = 0;
  };
  void Run();
  void Start();

  Range ranges_[2];
  size_t window_;
  std::atomic<int> filledRows_{0};  // -1: stop
  size_t toldBytes_ = 0;             // the reader's thread only
  std::thread helper_;
};

}  // namespace imageio
