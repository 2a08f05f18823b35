// One page decoded on a thread of its own, so that its rows can be taken as
// they come: the caller waits for rows, uses them, and lets them go, and the
// decoder stays at most a bounded lead ahead of what the caller has let go.
// The page's samples live in one document as usual (its room reserved, not
// touched); the rows let go are handed back to the system, so what is
// resident at a time is the lead, not the page.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/imageio/image_file.h"
#include "host/imageio/page_recycler.h"

namespace imageio {

class PageDecoder {
 public:
  // Decodes into doc with the options given (their progress is the
  // decoder's own); false with a reason, leaving doc as it is (its rows
  // may be in use until Finish).
  using Decode = std::function<bool(Document& doc, const ReadOptions& options, std::string& why)>;

  PageDecoder() = default;
  PageDecoder(const PageDecoder&) = delete;
  PageDecoder& operator=(const PageDecoder&) = delete;
  // Stops the decoding and waits for it. One decoder decodes page after
  // page (Start again after Finish).
  ~PageDecoder();

  // Reserves the room of a page of that shape on the caller's thread, so
  // that its memory comes from the caller's heap (which gives it back when
  // freed) rather than the decoder thread's.
  void Reserve(const Document& shape);
  // Starts decoding. With holdAtShape the decoder stops once the page's
  // shape is known (its first rows may be decoded), until Go.
  void Start(Decode decode, const ReadOptions& options, bool holdAtShape);
  // Waits until the shape is known or the decoding ended; false with the
  // reason when it failed first.
  bool AwaitShape(Document* shape, std::string& why);
  // Lets a held decoder go on: streamed, it keeps within leadBytes of the
  // rows let go; else it decodes the page whole.
  void Go(bool streamed, size_t leadBytes);

  // Streamed: waits until rows [0, rows) are decoded; false when the
  // decoding failed or was stopped first.
  bool AwaitRows(int rows);
  // Row y, once AwaitRows has passed it.
  uint8_t* RowData(int y) { return base_ + size_t(y) * rowBytes_; }
  // The caller is done with rows [0, rows): their memory goes back to the
  // system (they read as zeros after it) and the decoder may go on.
  void LetGo(int rows);

  // Asks the decoding to stop at its next row.
  void Stop();
  // Waits for the end of the decoding: the page in doc (rows let go read
  // as zeros), the notices told on this thread, and while waiting progress
  // told on this thread too (false from it stops the decoding); false with
  // the reason.
  bool Finish(Document& doc, const ReadOptions& options, std::string& why);

 private:
  bool OnProgress(uint64_t done, uint64_t total);
  void Join();
  void Work();

  std::thread worker_;
  std::function<void()> task_;  // the next page's decoding
  bool quit_ = false;
  bool running_ = false;
  bool reserved_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  Document doc_;  // the decoder's until it ends
  Document shape_;
  bool shapeKnown_ = false;
  bool held_ = false;
  bool streamed_ = false;
  bool stop_ = false;
  bool ended_ = false;
  bool ok_ = false;
  std::string why_;
  std::vector<std::string> notices_;
  uint64_t done_ = 0;   // rows decoded
  uint64_t wanted_ = 0; // rows the caller waits for; 0: it does not wait
  std::vector<std::pair<uint64_t, uint64_t>> told_;  // progress not yet told
  int letGo_ = 0;
  size_t leadBytes_ = 0;
  uint8_t* base_ = nullptr;
  size_t rowBytes_ = 0;
  size_t released_ = 0;  // bytes from base_ handed back
  // The pages of rows let go, taken again ahead of the decoding (created on
  // the decoder's thread with the shape, under the lock, before any LetGo).
  std::unique_ptr<PageRecycler> recycler_;
};

// Hands bytes [from, to) of a block back to the system, whose bytes before
// `from` went back already: they read as zeros after it. For rows a run no
// longer needs. It goes in whole huge pages (document.h), so that the
// block's huge pages are not split: the bytes after the last huge page
// boundary before `to` stay until a later call.
void ReleaseBytes(uint8_t* base, size_t from, size_t to);

}  // namespace imageio
