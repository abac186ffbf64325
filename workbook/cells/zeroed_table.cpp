#include "workbook/cells/zeroed_table.h"

#include <new>

#include "platform/file_access.h"

namespace qy::workbook {
ZeroedTable::ZeroedTable(std::size_t count) {
  if (count == 0) return;
  const std::size_t bytes = count * sizeof(std::uint64_t);
  void* memory = platform::AllocateZeroedPages(bytes);
  if (!memory) throw std::bad_alloc();
  slots_ = static_cast<std::uint64_t*>(memory);
  count_ = count;
}

ZeroedTable::~ZeroedTable() { Release(); }

ZeroedTable& ZeroedTable::operator=(ZeroedTable&& other) noexcept {
  if (this != &other) {
    Release();
    slots_ = std::exchange(other.slots_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

void ZeroedTable::Release() {
  platform::FreeZeroedPages(slots_, count_ * sizeof(std::uint64_t));
  slots_ = nullptr;
  count_ = 0;
}

}  // namespace qy::workbook
