// The small text rules the engine and the platform share: UTF-8 sequences,
// ASCII case, qualified XML names and the two kinds of XML escaping.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii.h"
#include "platform/utf8.h"
#include "workbook/text/xml_names.h"
#include "workbook/text/xml_scan.h"
#include "workbook/text/xml_text.h"

namespace qy {
namespace {

TEST(Utf8, SequenceLengthAtAPosition) {
  struct Case {
    std::string text;
    std::size_t valid;  // ValidUtf8Length at 0
    std::size_t lead;   // Utf8LeadLength of the first byte
  };
  const Case cases[] = {
      {"A", 1, 1},
      {"\xC3\xA9", 2, 2},              // e acute
      {"\xE4\xB8\xAD", 3, 3},          // a CJK character
      {"\xF0\x9F\x98\x80", 4, 4},      // beyond the basic plane
      {"\xC0\xAF", 0, 2},              // overlong '/'
      {"\xE0\x80\xAF", 0, 3},          // overlong, three bytes
      {"\xED\xA0\x80", 0, 3},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 4},      // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 4},      // a lead byte no sequence may start with
      {"\xFF\x80\x80", 0, 4},
      {"\xE4\xB8", 0, 3},              // cut off at the end
      {"\xE4" "A" "\xAD", 0, 3},       // a continuation byte missing
      {"\x80", 0, 1},                  // a stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ValidUtf8Length(c.text, 0), c.valid) << testing::PrintToString(c.text);
    EXPECT_EQ(platform::Utf8LeadLength(static_cast<unsigned char>(c.text[0])), c.lead)
        << testing::PrintToString(c.text);
    EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid == c.text.size()) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(platform::ValidUtf8Length("ab", 2), 0u);
  EXPECT_TRUE(platform::IsValidUtf8(""));
}

TEST(Utf8, CodePointsWrittenReadBack) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, bytes] : cases) {
    std::string out;
    platform::AppendUtf8(out, cp);
    EXPECT_EQ(out, bytes) << static_cast<unsigned long>(cp);
    EXPECT_EQ(platform::ValidUtf8Length(out, 0), out.size());
  }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(platform::AsciiLower("Book1.XLSX"), "book1.xlsx");
  EXPECT_EQ(platform::AsciiLower("\xC3\x89[@Z"), "\xC3\x89[@z");  // UTF-8 and the bytes around A-Z stay
  EXPECT_TRUE(platform::EqualIgnoringAsciiCase("Calibri", "CALIBRI"));
  EXPECT_FALSE(platform::EqualIgnoringAsciiCase("Calibri", "Calibr"));
  EXPECT_FALSE(platform::EqualIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));  // no folding beyond ASCII
  EXPECT_FALSE(platform::EqualIgnoringAsciiCase("@", "`"));               // 0x40 and 0x60 are not a case pair
}

TEST(XmlNames, LocalNameAndPrefix) {
  struct Case {
    const char* qualified;
    const char* local;
    const char* prefix;
  };
  const Case cases[] = {
      {"sheetData", "sheetData", ""}, {"x:sheetData", "sheetData", "x:"}, {"r:id", "id", "r:"},
      {":odd", "odd", ":"},           {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workbook::LocalName(c.qualified), c.local) << c.qualified;
    EXPECT_EQ(workbook::NamePrefix(c.qualified), c.prefix) << c.qualified;
  }
}

TEST(XmlEscaping, AttributeValuesAndElementText) {
  struct Case {
    std::string raw;
    const char* asText;
    const char* asAttribute;
  };
  const Case cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
      {"tab\tline\nend\r", "tab\tline\nend\r", "tab&#9;line&#10;end&#13;"},
      {std::string("bell\x07" "nul\0end", 12), "", "bellnulend"},  // control characters XML cannot hold
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    std::string attribute;
    workbook::AppendEscapedAttribute(attribute, c.raw);
    EXPECT_EQ(attribute, c.asAttribute) << testing::PrintToString(c.raw);
    if (*c.asText) {
      std::string text;
      workbook::AppendEscapedText(text, c.raw);
      EXPECT_EQ(text, c.asText) << testing::PrintToString(c.raw);
    }
  }
}

TEST(XmlEscaping, CharacterReferencesXmlCannotHoldBecomeEscapes) {
  struct Case {
    const char* xml;
    const char* written;  // nullptr: left as it is
  };
  const Case cases[] = {
      {"<t>a&#1;b</t>", "<t>a_x0001_b</t>"},
      {"<t>&#x1f;&#0;&#X8;</t>", "<t>_x001F__x0000__x0008_</t>"},
      {"<t>&#xFFFE;&#65535;&#xD800;&#xdfff;</t>", "<t>_xFFFE__xFFFF__xD800__xDFFF_</t>"},
      {"<t>&#x110000;|&#99999999999999999999;</t>", "<t>\xEF\xBF\xBD|\xEF\xBF\xBD</t>"},  // no character at all
      {"<a v=\"&#2;\">&#31;</a>", "<a v=\"_x0002_\">_x001F_</a>"},
      // Characters XML holds, and what is no reference.
      {"<t>&#9;&#10;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</t>", nullptr},
      {"<t>&amp;#1; &#; &#x; &#1 &#1a; &#-1; &#x 1;</t>", nullptr},
      // Comments, CDATA sections and processing instructions hold plain text.
      {"<!--&#1;--><?pi &#1;?><r><![CDATA[&#1;]]>&#1;</r>", "<!--&#1;--><?pi &#1;?><r><![CDATA[&#1;]]>_x0001_</r>"},
      {"<r>&#1;<!-- &#1; never closed", "<r>_x0001_<!-- &#1; never closed"},
  };
  for (const Case& c : cases) {
    std::string xml = c.xml;
    EXPECT_EQ(workbook::EscapeInvalidCharacterReferences(xml), c.written != nullptr) << c.xml;
    EXPECT_EQ(xml, c.written ? c.written : c.xml);
  }
}

}  // namespace
}  // namespace qy
