// One page streamed through the plug-in: decoded on a thread of its own as
// the import asks for its rows, and encoded on another as the export hands
// them over, each a bounded lead ahead of the other side, so that the host
// never holds the whole page. The rows the import has had and the rows the
// writer has encoded go back to the system.
#pragma once
#include "host/cli/progress_display.h"
#include "host/core/filter_run.h"
#include "host/imageio/page_faulter.h"
#include "host/imageio/page_io.h"
#include "host/imageio/page_recycler.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace filterhost {

class StreamedPage : public hostcore::RowStream {
 public:
  // The options are the run's; their progress is told on the host's thread
  // only (the codecs' threads have their own).
  StreamedPage(imageio::PageSource* source, imageio::PageSink* sink, int index,
               const imageio::ReadOptions& readOptions, const imageio::WriteOptions& writeOptions,
               ProgressDisplay* progress);
  StreamedPage(const StreamedPage&) = delete;
  StreamedPage& operator=(const StreamedPage&) = delete;
  // Stops both threads and waits for them.
  ~StreamedPage() override;

  // Starts decoding; false when the source cannot stream the page.
  bool Begin();
  // The most of the page's samples held at a time.
  uint64_t Holds() const;

  bool AwaitRead(int rows) override;
  uint8_t* Row(int y) override;
  void Imported(int rows) override;
  bool StartExport() override;
  bool Exported(int rows) override;
  imageio::Document* Whole() override;
  // The whole page a run went on over (after Whole), for the caller to write.
  imageio::Document TakeWhole() { return std::move(whole_); }

  // After the run, which succeeded or not: waits for the writer, or stops
  // both sides. False when the page was not written; why then holds the
  // reading's or writing's own failure, or is empty when the run itself
  // failed or was cancelled.
  bool End(bool succeeded, std::string& why);

 private:
  void Write();
  bool AwaitExported(int rows);
  bool Encoded(uint64_t done, uint64_t total);
  void StopWriter();
  bool NoteReadFailure();
  imageio::ReadOptions Quiet() const;

  imageio::PageSource* source_;
  imageio::PageSink* sink_;
  int index_;
  imageio::ReadOptions readOptions_;
  imageio::WriteOptions writeOptions_;
  ProgressDisplay* progress_;
  imageio::PageDecoder* decoder_ = nullptr;
  imageio::Document page_;  // from the export on: the page, its rows in place
  std::unique_ptr<imageio::PageFaulter> faulter_;
  std::unique_ptr<imageio::PageRecycler> recycler_;  // the writer's and the export's
  imageio::Document whole_;
  bool exporting_ = false;
  std::string failure_;

  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int exported_ = 0;
  int taken_ = 0;  // the rows the writer has asked for
  int leadRows_ = 2;  // how far the export may run ahead of the writer
  int writerWants_ = 0;  // the rows the writer waits for; 0: it does not wait
  bool stop_ = false;
  bool writerEnded_ = false;
  bool writerOk_ = false;
  std::string writerWhy_;
  size_t released_ = 0;
};

}  // namespace filterhost
