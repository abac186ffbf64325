/*
 * Compresses a part incrementally into a raw deflate buffer while tracking the CRC-32 and
 * uncompressed size, then fills a DeflatedPart for zip storage. Write feeds input through Pump,
 * which grows out_ in chunks until zlib has taken it all; Flush ends at a byte boundary, and
 * Finish ends the stream and moves the output out. A failure sets failed_, which stays set, so
 * later writes are ignored and the error surfaces at Flush or Finish. DeflatedPart then serves its
 * three segments as one stream by offset.
 */
#include "workbook/package/deflate_stream.h"

#include <algorithm>
#include <cstring>

namespace qy::workbook {

DeflateStream::DeflateStream(int level) {
  // Negative window bits: a raw stream without zlib header, as zip stores it.
  ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  // An init failure makes Write a no-op and Flush or Finish report an error; ready_ guards
  // deflateEnd.
  failed_ = !ready_;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

DeflateStream::~DeflateStream() {
  if (ready_) deflateEnd(&stream_);
}

bool DeflateStream::Pump(int flush) {
  while (true) {
    const std::size_t used = out_.size();
    // Each round gets at least 64 KiB, more when much input is pending: with 1 MiB pending, room
    // is 524288 + 1024 bytes.
    const std::size_t room = std::max<std::size_t>(1 << 16, stream_.avail_in / 2 + 1024);
    out_.resize(used + room);
    stream_.next_out = reinterpret_cast<Bytef*>(out_.data() + used);
    stream_.avail_out = static_cast<uInt>(room);
    const int result = deflate(&stream_, flush);
    // Trims out_ back to what zlib actually wrote.
    out_.resize(used + room - stream_.avail_out);
    if (result == Z_STREAM_ERROR) return false;
    // Without Z_FINISH, a round ends once all input is consumed and the output buffer was not
    // filled; a full buffer may hide more pending output.
    if (flush == Z_FINISH ? result == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) return true;
  }
}

void DeflateStream::Write(std::string_view data) {
  if (failed_ || data.empty()) return;
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  size_ += data.size();
  while (!data.empty() && !failed_) {
    // Pieces of at most 1 GiB fit zlib's unsigned avail_in.
    const std::size_t piece = std::min<std::size_t>(data.size(), 1u << 30);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(piece);
    failed_ = !Pump(Z_NO_FLUSH);
    data.remove_prefix(piece);
  }
}

Status DeflateStream::Flush() {
  if (!failed_) {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    failed_ = !Pump(Z_SYNC_FLUSH);
  }
  return failed_ ? Status::Error("compression failed") : Status::Ok();
}

Status DeflateStream::Finish(DeflatedPart& part) {
  if (!failed_) {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    failed_ = !Pump(Z_FINISH);
  }
  if (failed_) return Status::Error("compression failed");
  part.data = std::move(out_);
  part.crc = crc_;
  part.size = size_;
  return Status::Ok();
}

std::uint64_t DeflatedPart::CompressedSize() const {
  return lead.size() + (borrowed ? borrowed->size() : 0) + data.size();
}

// Reads lead, then *borrowed if set, then data as one stream. With a 4-byte lead and an 8-byte
// borrowed, offset 10 starts at byte 6 of borrowed. Returns fewer than length bytes near the end.
std::size_t DeflatedPart::CopyOut(std::uint64_t offset, char* out, std::size_t length) const {
  std::size_t copied = 0;
  for (const std::string* piece : {&lead, borrowed, &data}) {
    if (!piece) continue;
    if (offset >= piece->size()) {
      offset -= piece->size();
      continue;
    }
    const std::size_t count = std::min<std::uint64_t>(length - copied, piece->size() - offset);
    std::memcpy(out + copied, piece->data() + offset, count);
    copied += count;
    // Once the starting piece is reached, each later piece is read from its first byte.
    offset = 0;
    if (copied == length) break;
  }
  return copied;
}

std::uint32_t CombinedCrc(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize) {
  return static_cast<std::uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondSize)));
}

// Parts over 4194304 bytes use level 1; 4 MiB or less uses level 6.
int CompressionLevelFor(std::uint64_t size) { return size > (4u << 20) ? 1 : 6; }

}  // namespace qy::workbook
