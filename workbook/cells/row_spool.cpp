#include "workbook/cells/row_spool.h"

#include <zlib.h>

#include <system_error>

namespace qy::workbook {
namespace {
// Enough to keep the worker busy while the fill makes the next pieces.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;
}  // namespace

RowSpool::RowSpool(int level) : stream_(level) {}

RowSpool::~RowSpool() {
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.clear();
  queuedBytes_ = 0;
  WaitIdle(lock);
}

void RowSpool::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !working_; });
  if (worker_.joinable()) worker_.join();
}

void RowSpool::Add(std::string text) {
  if (text.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !working_ || queuedBytes_ < kMaxQueuedBytes; });
  queuedBytes_ += text.size();
  queue_.push_back(std::move(text));
  if (working_) return;
  // The worker stops whenever the queue runs dry; start it again.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread(&RowSpool::Work, this);
    working_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: compress here.
    while (!queue_.empty()) {
      stream_.Write(queue_.front());
      queue_.pop_front();
    }
    queuedBytes_ = 0;
  }
}

void RowSpool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!queue_.empty()) {
    std::string piece = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    stream_.Write(piece);
    lock.lock();
    queuedBytes_ -= piece.size();
    changed_.notify_all();
  }
  working_ = false;
  changed_.notify_all();
}

Status RowSpool::Settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  return stream_.Flush();
}

Status RowSpool::Inflate(std::string& text) const {
  text.clear();
  text.resize(stream_.size());
  z_stream inflater{};
  if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return Status::Error("cannot inflate the written rows");
  inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream_.data().data()));
  inflater.avail_in = static_cast<uInt>(stream_.data().size());
  inflater.next_out = reinterpret_cast<Bytef*>(text.data());
  inflater.avail_out = static_cast<uInt>(text.size());
  const int result = inflate(&inflater, Z_SYNC_FLUSH);
  const bool whole = (result == Z_OK || result == Z_BUF_ERROR || result == Z_STREAM_END) && inflater.avail_out == 0;
  inflateEnd(&inflater);
  return whole ? Status::Ok() : Status::Error("the written rows cannot be read back");
}

}  // namespace qy::workbook
