/*
 * Holds a workbook's shared-string table: the items of a template part, kept as they were written,
 * followed by strings added later, all stored as spans into one character buffer. Load must run
 * first; it resets the buffers and the hash table, decodes each template item (a fast path for
 * plain <t> items, pugixml for the rest) and marks which items may be reused. An open-addressed
 * table maps text to index, so Intern returns the index of an equal plain item or appends a new
 * one. WriteXml copies the template around its items unchanged, with new counts, and writes out
 * only the items added since Load.
 */
#include "workbook/parts/shared_strings.h"

#include <functional>

#include "workbook/text/xml_dom.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

// Folds the 64-bit standard hash into the 32 bits a slot keeps beside the index.
std::uint32_t HashText(std::string_view text) {
  auto h = std::hash<std::string_view>()(text);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The text of an item written the usual way, <t>text</t> or
// <t xml:space="preserve">text</t>, read without building a tree; false for
// any other form.
bool PlainItemText(std::string_view content, std::string& text) {
  constexpr std::string_view kOpen = "<t>";
  constexpr std::string_view kOpenPreserve = "<t xml:space=\"preserve\">";
  constexpr std::string_view kClose = "</t>";
  std::string_view inner;
  // substr clamps at the end, so content shorter than a tag just fails the comparison.
  if (content.substr(0, kOpen.size()) == kOpen) inner = content.substr(kOpen.size());
  else if (content.substr(0, kOpenPreserve.size()) == kOpenPreserve) inner = content.substr(kOpenPreserve.size());
  else return false;
  if (inner.size() < kClose.size() || inner.substr(inner.size() - kClose.size()) != kClose) return false;
  inner.remove_suffix(kClose.size());
  // A '<' means child elements, comments or CDATA, and a raw carriage return needs the line-end
  // normalization an XML parser applies; both go the parser's way.
  if (inner.find('<') != std::string_view::npos || inner.find('\r') != std::string_view::npos) return false;
  text = DecodeCellText(DecodeEntities(inner));
  return true;
}

}  // namespace

Status SharedStrings::Load(std::string xml, const std::string& partName) {
  original_ = std::move(xml);
  // The template's items are written back as they are, so they must be
  // nothing a strict reader refuses.
  EscapeInvalidCharacterReferences(original_);
  hasTemplatePart_ = !original_.empty();
  chars_.clear();
  spans_.clear();
  // Probing masks with size minus one, so the table size must stay a power of two.
  slots_ = ZeroedTable(1024);
  slotsUsed_ = 0;
  templateItems_ = 0;
  if (!hasTemplatePart_) return Status::Ok();

  auto root = FindRootElement(original_);
  if (!root || root->LocalName() != "sst") return Status::Error("part '" + partName + "' holds no shared-string table");
  root_ = *root;
  auto items = ChildElements(original_, root_);
  if (!items) return Status::Error("part '" + partName + "' is not well-formed XML");
  pugi::xml_document document;
  for (const XmlElement& item : *items) {
    if (item.LocalName() != "si") continue;
    std::string text;
    if (PlainItemText(item.Content(original_), text)) {
      // A fast-path item is one plain <t>, so it may always be reused.
      Append(text, HashText(text), true);
      continue;
    }
    // Anything else (rich text, phonetic runs, other prefixes) through a parser.
    std::string_view outer = item.Outer(original_);
    pugi::xml_parse_result parsed = document.load_buffer(
        outer.data(), outer.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed) return Status::Error("part '" + partName + "' is not well-formed XML (" + parsed.description() + ")");
    // Only an item that is one plain <t> may be reused for a new string; a
    // rich one would lend the new cell its formatting.
    std::size_t elements = 0;
    pugi::xml_node first;
    // Only element children count; the whitespace text kept by parse_ws_pcdata is skipped. `first`
    // keeps the first element.
    for (pugi::xml_node child : document.first_child().children()) {
      if (child.type() != pugi::node_element) continue;
      if (elements++ == 0) first = child;
    }
    const bool plain = elements == 1 && LocalName(first.name()) == "t";
    AppendItemText(document.first_child(), text);
    Append(text, HashText(text), plain);
  }
  // Items from this index on are new, and they are the only ones WriteXml writes itself.
  templateItems_ = size();
  return Status::Ok();
}

std::string_view SharedStrings::Text(std::uint32_t index) const {
  const Span& span = spans_[index];
  return std::string_view(chars_).substr(span.offset, span.length);
}

// Linear probing from hash & mask, wrapping at the end. A zero slot is empty; otherwise the high
// 32 bits hold the hash and the low 32 bits hold index + 1, so index 5 with hash 0xABCD is stored
// as (0xABCD << 32) | 6. Returns the matching slot or the first empty one; the loop ends because
// Grow keeps half the slots empty.
std::uint64_t* SharedStrings::FindSlot(std::string_view text, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint64_t& slot = slots_[i];
    if (slot == 0) return &slot;
    if (static_cast<std::uint32_t>(slot >> 32) == hash && Text(static_cast<std::uint32_t>(slot) - 1) == text)
      return &slot;
  }
}

