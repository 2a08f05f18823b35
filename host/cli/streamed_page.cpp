#include "host/cli/streamed_page.h"

#include <algorithm>

namespace filterhost {
namespace {

// How far the reader may run ahead of the import, and the export ahead of
// the rows the writer has taken: the writer works on up to a lead of rows at
// once, on several threads, while the export fills the next.
constexpr size_t kLeadBytes = size_t{4} << 20;
constexpr size_t kWriteLeadBytes = size_t{8} << 20;
// What is held at most: both leads and the pages faulted in ahead of them
// (a reader's window and the export's).
constexpr uint64_t kHeldBytes = 2 * kLeadBytes + kWriteLeadBytes + (uint64_t{16} << 20);
// Rows a writer may read again behind what it has encoded (a PNG's rows
// before a piece prime its deflate window); rows further back go.
constexpr size_t kRereadBytes = size_t{64} << 10;
// Encoded rows are handed back in steps of at least this much.
constexpr size_t kReleaseStep = size_t{1} << 20;
// A side that has to wait for the other waits for this many rows more, so
// that the two threads do not take turns row by row.
constexpr int kWaitBatch = 32;

}  // namespace

StreamedPage::StreamedPage(imageio::PageSource* source, imageio::PageSink* sink, int index,
                           const imageio::ReadOptions& readOptions, const imageio::WriteOptions& writeOptions,
                           ProgressDisplay* progress)
    : source_(source),
      sink_(sink),
      index_(index),
      readOptions_(readOptions),
      writeOptions_(writeOptions),
      progress_(progress) {}

StreamedPage::~StreamedPage() {
  StopWriter();
  if (decoder_) decoder_->Stop();
}

uint64_t StreamedPage::Holds() const {
  const imageio::Document& shape = source_->Shape(index_);
  return std::min<uint64_t>(kHeldBytes, uint64_t(shape.rowBytes()) * uint64_t(shape.height));
}

// The reading's options without its progress, which the plug-in's import
// has told already.
imageio::ReadOptions StreamedPage::Quiet() const {
  imageio::ReadOptions quiet = readOptions_;
  quiet.progress = nullptr;
  return quiet;
}

bool StreamedPage::Begin() {
  decoder_ = source_->StreamPage(index_, readOptions_, kLeadBytes);
  return decoder_ != nullptr;
}

// The decoder ended by itself: its reason is kept.
bool StreamedPage::NoteReadFailure() {
  imageio::Document rest;
  const bool ended = source_->FinishStreamedPage(index_, rest, Quiet(), failure_);
  decoder_ = nullptr;
  if (ended) failure_ = source_->PageLabel(index_) + ": the page ended before its rows did";
  return false;
}

bool StreamedPage::AwaitRead(int rows) { return decoder_ && (decoder_->AwaitRows(rows) || NoteReadFailure()); }

uint8_t* StreamedPage::Row(int y) { return exporting_ ? page_.rowData(y) : decoder_->RowData(y); }

void StreamedPage::Imported(int rows) {
  if (decoder_) decoder_->LetGo(rows);
}

bool StreamedPage::StartExport() {
  exporting_ = true;
  progress_->Begin(RunPhase::Filter);
  if (!source_->FinishStreamedPage(index_, page_, Quiet(), failure_)) return false;
  decoder_ = nullptr;
  // The rows the import let go come back as fresh pages: huge ones, faulted
  // in ahead of the export on a helper thread, as a reader's are.
  imageio::AdviseHugePages(page_.samples8.data(), page_.samples8.capacity());
  faulter_ = std::make_unique<imageio::PageFaulter>(page_, kLeadBytes);
  // Once the writer hands rows back, their pages are taken again ahead.
  if (page_.samples8.capacity() >= imageio::kRecyclableBytes)
    recycler_ = std::make_unique<imageio::PageRecycler>(page_.samples8.data(), page_.samples8.capacity());
  leadRows_ = int(std::max<size_t>(2, kWriteLeadBytes / page_.rowBytes()));
  writer_ = std::thread(&StreamedPage::Write, this);
  return true;
}

imageio::Document* StreamedPage::Whole() {
  if (!decoder_) return nullptr;
  decoder_->Go(false, 0);
  const bool ok = source_->FinishStreamedPage(index_, whole_, readOptions_, failure_);
  decoder_ = nullptr;
  progress_->Begin(RunPhase::Filter);
  return ok ? &whole_ : nullptr;
}

void StreamedPage::Write() {
  imageio::WriteOptions options = writeOptions_;
  options.awaitRows = [this](int rows) { return AwaitExported(rows); };
  options.rowsAhead = leadRows_;
  options.progress = [this](uint64_t done, uint64_t total) { return Encoded(done, total); };
  std::string why;
  const bool ok = sink_->WritePage(page_, options, why);
  std::lock_guard<std::mutex> lock(mutex_);
  writerEnded_ = true;
  writerOk_ = ok;
  writerWhy_ = why;
  changed_.notify_all();
}

// On the writer's thread.
bool StreamedPage::AwaitExported(int rows) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (rows > taken_) {
    taken_ = rows;
    if (exported_ - taken_ <= leadRows_ / 2) changed_.notify_all();
  }
  if (exported_ >= rows) return !stop_;
  const int enough = std::min(rows + kWaitBatch, page_.height);
  writerWants_ = enough;
  changed_.notify_all();
  changed_.wait(lock, [this, enough] { return exported_ >= enough || stop_; });
  writerWants_ = 0;
  return !stop_;
}

