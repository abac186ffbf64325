// Drawing parts, relationship parts and the worksheet's <drawing> element: a
// picture added to the templates' own drawings leaves every anchor and
// declaration as it was and resolves to the right namespaces, whatever prefixes
// the maker chose.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/media/template_files.h"
#include "workbook/media/drawings.h"

namespace qy::workbook {
namespace {

using qy::testing::TemplateParts;
using qy::testing::TemplateWorkbooks;

// The checks go by these namespace names, never by prefix, since makers bind them to prefixes of
// their own choice.
const std::string kSd = ns::kSpreadsheetDrawing;
const std::string kA = ns::kDrawingMain;
const std::string kR = ns::kRelationships;
// The worksheet namespace is spelled out here; the drawing constants come from ns.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// --- Namespace resolution, written for the tests: a prefix means what the
// nearest declaration on the element or its ancestors says.

std::string PrefixPart(const std::string& qualified) {
  // Returns the text before the first colon, or empty without one. "x:sheetData" gives "x", and
  // ":odd" gives "".
  const auto colon = qualified.find(':');
  return colon == std::string::npos ? "" : qualified.substr(0, colon);
}

// Returns the text after the first colon, or the whole name when there is none.
std::string LocalPart(const std::string& qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

// Walks from the node up through its parents and returns the first matching declaration. An empty
// prefix looks up the default xmlns, and an undeclared prefix gives "".
std::string Resolve(pugi::xml_node node, const std::string& prefix) {
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (; node; node = node.parent())
    if (const pugi::xml_attribute a = node.attribute(declaration.c_str())) return a.value();
  return "";
}

// The element's namespace is whatever its own prefix, or the default, resolves to in scope.
std::string NamespaceOf(const pugi::xml_node& element) { return Resolve(element, PrefixPart(element.name())); }

// The first descendant element with this namespace and local name.
pugi::xml_node Find(const pugi::xml_node& under, const std::string& ns, const std::string& local) {
  // Searches depth-first in document order. A child is tested before its own descendants, and the
  // whole subtree of an earlier sibling before a later sibling.
  for (pugi::xml_node c = under.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (LocalPart(c.name()) == local && NamespaceOf(c) == ns) return c;
    if (const pugi::xml_node deeper = Find(c, ns, local)) return deeper;
  }
  return {};
}

// The value of the attribute with this namespace and local name.
std::string AttributeIn(const pugi::xml_node& element, const std::string& ns, const std::string& local) {
  // Skips unprefixed attributes, which belong to no namespace, and xmlns declarations. A prefixed
  // attribute matches only if its prefix resolves to ns on this element.
  for (const pugi::xml_attribute a : element.attributes()) {
    const std::string name = a.name();
    if (PrefixPart(name).empty() || PrefixPart(name) == "xmlns") continue;
    if (LocalPart(name) == local && Resolve(element, PrefixPart(name)) == ns) return a.value();
  }
  // This sentinel shows up in the failure message when no attribute matched.
  return "<none>";
}

// Prints raw, without indentation or line breaks, so two prints compare equal only when the markup
// is the same.
std::string Print(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// Keeps element children only, so text and comments between anchors do not count.
std::vector<std::string> ElementChildren(const pugi::xml_node& node) {
  std::vector<std::string> out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.push_back(Print(c));
  return out;
}

// Lists names and values in document order, declarations included, so an added, dropped or
// reordered declaration on the root changes the list.
std::vector<std::string> Attributes(const pugi::xml_node& node) {
  std::vector<std::string> out;
  for (const pugi::xml_attribute a : node.attributes()) out.push_back(std::string(a.name()) + "=" + a.value());
  return out;
}

// Collects every cNvPr id by local name under any prefix. A multiset keeps duplicates, so a reused
// id shows as a count above one.
void CollectIds(const pugi::xml_node& node, std::multiset<std::string>& ids) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (LocalPart(c.name()) == "cNvPr") ids.insert(c.attribute("id").value());
    CollectIds(c, ids);
  }
}

// The text is the original with one piece inserted: nothing of it changed.
void ExpectOnlyInsertion(const std::string& before, const std::string& after) {
  // head becomes the length of the common start, and the rest of after, past the added bytes, must
  // equal the rest of before. Example: before "abc", after "abXYc": head 2, added 2,
  // after.substr(4) "c" equals before.substr(2) "c".
  ASSERT_GT(after.size(), before.size());
  std::size_t head = 0;
  while (head < before.size() && before[head] == after[head]) ++head;
  const std::size_t added = after.size() - before.size();
  EXPECT_EQ(after.substr(head + added), before.substr(head)) << "text changed after byte " << head;
}

// Gives every marker field a different value, so a swapped or dropped field is caught.
PictureShape SamplePicture(const std::string& relId = "rId99") {
  PictureShape p;
  p.anchor.from = {2, 19050, 9, 38100};
  p.anchor.to = {5, 561975, 19, 215900};
  p.anchor.x = 1485900, p.anchor.y = 2476500, p.anchor.cx = 4076700, p.anchor.cy = 2463800;
  p.imageRelationshipId = relId;
  return p;
}

// The anchor holds a picture in the drawing namespaces, placed as given.
void ExpectPictureAnchor(const pugi::xml_node& anchor, const PictureShape& want) {
  // Checks the anchor only through resolved namespaces and local names, so any prefixes the
  // drawing uses pass.
  ASSERT_EQ(NamespaceOf(anchor), kSd) << Print(anchor);
  ASSERT_EQ(LocalPart(anchor.name()), "twoCellAnchor");
  EXPECT_STREQ(anchor.attribute("editAs").value(), "oneCell");
  auto marker = [&](const char* which) {
    const pugi::xml_node m = Find(anchor, kSd, which);
    // A missing marker child reads as -1 and so fails against the sample values.
    auto value = [&](const char* local) { return Find(m, kSd, local).text().as_llong(-1); };
    return AnchorMarker{static_cast<int>(value("col")), value("colOff"), static_cast<int>(value("row")),
                        value("rowOff")};
  };
  // Checks both corners field by field, so a failure names the corner.
  for (const auto& [which, expected] : {std::pair{"from", want.anchor.from}, std::pair{"to", want.anchor.to}}) {
    const AnchorMarker got = marker(which);
    EXPECT_EQ(got.column, expected.column) << which;
    EXPECT_EQ(got.columnOffset, expected.columnOffset) << which;
    EXPECT_EQ(got.row, expected.row) << which;
    EXPECT_EQ(got.rowOffset, expected.rowOffset) << which;
  }
  const pugi::xml_node pic = Find(anchor, kSd, "pic");
  ASSERT_TRUE(pic) << Print(anchor);
  // The blip sits in the DrawingML namespace under blipFill. Its embed attribute must resolve to
  // the relationships namespace and name the image relationship.
  const pugi::xml_node blip = Find(Find(pic, kSd, "blipFill"), kA, "blip");
  ASSERT_TRUE(blip) << Print(anchor);
  EXPECT_EQ(AttributeIn(blip, kR, "embed"), want.imageRelationshipId);
  const pugi::xml_node xfrm = Find(Find(pic, kSd, "spPr"), kA, "xfrm");
  // Only cx and y of the transform are compared; together with the markers they catch swapped
  // placement values.
  EXPECT_EQ(Find(xfrm, kA, "ext").attribute("cx").as_llong(), want.anchor.cx);
  EXPECT_EQ(Find(xfrm, kA, "off").attribute("y").as_llong(), want.anchor.y);
  EXPECT_TRUE(Find(anchor, kSd, "clientData"));
}

// --- The templates' drawings.

TEST(TemplateDrawings, AddedPictureKeepsEveryAnchorAndDeclaration) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  const std::regex drawingPart(R"(xl/drawings/drawing\d+\.xml)");
  int drawings = 0;
  // Checks every drawing part of every template workbook. A part that took the picture must be the
  // old text with one piece inserted.
  for (const std::string& workbook : TemplateWorkbooks()) {
    for (const auto& [name, xml] : TemplateParts(workbook)) {
      if (!std::regex_match(name, drawingPart)) continue;
      SCOPED_TRACE(workbook + " " + name);
      ++drawings;
      pugi::xml_document before;
      ASSERT_TRUE(before.load_string(xml.c_str()));
      std::multiset<std::string> oldIds;
      CollectIds(before, oldIds);

      std::string changed = xml;
      std::string error;
      const PictureShape picture = SamplePicture();
      ASSERT_TRUE(AddPictureToDrawing(changed, picture, error)) << error;
      ExpectOnlyInsertion(xml, changed);

      pugi::xml_document after;
      ASSERT_TRUE(after.load_string(changed.c_str())) << changed;
      // The old anchors must come first, unchanged and in order, followed by exactly one new
      // anchor, with the root's attributes untouched.
      const std::vector<std::string> oldAnchors = ElementChildren(before.document_element());
      std::vector<std::string> newAnchors = ElementChildren(after.document_element());
      ASSERT_EQ(newAnchors.size(), oldAnchors.size() + 1);
      EXPECT_TRUE(std::equal(oldAnchors.begin(), oldAnchors.end(), newAnchors.begin()));
      EXPECT_EQ(Attributes(after.document_element()), Attributes(before.document_element()));
      ExpectPictureAnchor(after.document_element().last_child(), picture);

      // The new shape's id must occur once in the whole part and never among the ids the template
      // already used.
      std::multiset<std::string> ids;
      CollectIds(after, ids);
      const std::string newId = Find(after.document_element().last_child(), kSd, "cNvPr").attribute("id").value();
      EXPECT_EQ(ids.count(newId), 1u) << "shape id " << newId << " is not unique";
      EXPECT_EQ(oldIds.count(newId), 0u);
    }
  }
  // lo_frame 3, xlsxwriter_frame 5, and one in each of the other five.
  EXPECT_EQ(drawings, 13);
}

// Adding twice to one part must number the shapes on past the ones the first add created, not only
// past the template's own.
TEST(TemplateDrawings, SecondPictureGetsTheNextId) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  // LibreOffice numbers its two shapes 0 and 1.
  std::string xml = TemplateParts("lo_frame_3sheets.xlsx").at("xl/drawings/drawing1.xml");
  std::string error;
  ASSERT_TRUE(AddPictureToDrawing(xml, SamplePicture("rId2"), error)) << error;
  ASSERT_TRUE(AddPictureToDrawing(xml, SamplePicture("rId3"), error)) << error;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  std::multiset<std::string> ids;
  CollectIds(doc, ids);
  // The template's shapes are 0 and 1, so the two additions take 2 and 3.
  EXPECT_EQ(ids, (std::multiset<std::string>{"0", "1", "2", "3"}));
  // The shape name carries the same number as its id.
  EXPECT_STREQ(Find(doc.document_element().last_child(), kSd, "cNvPr").attribute("name").value(), "Picture 3");
}

