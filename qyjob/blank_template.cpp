/*
 * Builds a minimal .xlsx package from a JSON description and writes it with libzip.
 * WriteBlankTemplate checks the description, then for each sheet in order adds a worksheet part, a
 * content type override, a sheet entry and a workbook relationship, all numbered by the sheet's
 * place from 1. The content types, package relationships, workbook and workbook relationships
 * follow once every sheet is known. Names are checked by the spreadsheet's own rules, with a
 * case-folded key so that two names differing only in case are refused. Every part is built in
 * memory first, so nothing is written unless the whole description passes.
 */
#include "qyjob/blank_template.h"

#include <zip.h>

#include <map>
#include <memory>
#include <set>

#include "qyjob/utf8_characters.h"
#include "qyjob/write_file.h"
#include "workbook/text/cell_ref.h"
#include "workbook/text/namespaces.h"
#include "workbook/text/xml_text.h"

namespace qy::jobtool {

namespace {

const char* kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// What the spreadsheet holds, counted in UTF-16 units as it counts characters.
constexpr std::size_t kSheetNameMax = 31;
// The longest text a cell takes; SheetXml refuses longer ones before writing.
constexpr std::size_t kCellTextMax = 32767;
constexpr std::string_view kSheetNameForbidden = "/\\?*[]:";

// Counts as UTF-16 does: a code point above U+FFFF takes a surrogate pair, so a name of 30
// characters with one such point counts 31 and is refused.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const Utf8Character& c : Utf8Characters(text)) units += c.point > 0xFFFF ? 2 : 1;
  return units;
}

// The lower-case form the spreadsheet compares sheet names by, for the cased
// letters of the Latin, Greek and Cyrillic alphabets; other characters as
// they are.
char32_t FoldCase(char32_t c) {
  // Upper-case ranges whose lower-case letters lie 0x20 higher, such as 'Q' (0x51) to 'q' (0x71);
  // 0xD7 and 0x3A2 inside them are left as they are.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
    return c + 0x20;
  // This range lies 0x50 below its lower-case letters: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  // Latin Extended-A pairs an upper-case letter with the lower-case one after it.
  const bool evenUpper = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  // For example 0x100 (even, in the first set) becomes 0x101, and 0x139 (odd, in the second)
  // becomes 0x13A.
  if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
  if (c == 0x178) return 0xFF;
  return c;
}

// Two sheet names compare equal exactly when their keys do; WriteBlankTemplate uses it to refuse a
// repeated name, CheckSheetName to refuse the kept name.
std::u32string SheetNameKey(std::string_view name) {
  std::u32string key;
  for (const Utf8Character& c : Utf8Characters(name)) key += FoldCase(c.point);
  return key;
}

// A name the spreadsheet takes for a sheet, or MakeError naming the rule.
void CheckSheetName(const std::string& where, const std::string& name) {
  if (name.empty()) throw MakeError(where + ": the name is empty");
  // Control characters and the two non-characters are refused by code point, so the message can
  // name the one found.
  for (const Utf8Character& c : Utf8Characters(name))
    if (c.point < 0x20 || c.point == 0x7F || c.point == 0xFFFE || c.point == 0xFFFF)
      throw MakeError(where + ": the name holds the " + (c.point >= 0xFFFE ? "non-character " : "control character ") +
                      CodePointName(c.point) + ", which a sheet name cannot hold");
  const std::size_t forbidden = name.find_first_of(kSheetNameForbidden);
  if (forbidden != std::string::npos)
    throw MakeError(where + ": the name '" + name + "' holds '" + name[forbidden] +
                    "': a sheet name holds none of / \\ ? * [ ] :");
  if (name.front() == '\'' || name.back() == '\'')
    throw MakeError(where + ": a sheet name neither begins nor ends with an apostrophe ('" + name + "')");
  // Compared by the folded key, so 'History' and 'HISTORY' are refused too.
  if (SheetNameKey(name) == U"history")
    throw MakeError(where + ": the spreadsheet keeps the name '" + name + "' for itself");
  const std::size_t length = Utf16Length(name);
  if (length > kSheetNameMax)
    throw MakeError(where + ": the name '" + name + "' has " + std::to_string(length) +
                    " characters, a sheet name at most " + std::to_string(kSheetNameMax));
}

// Only the keys a part of the description has; a misspelt one is not ignored.
void CheckKeys(const Json& object, const std::string& where, const std::set<std::string>& keys, const char* listed,
               const char* part) {
  // Every key must be in `keys`; the first that is not stops the build with the list of allowed
  // ones.
  for (const auto& item : object.items())
    if (keys.count(item.key()) == 0)
      throw MakeError(where + ": '" + item.key() + "' is no part of " + part + " (" + listed + ")");
}

std::string SheetXml(const Json& cells, const std::string& where) {
  // Rows and cells in sheet order, as readers expect them.
  std::map<std::int64_t, std::map<std::int64_t, std::string>> rows;
  if (!cells.is_object()) throw MakeError(where + ": \"cells\" takes an object of cell address and text");
  for (const auto& [ref, value] : cells.items()) {
    const auto address = workbook::ParseCellReference(ref);
    if (!address) throw MakeError(where + ": '" + ref + "' is no cell address");
    if (!value.is_string()) throw MakeError(where + ", cell " + ref + ": takes a text");
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t length = Utf16Length(text);
    if (length > kCellTextMax)
      throw MakeError(where + ", cell " + ref + ": the text has " + std::to_string(length) +
                      " characters, a cell holds at most " + std::to_string(kCellTextMax));
    // rows[row] makes the row on first use; emplace fails when the column is already taken, as
    // when 'A1' and '$A$1' both name row 1, column 1.
    if (!rows[address->row].emplace(address->column, text).second)
      throw MakeError(where + ": '" + ref + "' is the cell " + workbook::CellReference(address->row, address->column) +
                      " again");
  }
  // The maps iterate rows, then columns, in ascending order, so the XML lists cells in sheet order
  // whatever order the JSON gave.
  std::string xml = std::string(kXml) + "<worksheet xmlns=\"" + workbook::ns::kSpreadsheetMain + "\"><sheetData>";
  for (const auto& [row, columns] : rows) {
    xml += "<row r=\"" + std::to_string(row) + "\">";
    for (const auto& [column, text] : columns) {
      // Written as the engine writes cell texts: characters XML cannot carry as _xHHHH_.
      xml += "<c r=\"" + workbook::CellReference(row, column) + "\" t=\"inlineStr\"><is><t";
      // Without xml:space="preserve" a reader may drop leading or trailing spaces of the text.
      if (workbook::NeedsSpacePreserve(text)) xml += " xml:space=\"preserve\"";
      xml += '>';
      workbook::AppendCellText(xml, text);
      xml += "</t></is></c>";
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Deleter that drops an archive without writing it, for every path that throws before zip_close.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

void WriteBlankTemplate(const Json& spec, const std::string& path) {
  if (!spec.is_object() || !spec.contains("sheets") || !spec.at("sheets").is_array() || spec.at("sheets").empty())
    throw MakeError("the template: \"sheets\" takes an array of at least one sheet");
  CheckKeys(spec, "the template", {"sheets", "activeSheet"}, "sheets, activeSheet", "a template");
  const Json& sheets = spec.at("sheets");
  // Sheets count from 1 here; the workbook view stores the active tab from 0, hence active - 1
  // below.
  std::int64_t active = 1;
  if (spec.contains("activeSheet")) {
    if (!spec.at("activeSheet").is_number_integer())
      throw MakeError("the template: \"activeSheet\" takes a sheet number");
    active = spec.at("activeSheet").get<std::int64_t>();
    if (active < 1 || active > static_cast<std::int64_t>(sheets.size()))
      throw MakeError("the template: \"activeSheet\" is a sheet number from 1 to " + std::to_string(sheets.size()));
  }
  // Each part as its path inside the package and its XML; these strings must live until the
  // archive is closed, since the zip sources read them without copying.
  std::vector<std::pair<std::string, std::string>> parts;
  std::string types =
      std::string(kXml) + "<Types xmlns=\"" + workbook::ns::kContentTypes +
      "\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string sheetList, rels;
  // Maps each folded name to its sheet index; a second name with the same key, such as 'Data'
  // after 'DATA', is refused naming the first.
  std::map<std::u32string, std::size_t> sheetNumbers;  // by the name as the spreadsheet compares it
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1), where = "sheet " + n;
    const Json& sheet = sheets[i];
    if (!sheet.is_object() || !sheet.contains("name") || !sheet.at("name").is_string())
      throw MakeError(where + ": each sheet is an object with its \"name\"");
    CheckKeys(sheet, where, {"name", "cells"}, "name, cells", "a sheet");
    const std::string& name = sheet.at("name").get_ref<const std::string&>();
    CheckSheetName(where, name);
    const auto [same, added] = sheetNumbers.emplace(SheetNameKey(name), i);
    if (!added)
      throw MakeError(where + ": the name '" + name + "' is that of sheet " + std::to_string(same->second + 1) + " ('" +
                      sheets[same->second].at("name").get<std::string>() + "'): sheet names differ in more than case");
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    sheetList += "<sheet name=\"";
    workbook::AppendEscapedAttribute(sheetList, sheet.at("name").get<std::string>());
    // The same id links the sheet entry to its relationship, which targets sheetN.xml for sheet N.
    const std::string id = workbook::RelationshipId(i + 1);
    sheetList += "\" sheetId=\"" + n + "\" r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id + "\" Type=\"" + workbook::ns::RelationshipType(false, "worksheet") +
            "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml", SheetXml(sheet.value("cells", Json::object()), where)});
  }
  parts.push_back({"[Content_Types].xml", types + "</Types>"});
  parts.push_back({"_rels/.rels", std::string(kXml) + "<Relationships xmlns=\"" + workbook::ns::kPackageRelationships +
                                      "\"><Relationship Id=\"" + workbook::RelationshipId(1) + "\" Type=\"" +
                                      workbook::ns::RelationshipType(false, "officeDocument") +
                                      "\" Target=\"xl/workbook.xml\"/></Relationships>"});
  parts.push_back({"xl/workbook.xml", std::string(kXml) + "<workbook xmlns=\"" + workbook::ns::kSpreadsheetMain +
                                          "\" xmlns:r=\"" + workbook::ns::kRelationships +
                                          "\"><bookViews><workbookView activeTab=\"" + std::to_string(active - 1) +
                                          "\"/></bookViews><sheets>" + sheetList + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", std::string(kXml) + "<Relationships xmlns=\"" +
                                                     workbook::ns::kPackageRelationships + "\">" + rels +
                                                     "</Relationships>"});

  // The lambda writes the whole archive to the temporary path WriteFileSafely gives it; any throw
  // leaves the archive discarded by ZipCloser.
  WriteFileSafely(path, [&](const std::string& temporary) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) throw MakeError("cannot make " + temporary);
    for (const auto& [name, data] : parts) {
      // A freep of 0 leaves the buffer owned by `parts`; on failure the unadded source is freed
      // here, as libzip leaves it to the caller.
      zip_source_t* source = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
      if (!source || zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source) zip_source_free(source);
        throw MakeError("cannot add " + name + " to " + temporary);
      }
    }
    // Released before zip_close because a successful close frees the archive; after a failed close
    // it stays open, so its message is read before zip_discard.
    zip_t* done = archive.release();
    if (zip_close(done) != 0) {
      const std::string why = zip_strerror(done);
      zip_discard(done);
      throw MakeError("cannot write " + temporary + ": " + why);
    }
  });
}

}  // namespace qy::jobtool