// On the writer's thread: rows [0, done) are encoded, when total is the
// page's height.
bool StreamedPage::Encoded(uint64_t done, uint64_t total) {
  const size_t rowBytes = page_.rowBytes();
  size_t from = 0, to = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return false;
    if (total != uint64_t(page_.height)) return true;
    const size_t keep = kRereadBytes / rowBytes + 2;
    if (done <= keep) return true;
    to = (size_t(done) - keep) * rowBytes;
    if (to < released_ + kReleaseStep) return true;
    from = released_;
    released_ = to;
  }
  if (recycler_)
    recycler_->HandBack(from, to);
  else
    imageio::ReleaseBytes(page_.rowData(0), from, to);
  return true;
}

bool StreamedPage::Exported(int rows) {
  // Pages taken again ahead need no faulting in: the helper stops.
  if (recycler_ && recycler_->TakeAhead(size_t(rows) * page_.rowBytes())) faulter_.reset();
  if (faulter_) faulter_->Filled(rows);
  std::unique_lock<std::mutex> lock(mutex_);
  exported_ = std::max(exported_, rows);
  if (writerWants_ > 0 && exported_ >= writerWants_) changed_.notify_all();
  const int lead = leadRows_;
  // Ahead of the writer by the lead at most, unless it waits for these rows;
  // once there, until it is half a lead behind.
  if (exported_ - taken_ > lead && exported_ >= writerWants_)
    changed_.wait(lock, [this, lead] {
      return exported_ - taken_ <= lead / 2 || exported_ < writerWants_ || writerEnded_;
    });
  if (!writerEnded_ || writerOk_) return true;
  failure_ = writerWhy_;
  return false;
}

void StreamedPage::StopWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
}

bool StreamedPage::End(bool succeeded, std::string& why) {
  faulter_.reset();
  if (succeeded && writer_.joinable()) {
    writer_.join();
    if (!writerOk_) failure_ = writerWhy_;
  } else {
    StopWriter();
    if (decoder_) {
      decoder_->Stop();
      imageio::Document rest;
      std::string ignored;
      (void)source_->FinishStreamedPage(index_, rest, Quiet(), ignored);
      decoder_ = nullptr;
    }
  }
  why = failure_;
  return succeeded && failure_.empty() && writerOk_;
}

}  // namespace filterhost
