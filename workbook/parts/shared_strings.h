// The shared-string table: the template's items are kept exactly as they were
// written (rich text included) and new strings are appended once each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/zeroed_table.h"
#include "workbook/status.h"
#include "workbook/text/namespaces.h"
#include "workbook/text/xml_scan.h"

namespace qy::workbook {

class SharedStrings {
 public:
  // Loads the table from the part's XML; an empty text stands for a workbook
  // that has no table yet.
  Status Load(std::string xml, const std::string& partName);

  std::uint32_t size() const { return static_cast<std::uint32_t>(spans_.size()); }
  bool Contains(std::uint32_t index) const { return index < spans_.size(); }
  // The item's plain text (all runs of a rich item, without phonetic runs).
  std::string_view Text(std::uint32_t index) const;
  // The index of an item that holds exactly this plain text, added if needed.
  std::uint32_t Intern(std::string_view text);

  bool HasNewItems() const { return spans_.size() > templateItems_; }
  // The `count` attribute of the template's table, if it had one.
  bool TemplateCount(std::uint64_t& count) const;

  // Writes the whole part, piece by piece: the template's items unchanged,
  // new items appended, and `count` (references from cells) and `uniqueCount` set.
  void WriteXml(std::uint64_t referenceCount, const std::function<void(std::string_view)>& sink) const;
  // The namespace of a table the workbook did not have (a strict package's
  // own, for one); the transitional one unless set.
  void SetNewPartNamespace(std::string uri) { newPartNamespace_ = std::move(uri); }
  std::string Serialize(std::uint64_t referenceCount) const;
  // About how long the written part is, to choose its compression.
  std::uint64_t EstimatedSize() const;

 private:
  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };

  std::uint32_t Append(std::string_view text, std::uint32_t hash, bool internable);
  void Grow();
  std::uint64_t* FindSlot(std::string_view text, std::uint32_t hash);

  std::string original_;
  XmlElement root_;
  bool hasTemplatePart_ = false;
  std::uint32_t templateItems_ = 0;

  std::string chars_;        // all item texts, back to back
  std::vector<Span> spans_;  // per item
  // Open-addressing index of the reusable items: the item's hash in the high
  // half (so most probes need no other memory), item + 1 in the low half,
  // 0 for a free slot.
  ZeroedTable slots_;
  std::size_t slotsUsed_ = 0;
  std::string newPartNamespace_ = ns::kSpreadsheetMain;
};

}  // namespace qy::workbook
