/*
 * Parses the package's content-types part into a DOM, answers media-type lookups, and edits
 * overrides and defaults in place. Parse must succeed first, because it sets types_, the root
 * element that every other method walks; Serialize writes the edited DOM back out. A lookup tries
 * an Override whose PartName matches, ignoring a leading slash and ASCII case, then falls back to
 * a Default for the name's extension. Each edit sets changed_, so callers can tell whether the
 * part must be rewritten.
 */
#include "workbook/package/content_types.h"

#include "platform/ascii.h"
#include "workbook/text/xml_dom.h"

namespace qy::workbook {
namespace {

// Strips one leading slash so that stored names such as "/xl/workbook.xml" compare equal to caller
// names such as "xl/workbook.xml".
std::string_view WithoutSlash(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

}  // namespace

Status ContentTypes::Parse(const std::string& xml) {
  Status parsed = ParseXmlDocument(xml, kContentTypesPart, document_);
  if (!parsed.ok()) return parsed;
  types_ = document_.document_element();
  // The root is matched by local name, so a namespace prefix is accepted; well-formed XML with any
  // other root is still refused.
  if (!types_ || LocalName(types_.name()) != "Types")
    return Status::Error(std::string("part '") + kContentTypesPart + "' holds no content types");
  return Status::Ok();
}

// Returns the first matching Override, or a null node when there is none.
pugi::xml_node ContentTypes::FindOverride(std::string_view partName) const {
  partName = WithoutSlash(partName);
  for (pugi::xml_node node : types_.children()) {
    if (LocalName(node.name()) != "Override") continue;
    if (platform::EqualIgnoringAsciiCase(WithoutSlash(node.attribute("PartName").value()), partName)) return node;
  }
  return {};
}

std::string ContentTypes::TypeOf(std::string_view partName) const {
  if (pugi::xml_node node = FindOverride(partName)) return node.attribute("ContentType").value();
  std::size_t dot = partName.rfind('.');
  std::size_t slash = partName.rfind('/');
  // The extension is taken only from the last path segment. For "xl/media.v2/image", the dot at 8
  // comes before the slash at 11, so the result is empty rather than a type for "v2/image".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string_view extension = partName.substr(dot + 1);
  for (pugi::xml_node node : types_.children()) {
    if (LocalName(node.name()) == "Default" &&
        platform::EqualIgnoringAsciiCase(node.attribute("Extension").value(), extension))
      return node.attribute("ContentType").value();
  }
  return {};
}

bool ContentTypes::HasDefault(std::string_view extension) const {
  for (pugi::xml_node node : types_.children())
    if (LocalName(node.name()) == "Default" &&
        platform::EqualIgnoringAsciiCase(node.attribute("Extension").value(), extension))
      return true;
  return false;
}

void ContentTypes::SetOverride(std::string_view partName, std::string_view contentType) {
  pugi::xml_node node = FindOverride(partName);
  if (!node) {
    // The new element reuses the root's namespace prefix so it lands in the root's namespace, and
    // PartName gets exactly one leading slash.
    node = types_.append_child((std::string(NamePrefix(types_.name())) + "Override").c_str());
    node.append_attribute("PartName") = ("/" + std::string(WithoutSlash(partName))).c_str();
    node.append_attribute("ContentType");
  }
  // Runs for new and existing nodes alike, so an existing override's type is replaced.
  node.attribute("ContentType") = std::string(contentType).c_str();
  changed_ = true;
}

void ContentTypes::RemoveOverride(std::string_view partName) {
  if (pugi::xml_node node = FindOverride(partName)) {
    types_.remove_child(node);
    changed_ = true;
  }
}

void ContentTypes::AddDefault(std::string_view extension, std::string_view contentType) {
  // An extension that already has a Default keeps its first content type, and changed_ stays
  // false.
  if (HasDefault(extension)) return;
  // Defaults come before overrides in the usual layout.
  pugi::xml_node firstOverride;
  for (pugi::xml_node node : types_.children())
    if (LocalName(node.name()) == "Override") {
      firstOverride = node;
      break;
    }
  std::string name = std::string(NamePrefix(types_.name())) + "Default";
  pugi::xml_node node = firstOverride ? types_.insert_child_before(name.c_str(), firstOverride)
                                      : types_.append_child(name.c_str());
  node.append_attribute("Extension") = std::string(extension).c_str();
  node.append_attribute("ContentType") = std::string(contentType).c_str();
  changed_ = true;
}

std::string ContentTypes::Serialize() const { return SerializeXmlDocument(document_); }

}  // namespace qy::workbook
