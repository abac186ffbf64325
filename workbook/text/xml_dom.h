// pugixml helpers shared by the parts kept as a tree (content types,
// relationships, styles): parsing that keeps what the file holds, writing that
// adds nothing, and matching by local name whatever prefix a maker chose.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "workbook/status.h"
#include "workbook/text/xml_names.h"

namespace qy::workbook {

// Parses keeping the declaration, comments, processing instructions and
// whitespace-only text (which can be a cell's whole value).
Status ParseXmlDocument(const std::string& xml, const std::string& partName, pugi::xml_document& document);
// Parses a part that is only read (not written back); false with `error` set
// to "<what> is not well-formed XML: ..." or "<what> has no root element".
bool LoadXmlForReading(pugi::xml_document& document, const std::string& xml, const char* what, std::string& error);
// Writes the tree as it is, without indentation or an added declaration.
std::string SerializeXmlDocument(const pugi::xml_document& document);

// True for an element with this local name.
bool IsElement(const pugi::xml_node& node, std::string_view localName);
// The first child element with this local name.
pugi::xml_node ChildByLocalName(const pugi::xml_node& node, std::string_view localName);
// The namespace an element's own attributes bind its prefix to, "" when they
// declare none (for a root element, its namespace).
std::string OwnNamespace(const pugi::xml_node& element);
// An attribute by local name ("id" finds "r:id").
pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view localName);
// Appends the text of a string item (an inline string or a shared-string
// item): its <t> and the <t> of its runs, however deeply the file nests them.
void AppendItemText(const pugi::xml_node& item, std::string& out);
// True for "1" and "true", the two spellings makers use for xsd:boolean true.
bool IsTrue(const pugi::xml_attribute& attribute);

}  // namespace qy::workbook
