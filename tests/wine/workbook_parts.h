// A workbook read as the parts of its zip package, and the parts where two
// workbooks differ. The document's timestamps (dcterms:created and
// dcterms:modified in docProps/core.xml) are left out of the comparison: they
// tell when a file was written, not what it holds.
#pragma once

#include <zip.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace qy::test::wine {

struct WorkbookParts {
  std::string error;  // why the package cannot be read whole, "" when it can
  std::map<std::string, std::string> parts;  // part name → bytes
};

// Every entry read to its end, so that a cut-off or corrupted entry (its CRC
// checked by libzip at the end) makes the package unreadable.
inline WorkbookParts ReadWorkbookParts(const std::string& path) {
  WorkbookParts out;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    out.error = path + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return out;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count && out.error.empty(); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !entry) {
      out.error = path + ": entry " + std::to_string(i) + ": " + zip_strerror(archive);
      if (entry) zip_fclose(entry);
      break;
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_fread(entry, bytes.data(), bytes.size());
    char extra;
    // A further read reaches the end and checks the CRC.
    const zip_int64_t beyond = zip_fread(entry, &extra, 1);
    if (read != static_cast<zip_int64_t>(bytes.size()) || beyond != 0)
      out.error = path + ": " + stat.name + ": " + zip_file_strerror(entry);
    zip_fclose(entry);
    out.parts[stat.name] = std::move(bytes);
  }
  zip_discard(archive);
  return out;
}

inline std::string WithoutDocumentDates(const std::string& coreXml) {
  static const std::regex dates(R"((<dcterms:(created|modified)\b[^>]*>)[^<]*(</dcterms:\2>))");
  return std::regex_replace(coreXml, dates, "$1$3");
}

// Where the parts of `actual` differ from those of `expected`: parts missing on
// either side, and for each part whose bytes differ, the first offset and the
// bytes around it.
inline std::vector<std::string> PartDifferences(const WorkbookParts& actual, const WorkbookParts& expected) {
  std::vector<std::string> out;
  if (!actual.error.empty()) out.push_back("unreadable: " + actual.error);
  if (!expected.error.empty()) out.push_back("unreadable: " + expected.error);
  for (const auto& [name, bytes] : expected.parts)
    if (!actual.parts.count(name)) out.push_back(name + ": missing");
  for (const auto& [name, bytes] : actual.parts) {
    auto other = expected.parts.find(name);
    if (other == expected.parts.end()) {
      out.push_back(name + ": not expected");
      continue;
    }
    const bool core = name == "docProps/core.xml";
    const std::string a = core ? WithoutDocumentDates(bytes) : bytes;
    const std::string b = core ? WithoutDocumentDates(other->second) : other->second;
    if (a == b) continue;
    const std::size_t at =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
                                 a.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    out.push_back(name + ": " + std::to_string(a.size()) + " bytes against " + std::to_string(b.size()) +
                  ", first difference at " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" +
                  b.substr(from, 80) + "\"");
  }
  return out;
}

}  // namespace qy::test::wine
