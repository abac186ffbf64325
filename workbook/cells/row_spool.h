// Finished rows of a sheet, compressed on a thread of their own while the
// fill goes on: the fill hands over the rows' XML text piece by piece, a
// worker deflates it, and the cell model lets go of those rows. On save the
// compressed rows go into the part as they are, between the part's start and
// the rows still in the model. Rows can be taken back (inflated) when a
// later call reaches them after all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "workbook/package/deflate_stream.h"
#include "workbook/status.h"

namespace qy::workbook {

class RowSpool {
 public:
  explicit RowSpool(int level);
  ~RowSpool();
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;

  // Queues a piece of row text; waits while much is still waiting, so the
  // queue stays small.
  void Add(std::string text);
  // Waits until everything queued is compressed and flushed to a byte
  // boundary: compressed(), crc() and size() then describe all of it.
  Status Settle();
  const std::string& compressed() const { return stream_.data(); }
  std::uint32_t crc() const { return stream_.crc(); }
  std::uint64_t size() const { return stream_.size(); }
  // The text of every row handed over (after Settle).
  Status Inflate(std::string& text) const;

 private:
  void Work();
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  DeflateStream stream_;  // touched by the worker only while it runs
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  bool working_ = false;
  std::thread worker_;
};

}  // namespace qy::workbook
