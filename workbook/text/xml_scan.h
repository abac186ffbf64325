// Finds elements in XML text by byte position, without building a tree, so a
// part can be rewritten by splicing: everything outside the spliced elements
// stays exactly as it was (namespace declarations, unknown elements, order).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qy::workbook {

struct XmlElement {
  std::size_t begin = 0;        // the '<' of the start tag
  std::size_t startTagEnd = 0;  // just past the start tag's '>'
  std::size_t contentEnd = 0;   // the '<' of the end tag (startTagEnd when self-closing)
  std::size_t end = 0;          // just past the element
  std::string_view name;        // qualified name, e.g. "sheetData" or "x:sheetData"
  bool selfClosing = false;

  std::string_view LocalName() const;
  // "x:" for a prefixed name, "" otherwise.
  std::string_view Prefix() const;
  std::string_view StartTag(std::string_view xml) const { return xml.substr(begin, startTagEnd - begin); }
  std::string_view Content(std::string_view xml) const { return xml.substr(startTagEnd, contentEnd - startTagEnd); }
  std::string_view Outer(std::string_view xml) const { return xml.substr(begin, end - begin); }
};

// The document's root element; nothing when the text holds no well-formed one.
std::optional<XmlElement> FindRootElement(std::string_view xml);
// The elements directly inside `parent`, in document order; nothing when the
// content is not well-formed.
std::optional<std::vector<XmlElement>> ChildElements(std::string_view xml, const XmlElement& parent);

// The namespace an element's start tag binds the element's own prefix to (its
// xmlns or xmlns:x attribute), "" when the tag declares none. For a root
// element, which inherits nothing, that is the element's namespace.
std::string OwnNamespace(std::string_view xml, const XmlElement& element);

// Reads one attribute of a start tag (entities decoded); nothing when absent.
std::optional<std::string> StartTagAttribute(std::string_view startTag, std::string_view name);
// A copy of `startTag` with attribute `name` set to `value` (added when absent).
std::string WithAttribute(std::string_view startTag, std::string_view name, std::string_view value);

// Decodes the five predefined entities and character references.
std::string DecodeEntities(std::string_view text);

// Rewrites character references to characters XML 1.0 does not allow (&#1;,
// &#xFFFE;, &#xD800;), which other tools write and strict readers refuse, as
// the spreadsheet's _xHHHH_ escapes of the same characters; a reference
// beyond U+10FFFF becomes U+FFFD. Comments, CDATA sections and processing
// instructions, where a reference is plain text, are left alone. True when
// anything changed.
bool EscapeInvalidCharacterReferences(std::string& xml);

}  // namespace qy::workbook
