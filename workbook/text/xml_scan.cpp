#include "workbook/text/xml_scan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"
#include "workbook/text/xml_names.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/'; }

// Skips a comment, CDATA section, processing instruction or declaration that
// starts at `pos` ('<'). Returns the position after it, or npos when the text
// ends first. Returns `pos` unchanged when no such construct starts there.
std::size_t SkipMarkup(std::string_view xml, std::size_t pos) {
  auto skipTo = [&](std::string_view terminator, std::size_t from) {
    std::size_t at = xml.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
  };
  std::string_view rest = xml.substr(pos);
  if (rest.substr(0, 4) == "<!--") return skipTo("-->", pos + 4);
  if (rest.substr(0, 9) == "<![CDATA[") return skipTo("]]>", pos + 9);
  if (rest.substr(0, 2) == "<?") return skipTo("?>", pos + 2);
  if (rest.substr(0, 2) == "<!") return skipTo(">", pos + 2);
  return pos;
}

// Reads a start tag at `pos` ('<' followed by a name); fills name, startTagEnd
// and selfClosing. False when the tag does not end.
bool ReadStartTag(std::string_view xml, std::size_t pos, XmlElement& element) {
  std::size_t nameBegin = pos + 1;
  std::size_t i = nameBegin;
  while (i < xml.size() && !IsNameEnd(xml[i])) ++i;
  if (i == nameBegin) return false;
  element.begin = pos;
  element.name = xml.substr(nameBegin, i - nameBegin);
  char quote = 0;
  for (; i < xml.size(); ++i) {
    char c = xml[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      element.selfClosing = xml[i - 1] == '/';
      element.startTagEnd = i + 1;
      return true;
    }
  }
  return false;
}

// Completes `element` (its start tag already read) by finding its end tag.
bool FindElementEnd(std::string_view xml, XmlElement& element) {
  if (element.selfClosing) {
    element.contentEnd = element.end = element.startTagEnd;
    return true;
  }
  std::size_t depth = 1;
  std::size_t pos = element.startTagEnd;
  while (true) {
    pos = xml.find('<', pos);
    if (pos == std::string_view::npos) return false;
    std::size_t skipped = SkipMarkup(xml, pos);
    if (skipped == std::string_view::npos) return false;
    if (skipped != pos) {
      pos = skipped;
      continue;
    }
    if (pos + 1 < xml.size() && xml[pos + 1] == '/') {
      std::size_t close = xml.find('>', pos);
      if (close == std::string_view::npos) return false;
      if (--depth == 0) {
        element.contentEnd = pos;
        element.end = close + 1;
        return true;
      }
      pos = close + 1;
      continue;
    }
    XmlElement inner;
    if (!ReadStartTag(xml, pos, inner)) return false;
    if (!inner.selfClosing) ++depth;
    pos = inner.startTagEnd;
  }
}

struct AttributeSpan {
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

std::optional<AttributeSpan> FindAttribute(std::string_view tag, std::string_view name) {
  std::size_t i = 1;
  while (i < tag.size() && !IsNameEnd(tag[i])) ++i;  // element name
  while (i < tag.size()) {
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
    std::size_t nameBegin = i;
    while (i < tag.size() && tag[i] != '=' && !IsNameEnd(tag[i])) ++i;
    std::string_view attrName = tag.substr(nameBegin, i - nameBegin);
    while (i < tag.size() && tag[i] != '=' && tag[i] != '>') ++i;
    if (i >= tag.size() || tag[i] != '=') return std::nullopt;
    ++i;
    while (i < tag.size() && tag[i] != '"' && tag[i] != '\'') ++i;
    if (i >= tag.size()) return std::nullopt;
    char quote = tag[i++];
    std::size_t valueBegin = i;
    while (i < tag.size() && tag[i] != quote) ++i;
    if (i >= tag.size()) return std::nullopt;
    if (attrName == name) return AttributeSpan{valueBegin, i};
    ++i;
  }
  return std::nullopt;
}

}  // namespace

std::string_view XmlElement::LocalName() const { return workbook::LocalName(name); }

std::string_view XmlElement::Prefix() const { return NamePrefix(name); }

std::optional<XmlElement> FindRootElement(std::string_view xml) {
  std::size_t pos = 0;
  while (true) {
    pos = xml.find('<', pos);
    if (pos == std::string_view::npos) return std::nullopt;
    std::size_t skipped = SkipMarkup(xml, pos);
    if (skipped == std::string_view::npos) return std::nullopt;
    if (skipped != pos) {
      pos = skipped;
      continue;
    }
    XmlElement root;
    if (!ReadStartTag(xml, pos, root) || !FindElementEnd(xml, root)) return std::nullopt;
    return root;
  }
}

