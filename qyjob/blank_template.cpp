#include "qyjob/blank_template.h"

#include <zip.h>

#include <map>
#include <memory>

#include "qyjob/write_file.h"
#include "workbook/text/cell_ref.h"
#include "workbook/text/namespaces.h"
#include "workbook/text/xml_text.h"

namespace qy::jobtool {

namespace {

const char* kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string SheetXml(const Json& cells, const std::string& where) {
  // Rows and cells in sheet order, as readers expect them.
  std::map<std::int64_t, std::map<std::int64_t, std::string>> rows;
  if (!cells.is_object()) throw MakeError(where + ": \"cells\" takes an object of cell address and text");
  for (const auto& [ref, value] : cells.items()) {
    const auto address = workbook::ParseCellReference(ref);
    if (!address) throw MakeError(where + ": '" + ref + "' is no cell address");
    if (!value.is_string()) throw MakeError(where + ", cell " + ref + ": takes a text");
    rows[address->row][address->column] = value.get<std::string>();
  }
  std::string xml = std::string(kXml) + "<worksheet xmlns=\"" + workbook::ns::kSpreadsheetMain + "\"><sheetData>";
  for (const auto& [row, columns] : rows) {
    xml += "<row r=\"" + std::to_string(row) + "\">";
    for (const auto& [column, text] : columns) {
      xml += "<c r=\"" + workbook::CellReference(row, column) + "\" t=\"inlineStr\"><is><t>";
      workbook::AppendEscapedText(xml, text);
      xml += "</t></is></c>";
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

void WriteBlankTemplate(const Json& spec, const std::string& path) {
  if (!spec.is_object() || !spec.contains("sheets") || !spec.at("sheets").is_array() || spec.at("sheets").empty())
    throw MakeError("the template: \"sheets\" takes an array of at least one sheet");
  const Json& sheets = spec.at("sheets");
  std::int64_t active = 1;
  if (spec.contains("activeSheet")) {
    if (!spec.at("activeSheet").is_number_integer())
      throw MakeError("the template: \"activeSheet\" takes a sheet number");
    active = spec.at("activeSheet").get<std::int64_t>();
    if (active < 1 || active > static_cast<std::int64_t>(sheets.size()))
      throw MakeError("the template: \"activeSheet\" is a sheet number from 1 to " + std::to_string(sheets.size()));
  }
  std::vector<std::pair<std::string, std::string>> parts;
  std::string types =
      std::string(kXml) + "<Types xmlns=\"" + workbook::ns::kContentTypes +
      "\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string sheetList, rels;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1), where = "sheet " + n;
    const Json& sheet = sheets[i];
    if (!sheet.is_object() || !sheet.contains("name") || !sheet.at("name").is_string())
      throw MakeError(where + ": each sheet is an object with its \"name\"");
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    sheetList += "<sheet name=\"";
    workbook::AppendEscapedAttribute(sheetList, sheet.at("name").get<std::string>());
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

  WriteFileSafely(path, [&](const std::string& temporary) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) throw MakeError("cannot make " + temporary);
    for (const auto& [name, data] : parts) {
      zip_source_t* source = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
      if (!source || zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source) zip_source_free(source);
        throw MakeError("cannot add " + name + " to " + temporary);
      }
    }
    zip_t* done = archive.release();
    if (zip_close(done) != 0) {
      const std::string why = zip_strerror(done);
      zip_discard(done);
      throw MakeError("cannot write " + temporary + ": " + why);
    }
  });
}

}  // namespace qy::jobtool
