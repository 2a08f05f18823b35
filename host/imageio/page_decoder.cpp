#include "host/imageio/page_decoder.h"

#include "host/imageio/formats.h"
#include "host/imageio/page_faulter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>

namespace imageio {
namespace {

// Rows let go are handed back, and the decoder woken, in steps of at least
// this much.
constexpr size_t kReleaseStep = size_t{1} << 20;
// A caller that has to wait for rows waits for this many more, so that the
// two threads do not take turns row by row.
constexpr int kWaitBatch = 32;
// The pages of the rows let go move ahead of the reader, past the window its
// faulter works in, which is narrowed so that the pages held ahead stay
// what they were.
constexpr size_t kDecodingFaultWindow = size_t{4} << 20;
constexpr size_t kRecycleAhead = kDecodingFaultWindow + kHugePageBytes;

}  // namespace

void ReleaseBytes(uint8_t* base, size_t from, size_t to) {
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t block = (uintptr_t(base) + page - 1) / page * page;
  const uintptr_t start = std::max(block, (uintptr_t(base) + from) / kHugePageBytes * kHugePageBytes);
  const uintptr_t end = (uintptr_t(base) + to) / kHugePageBytes * kHugePageBytes;
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

PageDecoder::~PageDecoder() {
  Stop();
  Join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void PageDecoder::Join() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !running_; });
}

void PageDecoder::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || task_; });
    if (!task_) return;
    std::function<void()> task = std::move(task_);
    task_ = nullptr;
    lock.unlock();
    task();
    lock.lock();
  }
}

void PageDecoder::Reserve(const Document& shape) {
  doc_ = ShapeOf(shape);
  reserved_ = true;
  std::string ignored;
  (void)ReserveSamples(doc_, ignored);  // the decoder reserves again what this could not
}

void PageDecoder::Start(Decode decode, const ReadOptions& options, bool holdAtShape) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reserved_) doc_ = Document();
  reserved_ = false;
  shape_ = Document();
  shapeKnown_ = streamed_ = stop_ = ended_ = ok_ = false;
  held_ = holdAtShape;
  running_ = true;
  why_.clear();
  notices_.clear();
  told_.clear();
  done_ = 0;
  wanted_ = 0;
  letGo_ = 0;
  leadBytes_ = 0;
  base_ = nullptr;
  rowBytes_ = 0;
  released_ = 0;
  task_ = [this, decode = std::move(decode), options]() {
    ReadOptions mine = options;
    mine.faultWindow = kDecodingFaultWindow;
    mine.progress = [this](uint64_t done, uint64_t total) { return OnProgress(done, total); };
    mine.notice = [this](const std::string& notice) {
      std::lock_guard<std::mutex> lock(mutex_);
      notices_.push_back(notice);
    };
    std::string why;
    bool ok = false;
    try {
      ok = decode(doc_, mine, why);
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    } catch (const std::exception& e) {
      why = e.what();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shapeKnown_ && ok) {
      shape_ = ShapeOf(doc_);
      shapeKnown_ = true;
    }
    ended_ = true;
    running_ = false;
    ok_ = ok;
    why_ = why;
    if (ok) done_ = uint64_t(doc_.height);
    changed_.notify_all();
  };
  changed_.notify_all();
  // One thread for every page, so that their memory comes and goes from
  // one heap.
  if (!worker_.joinable()) worker_ = std::thread(&PageDecoder::Work, this);
}

// On the decoder's thread, after rows [0, done) of the page (when total is
// its height) are in the document.
bool PageDecoder::OnProgress(uint64_t done, uint64_t total) {
  // Rows from `done` on are not written yet: pages let go may move there.
  if (recycler_ && total == uint64_t(doc_.height)) recycler_->TakeAhead(size_t(done) * rowBytes_ + kRecycleAhead);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!shapeKnown_) {
    shape_ = ShapeOf(doc_);
    shapeKnown_ = true;
    if (doc_.depth == 8) base_ = doc_.samples8.data();
    rowBytes_ = doc_.rowBytes();
    if (base_ && doc_.samples8.capacity() >= kRecyclableBytes)
      recycler_ = std::make_unique<PageRecycler>(base_, doc_.samples8.capacity());
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !held_ || stop_; });
  if (total == uint64_t(doc_.height)) done_ = std::max(done_, done);
  told_.emplace_back(done, total);
  // The caller is woken when it has what it waits for, not row by row.
  if (done_ >= wanted_ || told_.size() == 1) changed_.notify_all();
  if (streamed_)
    changed_.wait(lock, [this] {
      return stop_ || !streamed_ || (done_ - uint64_t(letGo_)) * rowBytes_ <= leadBytes_;
    });
  return !stop_;
}

bool PageDecoder::AwaitShape(Document* shape, std::string& why) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return shapeKnown_ || ended_; });
  if (!shapeKnown_) {
    why = why_;
    return false;
  }
  *shape = shape_;
  return true;
}

void PageDecoder::Go(bool streamed, size_t leadBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  streamed_ = streamed;
  leadBytes_ = leadBytes;
  held_ = false;
  changed_.notify_all();
}

bool PageDecoder::AwaitRows(int rows) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (done_ < uint64_t(rows)) {
    wanted_ = shapeKnown_ ? std::min<uint64_t>(uint64_t(rows) + kWaitBatch, uint64_t(shape_.height)) : 1;
    changed_.wait(lock, [this, rows] {
      return ended_ || stop_ ||
             (shapeKnown_ && done_ >= std::min<uint64_t>(uint64_t(rows) + kWaitBatch, uint64_t(shape_.height)));
    });
    wanted_ = 0;
  }
  return done_ >= uint64_t(rows) && !stop_ && (!ended_ || ok_);
}

void PageDecoder::LetGo(int rows) {
  size_t from = 0, to = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rows <= letGo_) return;
    letGo_ = rows;
    to = size_t(rows) * rowBytes_;
    if (!base_ || (to - released_ < kReleaseStep && rows < shape_.height)) return;
    changed_.notify_all();
    from = released_;
    released_ = to;
  }
  if (recycler_)
    recycler_->HandBack(from, to);
  else
    ReleaseBytes(base_, from, to);
}

void PageDecoder::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

bool PageDecoder::Finish(Document& doc, const ReadOptions& options, std::string& why) {
  {
    // The rest of the page, whatever the caller let go.
    std::lock_guard<std::mutex> lock(mutex_);
    streamed_ = false;
    held_ = false;
    changed_.notify_all();
  }
  // The decoder's progress, told here as it came.
  bool cancelled = false;
  const auto tell = [&](std::vector<std::pair<uint64_t, uint64_t>>& told) {
    for (const auto& [done, total] : told)
      if (!cancelled && !TellProgress(options.progress, done, total)) {
        cancelled = true;
        Stop();
      }
    told.clear();
  };
  std::vector<std::pair<uint64_t, uint64_t>> told;
  for (bool ended = false; !ended;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ended = changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ended_ || !told_.empty(); }) &&
              ended_;
      told.swap(told_);
    }
    tell(told);
  }
  Join();
  recycler_.reset();
  told.swap(told_);
  tell(told);
  if (cancelled) {
    ok_ = false;
    why_ = kCodecCancelled;
  }
  for (const std::string& notice : notices_)
    if (options.notice) options.notice(notice);
  notices_.clear();
  if (!ok_) {
    why = why_;
    return false;
  }
  doc = std::move(doc_);
  return true;
}

}  // namespace imageio
