#include "workbook/cells/zeroed_table.h"

#include <sys/mman.h>

#include <new>

namespace qy::workbook {
namespace {

constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

ZeroedTable::ZeroedTable(std::size_t count) {
  if (count == 0) return;
  const std::size_t bytes = count * sizeof(std::uint64_t);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (bytes >= kHugePage) ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; failure changes nothing
#endif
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
  if (slots_) ::munmap(slots_, count_ * sizeof(std::uint64_t));
  slots_ = nullptr;
  count_ = 0;
}

}  // namespace qy::workbook
