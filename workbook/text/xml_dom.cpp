/*
 * Parses, writes and searches pugixml trees for package parts. ParseXmlDocument builds trees that
 * may be written back, keeping declaration, comments, processing instructions and whitespace text,
 * while LoadXmlForReading builds read-only trees and demands a root element. SerializeXmlDocument
 * writes a tree back as compact text. The lookups match element and attribute names by LocalName,
 * and AppendItemText gathers an item's text from its t elements.
 */
#include "workbook/text/xml_dom.h"

#include "workbook/text/xml_scan.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

// Collects what pugixml's save writes, in chunks, into one string.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

Status ParseXmlDocument(const std::string& xml, const std::string& partName, pugi::xml_document& document) {
  // Declarations, comments and processing instructions are kept as nodes, and whitespace-only text
  // is kept too, so a tree written back by SerializeXmlDocument keeps them.
  constexpr unsigned kFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi |
                              pugi::parse_ws_pcdata_single | pugi::parse_ws_pcdata;
  // The tree may be written back, and pugixml would write a character XML
  // cannot hold as the reference it came from.
  std::string escaped;
  const std::string* text = &xml;
  // The copy is made only when a character reference is present. It is used only when
  // EscapeInvalidCharacterReferences returns true.
  if (xml.find("&#") != std::string::npos) {
    escaped = xml;
    if (EscapeInvalidCharacterReferences(escaped)) text = &escaped;
  }
  // load_buffer copies the bytes into the document, so `escaped` may end with this function. The
  // byte offset in an error counts within the text parsed, which is the escaped copy when one was
  // used.
  pugi::xml_parse_result result = document.load_buffer(text->data(), text->size(), kFlags, pugi::encoding_utf8);
  if (!result)
    return Status::Error("part '" + partName + "' is not well-formed XML (" + result.description() + " at byte " +
                         std::to_string(result.offset) + ")");
  return Status::Ok();
}

// Uses default flags. A document with no root element, such as one holding only a comment, is
// rejected with its own message.
bool LoadXmlForReading(pugi::xml_document& document, const std::string& xml, const char* what, std::string& error) {
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default,
                                                             pugi::encoding_utf8);
  if (!parsed) {
    error = std::string(what) + " is not well-formed XML: " + parsed.description() + " at byte " +
            std::to_string(parsed.offset);
    return false;
  }
  if (!document.document_element()) {
    error = std::string(what) + " has no root element";
    return false;
  }
  return true;
}

std::string SerializeXmlDocument(const pugi::xml_document& document) {
  StringWriter writer;
  // No indentation is added, and pugixml adds no declaration of its own; a declaration node kept
  // by ParseXmlDocument is written with the rest.
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.out);
}

// Compares the LocalName of the element's name, so the prefix it uses does not matter.
bool IsElement(const pugi::xml_node& node, std::string_view localName) {
  return node.type() == pugi::node_element && LocalName(node.name()) == localName;
}

// Searches only direct children and returns the first match; when none matches, it returns an
// empty node, which tests false.
pugi::xml_node ChildByLocalName(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (IsElement(child, localName)) return child;
  return {};
}

std::string OwnNamespace(const pugi::xml_node& element) {
  const std::string_view prefix = NamePrefix(element.name());  // "x:" or ""
  // Reads only the declaration on the element itself, not one inherited from an ancestor. "x:row"
  // reads "xmlns:x", an unprefixed name reads "xmlns", and an absent declaration gives an empty
  // string.
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix.substr(0, prefix.size() - 1));
  return element.attribute(attribute.c_str()).value();
}

pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
    if (LocalName(attribute.name()) == localName) return attribute;
  return {};
}

// Only "1" and "true" count. An absent attribute has an empty value and so is false.
bool IsTrue(const pugi::xml_attribute& attribute) {
  std::string_view value = attribute.value();
  return value == "1" || value == "true";
}

void AppendItemText(const pugi::xml_node& item, std::string& out) {
  // A walk by sibling and parent links, not by recursion: the nesting depth
  // comes from the file and could exhaust the stack.
  pugi::xml_node node = item.first_child();
  // Appends the text of t elements that are children of the item or of r elements beneath it.
  // Other elements are passed over, with everything inside them.
  while (node) {
    if (node.type() == pugi::node_element) {
      const std::string_view name = LocalName(node.name());
      if (name == "t") {
        out += DecodeCellText(node.text().get());
      } else if (name == "r" && node.first_child()) {
        node = node.first_child();
        continue;
      }
    }
    while (node != item && !node.next_sibling()) node = node.parent();
    if (node == item) break;
    node = node.next_sibling();
  }
}

}  // namespace qy::workbook
