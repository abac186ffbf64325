// A table of 64-bit slots that starts out all zero, in memory of its own:
// pages fresh from the system are zero already (no clearing pass), and a
// large table asks for huge pages, so probing it at random does not miss the
// TLB on every lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qy::workbook {

class ZeroedTable {
 public:
  ZeroedTable() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit ZeroedTable(std::size_t count);
  ~ZeroedTable();
  ZeroedTable(ZeroedTable&& other) noexcept
      : slots_(std::exchange(other.slots_, nullptr)), count_(std::exchange(other.count_, 0)) {}
  ZeroedTable& operator=(ZeroedTable&& other) noexcept;
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;

  std::size_t size() const { return count_; }
  std::uint64_t& operator[](std::size_t i) { return slots_[i]; }
  std::uint64_t operator[](std::size_t i) const { return slots_[i]; }

 private:
  void Release();

  std::uint64_t* slots_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace qy::workbook