// --- Prefix choices of other makers.

struct DrawingCase {
  const char* name;
  std::string xml;
};

// Makes gtest print the case name instead of the whole XML.
void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class DrawingNamespaceTest : public ::testing::TestWithParam<DrawingCase> {};

// Starting from each maker's bare drawing, the added anchor must read correctly by namespace
// whatever prefixes, or lack of them, the root uses.
TEST_P(DrawingNamespaceTest, NewPictureResolvesToTheDrawingNamespaces) {
  std::string xml = GetParam().xml;
  std::string error;
  const PictureShape picture = SamplePicture();
  ASSERT_TRUE(AddPictureToDrawing(xml, picture, error)) << error;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  ExpectPictureAnchor(doc.document_element().last_child(), picture);
}

// The cases cover: every prefix declared on the root, a self-closing root, a default namespace,
// the usual DrawingML prefix bound to the drawing namespace, r bound to another namespace, and a
// root closing tag with a space followed by a comment that repeats the closing tag text.
INSTANTIATE_TEST_SUITE_P(
    Makers, DrawingNamespaceTest,
    ::testing::Values(
        DrawingCase{"all_declared_on_root",
                    "<xdr:wsDr xmlns:xdr=\"" + kSd + "\" xmlns:a=\"" + kA + "\" xmlns:r=\"" + kR + "\"></xdr:wsDr>"},
        DrawingCase{"empty_element_root", "<?xml version=\"1.0\"?>\n<xdr:wsDr xmlns:xdr=\"" + kSd + "\"/>\n"},
        DrawingCase{"default_namespace", "<wsDr xmlns=\"" + kSd + "\"><oneCellAnchor/></wsDr>"},
        // The drawing namespace under the prefix usually meant for DrawingML.
        DrawingCase{"prefix_a_taken", "<a:wsDr xmlns:a=\"" + kSd + "\"><a:absoluteAnchor/></a:wsDr>"},
        DrawingCase{"prefix_r_bound_elsewhere",
                    "<xdr:wsDr xmlns:xdr=\"" + kSd + "\" xmlns:r=\"urn:other\" xmlns:a=\"" + kA + "\"></xdr:wsDr>"},
        DrawingCase{"closing_tag_text_in_trailing_comment",
                    "<xdr:wsDr xmlns:xdr=\"" + kSd + "\"></xdr:wsDr >\n<!-- </xdr:wsDr> -->\n"}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) { return std::string(info.param.name); });

