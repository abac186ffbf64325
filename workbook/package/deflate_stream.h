// Raw deflate compression of a part while it is being written, so a large
// part never needs to exist uncompressed in one piece, and several parts can
// be compressed at the same time.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/status.h"

namespace qy::workbook {

// A part's content, compressed as a zip entry stores it. The raw deflate
// stream is `lead`, then `*borrowed` (a segment its owner keeps for the length
// of the write, such as a sheet's rows compressed during the fill), then `data`.
struct DeflatedPart {
  std::string name;
  std::string lead;
  const std::string* borrowed = nullptr;
  std::string data;
  std::uint32_t crc = 0;   // CRC-32 of the uncompressed content
  std::uint64_t size = 0;  // uncompressed size

  std::uint64_t CompressedSize() const;
  // Copies up to `length` bytes of the stream from `offset`; returns how many.
  std::size_t CopyOut(std::uint64_t offset, char* out, std::size_t length) const;
};

// The CRC-32 of two pieces one after the other, from the CRC of each.
std::uint32_t CombinedCrc(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize);

class DeflateStream {
 public:
  // `level` as zlib counts it: 1 fastest ... 9 smallest.
  explicit DeflateStream(int level);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  void Write(std::string_view data);
  // Ends what was written so far at a byte boundary without ending the
  // stream: another stream's output may follow it, or more input.
  Status Flush();
  // Ends the stream; `part` receives the data, CRC and size (not the name).
  Status Finish(DeflatedPart& part);

  // The compressed bytes so far (complete up to the last Flush or Finish).
  const std::string& data() const { return out_; }
  std::string TakeData() { return std::move(out_); }
  std::uint32_t crc() const { return crc_; }
  std::uint64_t size() const { return size_; }

 private:
  bool Pump(int flush);

  z_stream stream_{};
  bool ready_ = false;
  bool failed_ = false;
  std::string out_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

// The compression level for a part of about `size` bytes: fast for big parts,
// small for the rest.
int CompressionLevelFor(std::uint64_t size);

}  // namespace qy::workbook