std::optional<std::vector<XmlElement>> ChildElements(std::string_view xml, const XmlElement& parent) {
  std::vector<XmlElement> children;
  std::size_t pos = parent.startTagEnd;
  while (pos < parent.contentEnd) {
    pos = xml.find('<', pos);
    if (pos == std::string_view::npos || pos >= parent.contentEnd) break;
    std::size_t skipped = SkipMarkup(xml, pos);
    if (skipped == std::string_view::npos) return std::nullopt;
    if (skipped != pos) {
      pos = skipped;
      continue;
    }
    XmlElement child;
    if (!ReadStartTag(xml, pos, child) || !FindElementEnd(xml, child)) return std::nullopt;
    children.push_back(child);
    pos = child.end;
  }
  return children;
}

std::string OwnNamespace(std::string_view xml, const XmlElement& element) {
  const std::string_view prefix = element.Prefix();  // "x:" or ""
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix.substr(0, prefix.size() - 1));
  return StartTagAttribute(element.StartTag(xml), attribute).value_or("");
}

std::optional<std::string> StartTagAttribute(std::string_view startTag, std::string_view name) {
  auto span = FindAttribute(startTag, name);
  if (!span) return std::nullopt;
  return DecodeEntities(startTag.substr(span->valueBegin, span->valueEnd - span->valueBegin));
}

std::string WithAttribute(std::string_view startTag, std::string_view name, std::string_view value) {
  std::string escaped;
  AppendEscapedAttribute(escaped, value);
  std::string out;
  if (auto span = FindAttribute(startTag, name)) {
    out.append(startTag.substr(0, span->valueBegin));
    out += escaped;
    out.append(startTag.substr(span->valueEnd));
    return out;
  }
  std::size_t insertAt = startTag.size() - 1;  // before '>'
  if (insertAt > 0 && startTag[insertAt - 1] == '/') --insertAt;
  out.append(startTag.substr(0, insertAt));
  out += ' ';
  out.append(name);
  out += "=\"";
  out += escaped;
  out += '"';
  out.append(startTag.substr(insertAt));
  return out;
}

std::string DecodeEntities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) {
      out += text[i++];
      continue;
    }
    std::string_view entity = text.substr(i + 1, semi - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
      unsigned long cp = 0;
      bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      std::string_view digits = entity.substr(hex ? 2 : 1);
      auto result = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        out.append(text.substr(i, semi - i + 1));
      } else {
        platform::AppendUtf8(out, static_cast<char32_t>(cp));
      }
    } else {
      out.append(text.substr(i, semi - i + 1));
    }
    i = semi + 1;
  }
  return out;
}

namespace {

bool IsXmlCharacter(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The value of a character reference "&#...;" at `pos` and the position past
// it; false when none starts there. A value too large to read is reported
// as one beyond U+10FFFF.
bool ReadCharacterReference(std::string_view xml, std::size_t pos, std::uint32_t& value, std::size_t& end) {
  const bool hex = pos + 2 < xml.size() && (xml[pos + 2] == 'x' || xml[pos + 2] == 'X');
  const std::size_t digits = pos + (hex ? 3 : 2);
  std::size_t semicolon = digits;
  while (semicolon < xml.size() && semicolon - digits <= 64 && xml[semicolon] != ';') ++semicolon;
  if (semicolon >= xml.size() || xml[semicolon] != ';' || semicolon == digits) return false;
  auto read = std::from_chars(xml.data() + digits, xml.data() + semicolon, value, hex ? 16 : 10);
  if (read.ptr != xml.data() + semicolon) return false;
  if (read.ec == std::errc::result_out_of_range) value = 0x110000;
  else if (read.ec != std::errc()) return false;
  end = semicolon + 1;
  return true;
}

}  // namespace

bool EscapeInvalidCharacterReferences(std::string& xml) {
  std::size_t reference = xml.find("&#");
  if (reference == std::string::npos) return false;
  // Markup where "&#" is no reference: "<!" (comments, CDATA, declarations)
  // and "<?" (processing instructions).
  std::size_t bang = xml.find("<!"), question = xml.find("<?");
  std::string out;
  std::size_t copied = 0;
  while (reference != std::string::npos) {
    if (bang < reference || question < reference) {
      const std::size_t markup = std::min(bang, question);
      const std::size_t after = SkipMarkup(xml, markup);
      if (after == std::string::npos) break;
      const std::size_t from = std::max(after, markup + 1);
      if (reference < from) reference = xml.find("&#", from);
      if (bang < from) bang = xml.find("<!", from);
      if (question < from) question = xml.find("<?", from);
      continue;
    }
    std::uint32_t value = 0;
    std::size_t end = 0;
    if (!ReadCharacterReference(xml, reference, value, end) || IsXmlCharacter(value)) {
      reference = xml.find("&#", reference + 2);
      continue;
    }
    out.append(xml, copied, reference - copied);
    if (value <= 0xFFFF) {
      AppendCharacterEscape(out, value);
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
    }
    copied = end;
    reference = xml.find("&#", end);
  }
  if (copied == 0) return false;
  out.append(xml, copied, std::string::npos);
  xml = std::move(out);
  return true;
}

}  // namespace qy::workbook