// A new drawing part must hold the wsDr root and exactly one picture anchor.
TEST(NewDrawing, HoldsOnePicture) {
  const PictureShape picture = SamplePicture("rId1");
  pugi::xml_document doc;
  const std::string xml = NewDrawingXml(picture);
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  EXPECT_EQ(NamespaceOf(doc.document_element()), kSd);
  EXPECT_EQ(LocalPart(doc.document_element().name()), "wsDr");
  ASSERT_EQ(ElementChildren(doc.document_element()).size(), 1u);
  ExpectPictureAnchor(doc.document_element().first_child(), picture);
}

// The name and description must load back unchanged. pugixml's default parsing turns a raw newline
// in an attribute into a space, so the newline survives only if it is written as a character
// reference.
TEST(NewDrawing, NameAndDescriptionAreEscaped) {
  PictureShape picture = SamplePicture();
  picture.name = "Pic \"1\" & <2>";
  picture.description = "line1\nline2 'quoted'";
  pugi::xml_document doc;
  const std::string xml = NewDrawingXml(picture);
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  const pugi::xml_node cNvPr = Find(doc, kSd, "cNvPr");
  EXPECT_EQ(std::string(cNvPr.attribute("name").value()), picture.name);
  EXPECT_EQ(std::string(cNvPr.attribute("descr").value()), picture.description);
}