void SharedStrings::Grow() {
  ZeroedTable grown(slots_.size() * 2);
  const std::size_t mask = grown.size() - 1;
  for (std::size_t at = 0; at < slots_.size(); ++at) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) continue;
    // Rehashes from the hash stored in the slot, so no text is read again.
    std::size_t i = static_cast<std::uint32_t>(slot >> 32) & mask;
    while (grown[i] != 0) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_ = std::move(grown);
}

std::uint32_t SharedStrings::Append(std::string_view text, std::uint32_t hash, bool internable) {
  const auto index = static_cast<std::uint32_t>(spans_.size());
  spans_.push_back(Span{static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(text.size())});
  chars_.append(text);
  // A rich item still gets its index and text but no slot, so Intern never returns it.
  if (internable) {
    std::uint64_t* slot = FindSlot(text, hash);
    if (*slot == 0) {  // the first of equal template items is the one reused
      *slot = (static_cast<std::uint64_t>(hash) << 32) | (index + 1);
      // Keeps the load at most one half: in a 1024-slot table, the 513th entry makes 1026 > 1024
      // and the table doubles to 2048.
      if (++slotsUsed_ * 2 > slots_.size()) Grow();
    }
  }
  return index;
}

std::uint32_t SharedStrings::Intern(std::string_view text) {
  const std::uint32_t hash = HashText(text);
  std::uint64_t* slot = FindSlot(text, hash);
  // Equal text found: the earlier index is reused and nothing is appended.
  if (*slot != 0) return static_cast<std::uint32_t>(*slot) - 1;
  const auto index = static_cast<std::uint32_t>(spans_.size());
  spans_.push_back(Span{static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(text.size())});
  chars_.append(text);
  *slot = (static_cast<std::uint64_t>(hash) << 32) | (index + 1);
  if (++slotsUsed_ * 2 > slots_.size()) Grow();
  return index;
}

bool SharedStrings::TemplateCount(std::uint64_t& count) const {
  if (!hasTemplatePart_) return false;
  // A count missing, unparsable or beyond 32 bits yields false rather than a guess.
  auto value = StartTagAttribute(root_.StartTag(original_), "count");
  if (!value) return false;
  std::uint32_t parsed = 0;
  if (!ParseUnsigned(*value, parsed)) return false;
  count = parsed;
  return true;
}

void SharedStrings::WriteXml(std::uint64_t referenceCount, const std::function<void(std::string_view)>& sink) const {
  // Output goes to `sink` in pieces of about 256 KiB, so a large table is never built whole here.
  constexpr std::size_t kPieceSize = 256 * 1024;
  std::string out;
  out.reserve(kPieceSize + 64 * 1024);
  std::string prefix;
  std::string_view original = original_;
  if (hasTemplatePart_) {
    prefix = std::string(root_.Prefix());
    out.append(original.substr(0, root_.begin));
    std::string startTag = WithAttribute(root_.StartTag(original), "count", std::to_string(referenceCount));
    startTag = WithAttribute(startTag, "uniqueCount", std::to_string(size()));
    // Erases the '/' of "/>", so the root stays open for the new items.
    if (root_.selfClosing) startTag.erase(startTag.size() - 2, 1);  // "<sst .../>" becomes "<sst ...>"
    out += startTag;
    sink(out);
    out.clear();
    sink(root_.Content(original));  // the template's items, as they were
  } else {
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"";
    out += newPartNamespace_;
    out += "\" count=\"";
    AppendUnsigned(out, referenceCount);
    out += "\" uniqueCount=\"";
    AppendUnsigned(out, size());
    out += "\">";
  }
  const std::string itemOpen = "<" + prefix + "si><" + prefix + "t";
  const std::string itemClose = "</" + prefix + "t></" + prefix + "si>";
  // Template items were already passed through unchanged, so only the added ones are written here.
  for (std::uint32_t i = templateItems_; i < size(); ++i) {
    if (out.size() >= kPieceSize) {
      sink(out);
      out.clear();
    }
    std::string_view text = Text(i);
    out += itemOpen;
    if (NeedsSpacePreserve(text)) out += " xml:space=\"preserve\"";
    out += '>';
    AppendCellText(out, text);
    out += itemClose;
  }
  if (hasTemplatePart_) {
    if (root_.selfClosing) {
      out += "</";
      out.append(root_.name);
      out += '>';
    } else {
      // Copies the template's own closing tag, from the end of the content to the end of the
      // element.
      out.append(original.substr(root_.contentEnd, root_.end - root_.contentEnd));
    }
    // Anything after the root element, such as trailing whitespace, is kept too.
    out.append(original.substr(root_.end));
  } else {
    out += "</sst>";
  }
  sink(out);
}

std::string SharedStrings::Serialize(std::uint64_t referenceCount) const {
  std::string text;
  text.reserve(EstimatedSize());
  WriteXml(referenceCount, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

std::uint64_t SharedStrings::EstimatedSize() const {
  // The new text starts where the last template item's span ends.
  const Span* lastTemplateItem = templateItems_ ? &spans_[templateItems_ - 1] : nullptr;
  const std::uint64_t newChars = chars_.size() -
                                 (lastTemplateItem ? lastTemplateItem->offset + lastTemplateItem->length : 0);
  // Allows 20 bytes of markup per new item and 128 for the header; the figure only sizes the
  // reservation, so an underestimate merely costs a reallocation.
  return original_.size() + newChars + (size() - templateItems_) * 20u + 128;
}

}  // namespace qy::workbook
