// Writes a zip package from parts given as text, and the parts of a minimal
// workbook that engine tests vary one at a time (formulas, rich strings,
// missing styles, prefixed elements...).
#pragma once

#include <zip.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qy::test {

using PackageParts = std::vector<std::pair<std::string, std::string>>;

// Writes `parts` in order, deflated or (`stored`) as they are; throws
// std::runtime_error when the file cannot be made.
inline void WritePackage(const std::string& path, const PackageParts& parts, bool stored = false) {
  // `error` receives libzip's code on failure, but only the path goes into the exception.
  int error = 0;
  // ZIP_TRUNCATE replaces an existing archive at `path` instead of adding to it.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, text] : parts) {
    // With freep 0, libzip neither copies nor frees the text. It reads the text at zip_close,
    // which works because `parts` stays alive for the whole call.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    // zip_file_add returns the new entry's index, or -1 on failure, which also stands for a
    // missing source. ZIP_FL_ENC_UTF_8 marks the names as UTF-8.
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // A source that was not added still belongs to the caller, so it is freed here. zip_discard
      // then closes the archive without writing it.
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name + " to " + path);
    }
    // The compression is set per entry by the index returned above.
    if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // The archive is only written here, so failures to write the file show up at this call.
  if (zip_close(archive) != 0) {  // the buffers above live until here
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path);
  }
}

// Reads every part of a package; throws when it is no readable zip.
inline std::map<std::string, std::string> ReadPackage(const std::string& path) {
  // The archive is opened read-only, so every path out ends with zip_discard and nothing is
  // written back.
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) throw std::runtime_error("cannot open " + path);
  std::map<std::string, std::string> parts;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    // The buffer is sized to the entry's uncompressed size from zip_stat_index, and a short read
    // counts as an error.
    std::string data(stat.size, '\0');
    if (!file || zip_fread(file, data.data(), data.size()) != static_cast<zip_int64_t>(data.size())) {
      if (file) zip_fclose(file);
      zip_discard(archive);
      throw std::runtime_error(std::string("cannot read ") + stat.name + " of " + path);
    }
    zip_fclose(file);
    // Parts are keyed by entry name, so the result is sorted by name and does not keep the
    // archive's order.
    parts[stat.name] = std::move(data);
  }
  zip_discard(archive);
  return parts;
}

// These strings are shared by the minimal workbook parts and by Stylesheet.
inline const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A minimal workbook: sheets named and filled with the given <sheetData>
// content (or whole worksheet XML when it starts with '<?xml' or '<worksheet'),
// optional styles and shared strings. Tests edit the parts before writing.
struct MinimalWorkbook {
  // Each pair is a sheet name and its body. Names go into the name attribute as given, without
  // escaping.
  std::vector<std::pair<std::string, std::string>> sheets = {{"Sheet1", ""}};
  int activeTab = -1;         // -1: no activeTab attribute
  std::string styles;         // styles.xml; empty: none
  std::string sharedStrings;  // sharedStrings.xml; empty: none
  // `mainContentType` is a field so a test can give workbook.xml a different content type.
  std::string mainContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
  PackageParts extraParts;        // added as they are
  std::string extraWorkbookRels;  // <Relationship> elements
  std::string extraContentTypes;  // <Override>/<Default> elements

  // The parts come out in this order: content types, root relationships, workbook, workbook
  // relationships, worksheets, then styles and shared strings when set, then `extraParts`.
  PackageParts Parts() const {
    std::string types =
        std::string(kXmlDeclaration) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
        mainContentType + "\"/>";
    std::string sheetList, rels;
    PackageParts parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      types += "<Override PartName=\"/xl/worksheets/sheet" + n +
               ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
      // Sheet i becomes worksheets/sheet(i+1).xml with sheetId and relationship id rId(i+1).
      sheetList += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelNamespace) +
              "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      const std::string& body = sheets[i].second;
      // rfind with position 0 tests whether the body starts with the text. A body starting with
      // "<?xml" or "<worksheet" is used whole, and anything else is wrapped as sheetData content.
      std::string xml = body.rfind("<?xml", 0) == 0 || body.rfind("<worksheet", 0) == 0
                            ? body
                            : std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" +
                                  kRelNamespace + "\"><sheetData>" + body + "</sheetData></worksheet>";
      parts.push_back({"xl/worksheets/sheet" + n + ".xml", xml});
    }
    // Styles and shared strings get their part, Override and relationship (the fixed ids rIdS and
    // rIdT) only when their text is not empty.
    if (!styles.empty()) {
      types +=
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
      rels += "<Relationship Id=\"rIdS\" Type=\"" + std::string(kRelNamespace) + "/styles\" Target=\"styles.xml\"/>";
      parts.push_back({"xl/styles.xml", styles});
    }
    if (!sharedStrings.empty()) {
      types +=
          "<Override PartName=\"/xl/sharedStrings.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
      rels += "<Relationship Id=\"rIdT\" Type=\"" + std::string(kRelNamespace) +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
      parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    }
    // The extra content types and relationships are added last, just before the closing tags.
    types += extraContentTypes + "</Types>";
    rels += extraWorkbookRels;
    // With a negative activeTab, no bookViews element is written at all.
    std::string view = activeTab >= 0
                           ? "<bookViews><workbookView activeTab=\"" + std::to_string(activeTab) + "\"/></bookViews>"
                           : "";
    // These four fixed parts are always present, whatever the fields hold.
    PackageParts all = {
        {"[Content_Types].xml", types},
        {"_rels/.rels", std::string(kXmlDeclaration) +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"" +
                            kRelNamespace + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" +
                                kRelNamespace + "\">" + view + "<sheets>" + sheetList + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string(kXmlDeclaration) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
             "</Relationships>"},
    };
    all.insert(all.end(), parts.begin(), parts.end());
    all.insert(all.end(), extraParts.begin(), extraParts.end());
    return all;
  }
};

// A stylesheet whose cellXfs are given as <xf> elements (index 0 first), with
// number formats and borders to refer to.
inline std::string Stylesheet(
    const std::string& cellXfs, const std::string& numFmts = "",
    const std::string& borders = "<border><left/><right/><top/><bottom/><diagonal/></border>") {
  // Fonts 0 (regular) and 1 (bold) and fills 0 and 1 are always present. The borders and cellXfs
  // elements get no count attribute. The default `borders` gives one empty border, so borderId 0
  // exists. numFmts is written only when given.
  return std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace + "\">" +
         (numFmts.empty() ? "" : "<numFmts>" + numFmts + "</numFmts>") +
         "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders>" +
         borders +
         "</borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs>" +
         cellXfs +
         "</cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

}  // namespace qy::test