// Covers an unclosed root, a worksheet root, a wsDr in another namespace, and empty text. The
// error must name the reason, and the refused part must stay as it was.
TEST(DrawingErrors, RefusesWhatIsNoDrawing) {
  struct Case {
    const char* xml;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">",
       "not well-formed"},
      {"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>", "not a spreadsheet drawing"},
      {"<wsDr xmlns=\"urn:elsewhere\"/>", "not a spreadsheet drawing"},
      {"", "not well-formed XML: No document element"},
  };
  for (const Case& c : cases) {
    std::string xml = c.xml;
    std::string error;
    EXPECT_FALSE(AddPictureToDrawing(xml, SamplePicture(), error)) << c.xml;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.xml << " gave: " << error;
    EXPECT_EQ(xml, c.xml) << "a refused part stays as it was";
  }
}

// --- Relationships.

TEST(Relationships, AddsUnderAnUnusedId) {
  // The new relationship must take an id not yet used in the part, and leave the rest of the text
  // untouched.
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  const auto lo = TemplateParts("lo_frame_3sheets.xlsx");
  const auto openpyxl = TemplateParts("openpyxl_frame_1sheet.xlsx");
  struct Case {
    const char* name;
    std::string xml;
    const char* expectedId;
  };
  // The cases show where the new id lands. With rId1 and rId3 present the id is rId4, above the
  // highest, not the gap rId2. An empty part is created with rId1.
  const Case cases[] = {
      {"LibreOffice drawing rels", lo.at("xl/drawings/_rels/drawing1.xml.rels"), "rId2"},
      {"openpyxl sheet rels with named ids", openpyxl.at("xl/worksheets/_rels/sheet1.xml.rels"), "rId2"},
      {"no part yet", "", "rId1"},
      {"gap in the numbers",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/><Relationship Id=\"rId3\" Type=\"t\" Target=\"b\"/>"
       "</Relationships>",
       "rId4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = c.xml, id, error;
    ASSERT_TRUE(AddRelationship(xml, ns::kImageRelationship, "../media/image2.png", id, error)) << error;
    EXPECT_EQ(id, c.expectedId);
    if (!c.xml.empty()) ExpectOnlyInsertion(c.xml, xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    int matches = 0;
    // Counts the relationships that carry the new id, so a duplicate id gives more than one match.
    for (pugi::xml_node r : doc.document_element().children("Relationship"))
      if (id == r.attribute("Id").value()) {
        ++matches;
        EXPECT_STREQ(r.attribute("Type").value(), ns::kImageRelationship);
        EXPECT_STREQ(r.attribute("Target").value(), "../media/image2.png");
      }
    EXPECT_EQ(matches, 1);
  }
}

// --- The worksheet's <drawing> element.

TEST(WorksheetDrawing, TemplatesGetTheirOwnElementBackInPlace) {
  // Taking the makers' own <drawing .../> out and inserting it again must
  // give the part back byte for byte: same place, same declarations.
  const std::regex worksheetPart(R"(xl/worksheets/sheet\d+\.xml)");
  // Group 1 is an optional xmlns:r declaration on the element itself, and group 2 is the
  // relationship id.
  const std::regex drawingElement(R"re(<drawing( xmlns:r="[^"]*")? r:id="([^"]*)"/>)re");
  int sheets = 0;
  for (const std::string& workbook : TemplateWorkbooks()) {
    for (const auto& [name, xml] : TemplateParts(workbook)) {
      if (!std::regex_match(name, worksheetPart)) continue;
      SCOPED_TRACE(workbook + " " + name);
      ++sheets;
      std::smatch found;
      ASSERT_TRUE(std::regex_search(xml, found, drawingElement));
      std::string without = xml;
      // Removes the element, so the insert must put back the same place and, where the maker had
      // one, the declaration on the element.
      without.erase(static_cast<std::size_t>(found.position(0)), static_cast<std::size_t>(found.length(0)));
      std::string error;
      ASSERT_TRUE(InsertWorksheetDrawing(without, found[2].str(), error)) << error;
      EXPECT_EQ(without, xml);
    }
  }
  // 13 sheets, 8 without the five of LibreOffice's templates.
  EXPECT_EQ(sheets, QY_OFFICE_FIXTURES ? 13 : 8);
}

// A worksheet before and after a drawing with id rId7 is inserted.
struct SheetCase {
  const char* name;
  std::string before;
  std::string after;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class WorksheetDrawingTest : public ::testing::TestWithParam<SheetCase> {};

// The whole part must come out exactly as the after text, not merely as well-formed XML.
TEST_P(WorksheetDrawingTest, GoesToItsPlaceInTheElementOrder) {
  std::string xml = GetParam().before;
  std::string error;
  ASSERT_TRUE(InsertWorksheetDrawing(xml, "rId7", error)) << error;
  EXPECT_EQ(xml, GetParam().after);
}

// Declares the worksheet namespace as default and r on the root, so the inserted element needs no
// declaration of its own.
const std::string kRoot = "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kR + "\">";
const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The drawing goes after pageSetup, before tableParts, before legacyDrawingHF, and before an
// AlternateContent block. A prefixed root gets x:drawing with r declared on the element, since no
// r is in scope. A self-closing root is opened to take the element.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WorksheetDrawingTest,
    ::testing::Values(
        SheetCase{"at_the_end", kRoot + "<sheetData/><pageMargins/><pageSetup/></worksheet>",
                  kRoot + "<sheetData/><pageMargins/><pageSetup/><drawing r:id=\"rId7\"/></worksheet>"},
        SheetCase{"before_table_parts",
                  kRoot + "<sheetData/><headerFooter/><tableParts count=\"1\"/><extLst/></worksheet>",
                  kRoot + "<sheetData/><headerFooter/><drawing r:id=\"rId7\"/><tableParts count=\"1\"/><extLst/>"
                          "</worksheet>"},
        SheetCase{"before_legacy_drawing_hf", kRoot + "<sheetData/><legacyDrawingHF r:id=\"rId1\"/></worksheet>",
                  kRoot + "<sheetData/><drawing r:id=\"rId7\"/><legacyDrawingHF r:id=\"rId1\"/></worksheet>"},
        SheetCase{"before_wrapped_controls",
                  "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kR + "\" xmlns:mc=\"" + kMc +
                      "\"><sheetData/><ignoredErrors/><mc:AlternateContent><mc:Choice Requires=\"x14\"><controls/>"
                      "</mc:Choice></mc:AlternateContent></worksheet>",
                  "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kR + "\" xmlns:mc=\"" + kMc +
                      "\"><sheetData/><ignoredErrors/><drawing r:id=\"rId7\"/><mc:AlternateContent>"
                      "<mc:Choice Requires=\"x14\"><controls/></mc:Choice></mc:AlternateContent></worksheet>"},
        SheetCase{"prefixed_root_without_r",
                  "<x:worksheet xmlns:x=\"" + kMain + "\"><x:sheetData/></x:worksheet>",
                  "<x:worksheet xmlns:x=\"" + kMain + "\"><x:sheetData/><x:drawing xmlns:r=\"" + kR +
                      "\" r:id=\"rId7\"/></x:worksheet>"},
        SheetCase{"empty_element_root", "<worksheet xmlns=\"" + kMain + "\"/>",
                  "<worksheet xmlns=\"" + kMain + "\"><drawing xmlns:r=\"" + kR + "\" r:id=\"rId7\"/></worksheet>"}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// The cases are a sheet that already holds a drawing, a chartsheet root, and a cut-off part. Each
// must fail with its reason and leave the text unchanged.
TEST(WorksheetDrawing, RefusesASecondDrawingAndOtherParts) {
  struct Case {
    std::string xml;
    const char* reasonPart;
  };
  const Case cases[] = {
      {kRoot + "<sheetData/><drawing r:id=\"rId1\"/></worksheet>", "already has a drawing"},
      {"<chartsheet xmlns=\"" + kMain + "\"/>", "root <chartsheet>"},
      {kRoot + "<sheetData>", "not well-formed"},
  };
  for (const Case& c : cases) {
    std::string xml = c.xml, error;
    EXPECT_FALSE(InsertWorksheetDrawing(xml, "rId7", error)) << c.xml;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    EXPECT_EQ(xml, c.xml);
  }
}

}  // namespace
}  // namespace qy::workbook
