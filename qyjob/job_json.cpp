/*
 * Translates a job file to JSON and back by the field table of its program's JobLayout. ShowJob
 * reads the header, its cells and the records the file has room for, giving each field as a JSON
 * value; MakeJob reads that JSON, or a header with records from a parsed CSV, and writes the
 * header block followed by one zero-filled block per record. Texts that do not convert back to
 * their bytes, doubles that are not finite and bytes after the last whole record are shown as hex,
 * so writing them back gives the same bytes. Every refusal goes through Refuse, named by where in
 * the job it occurred.
 */
#include "qyjob/job_json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/job_file.h"
#include "platform/codepage.h"
#include "qyjob/json_reader.h"
#include "qyjob/utf8_characters.h"

namespace qy::jobtool {

namespace {

// ---- reading ----

Json TextValue(std::string_view raw) {
  // The field's code page bytes go to UTF-8; when that text does not turn back into the same bytes
  // it would change on a round trip, so the raw bytes are shown as hex.
  const std::string utf8 = platform::AnsiToUtf8(raw);
  // Only a text that converts back to the same bytes is shown as a string.
  if (platform::Utf8ToAnsi(utf8) == raw) return utf8;
  return Json{{"hex", Hex(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())}};
}

// NaN and infinities have no JSON number; their 8 bytes are shown as 16 hex digits, most
// significant first, the order PutJsonValue reads them back in.
Json DoubleValue(double value) {
  if (std::isfinite(value)) return value;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return Json{{"bits", text}};
}

Json FieldValue(const Block& block, const JobField& field) {
  switch (field.type) {
    case FieldType::Text: return TextValue(TextField(block, field.offset, field.width));
    case FieldType::Int32: return Int32Field(block, field.offset);
    case FieldType::Flag: {
      const std::int32_t v = Int32Field(block, field.offset);
      // 0 and 1 show as false and true; any other value stays a number so that it is written back
      // unchanged.
      if (v == 0 || v == 1) return v == 1;
      return v;
    }
    case FieldType::Double: return DoubleValue(DoubleField(block, field.offset));
  }
  return nullptr;
}

// A text field is empty when TextField returns no text; any other field only when every byte of
// its width is zero.
bool IsZero(const Block& block, const JobField& field) {
  if (field.type == FieldType::Text) return TextField(block, field.offset, field.width).empty();
  for (std::size_t i = 0; i < field.width; ++i)
    if (block[field.offset + i] != 0) return false;
  return true;
}

// ---- writing ----

// A value as a message shows it: its JSON, cut short when long (a refused
// value may be an array of millions).
std::string Shown(const Json& value) {
  constexpr std::size_t kShown = 60;
  std::string text = value.dump();
  if (text.size() <= kShown) return text;
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

[[noreturn]] void Refuse(const std::string& where, const std::string& why) { throw MakeError(where + ": " + why); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Bytes FromHex(const std::string& where, const Json& value) {
  if (!value.is_string()) Refuse(where, "\"hex\" takes a string of hex digits");
  const std::string text = value.get<std::string>();
  if (text.size() % 2 != 0) Refuse(where, "\"hex\" needs two digits per byte");
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) Refuse(where, "\"hex\" holds a character that is no hex digit");
    // For "4a": 4 * 16 + 10 = 74.
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// The one key of a {"hex": ...} or {"bits": ...} object.
const Json& OnlyKey(const std::string& where, const Json& value, const char* key) {
  // The object must hold exactly one key, the one named.
  if (value.size() != 1 || !value.contains(key))
    Refuse(where, std::string("an object here holds only \"") + key + "\"");
  return value.at(key);
}

// The first character of a text that code page 936 cannot hold, named by its
// place (counted from 1) and code point.
std::string FirstCharacterNotInCodePage(const std::string& utf8) {
  std::size_t place = 1;
  for (const Utf8Character& c : Utf8Characters(utf8)) {
    const std::string character = utf8.substr(c.offset, c.length);
    // Tests each character alone by a round trip through code page 936, the same test AnsiText
    // applies to the whole text.
    if (platform::AnsiToUtf8(platform::Utf8ToAnsi(character)) != character)
      return "character " + std::to_string(place) + ", " + CodePointName(c.point) + ", is not in it";
    ++place;
  }
  return "it does not convert back to the same text";
}

std::string AnsiText(const std::string& where, const std::string& utf8) {
  const std::string ansi = platform::Utf8ToAnsi(utf8);
  // A character the code page lacks changes on the way there and back, so a text that returns
  // different is refused.
  if (platform::AnsiToUtf8(ansi) != utf8)
    Refuse(where, "the text cannot be written in code page 936: " + FirstCharacterNotInCodePage(utf8));
  return ansi;
}

void PutText(Block& block, const std::string& where, const JobField& field, const std::string& ansi) {
  if (ansi.find('\0') != std::string::npos) Refuse(where, "a text holds no NUL character");
  // The width is in code page bytes, not characters; bytes past the text stay as the block had
  // them, zero in a new block.
  if (ansi.size() > field.width)
    Refuse(where, "the text takes " + std::to_string(ansi.size()) +
                      " bytes in code page 936, the field holds at most " + std::to_string(field.width));
  std::memcpy(block.data() + field.offset, ansi.data(), ansi.size());
}

void PutInt32(Block& block, std::size_t offset, std::int32_t value) {
  // Little-endian: 258 is written 02 01 00 00, and -1 as four FF bytes through its unsigned form.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void PutDouble(Block& block, std::size_t offset, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) block[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

const char* kIntRange = "a whole number from -2147483648 to 2147483647";

std::int32_t IntegerOf(const std::string& where, const Json& value) {
  if (value.is_number_integer()) {
    // An unsigned value is checked as unsigned and a signed one as signed, so neither conversion
    // wraps: 3000000000 and -2147483649 are both refused.
    const bool isUnsigned = value.is_number_unsigned();
    const auto big = isUnsigned ? 0 : value.get<std::int64_t>();
    if (isUnsigned ? value.get<std::uint64_t>() <= 2147483647u : (big >= INT32_MIN && big <= INT32_MAX))
      return static_cast<std::int32_t>(isUnsigned ? value.get<std::uint64_t>() : big);
    Refuse(where, Shown(value) + " is out of range: the field takes " + kIntRange);
  }
  Refuse(where, "the field takes " + std::string(kIntRange) + ", not " + Shown(value));
}

void PutJsonValue(Block& block, const std::string& where, const JobField& field, const Json& value) {
  switch (field.type) {
    case FieldType::Text: {
      // A string is converted to code page 936 and checked; {"hex"} bytes are written as they are,
      // unconverted.
      if (value.is_string()) return PutText(block, where, field, AnsiText(where, value.get<std::string>()));
      if (value.is_object()) {
        const Bytes raw = FromHex(where, OnlyKey(where, value, "hex"));
        return PutText(block, where, field, std::string(raw.begin(), raw.end()));
      }
      Refuse(where, "the field takes a text (a string or {\"hex\": ...})");
    }
    case FieldType::Flag:
      // A flag takes true or false or any whole number, so ShowJob's plain numbers for other flag
      // values come back.
      if (value.is_boolean()) return PutInt32(block, field.offset, value.get<bool>() ? 1 : 0);
      return PutInt32(block, field.offset, IntegerOf(where, value));
    case FieldType::Int32: return PutInt32(block, field.offset, IntegerOf(where, value));
    case FieldType::Double: {
      if (value.is_object()) {
        const Bytes raw = FromHex(where, OnlyKey(where, value, "bits"));
        // Eight bytes, the first most significant, the order DoubleValue printed them in.
        if (raw.size() != 8) Refuse(where, "\"bits\" takes 16 hex digits");
        std::uint64_t bits = 0;
        for (std::uint8_t b : raw) bits = (bits << 8) | b;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return PutDouble(block, field.offset, d);
      }
      if (!value.is_number()) Refuse(where, "the field takes a number, not " + Shown(value));
      const double d = value.get<double>();
      // A JSON number too large for a double is refused here rather than stored as infinity.
      if (!std::isfinite(d)) Refuse(where, "the number is out of range of a double (about ±1.8e308)");
      return PutDouble(block, field.offset, d);
    }
  }
}

// A CSV value: the text as it stands, numbers parsed whole.
void PutCsvValue(Block& block, const std::string& where, const JobField& field, const std::string& text) {
  // An empty CSV value leaves the field zero, as an omitted JSON field does.
  if (text.empty()) return;
  if (field.type == FieldType::Text) return PutText(block, where, field, AnsiText(where, text));
  if (field.type == FieldType::Flag && (text == "true" || text == "false"))
    return PutInt32(block, field.offset, text == "true" ? 1 : 0);
  char* end = nullptr;
  errno = 0;
  if (field.type == FieldType::Double) {
    const double d = std::strtod(text.c_str(), &end);
    // strtod also takes hex, infinity and NaN spellings; all contain x or n, so refusing those
    // letters keeps only decimal numbers, exponents included.
    if (end != text.c_str() + text.size() || text.find_first_of("xXnN") != std::string::npos)
      Refuse(where, "'" + text + "' is no number");
    // ERANGE with a magnitude above 1 is overflow; with a small magnitude it is underflow, and the
    // tiny result is kept.
    if (!std::isfinite(d) || (errno == ERANGE && std::fabs(d) > 1.0))
      Refuse(where, "'" + text + "' is out of range of a double (about ±1.8e308)");
    return PutDouble(block, field.offset, d);
  }
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size()) Refuse(where, "'" + text + "' is no whole number");
  // strtoll sets ERANGE when the number passes a long long; the bounds then hold it to 32 bits.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    Refuse(where, "'" + text + "' is out of range: the field takes " + kIntRange);
  PutInt32(block, field.offset, static_cast<std::int32_t>(v));
}

const JobField& FieldNamed(const std::vector<JobField>& fields, const std::string& where, const std::string& name,
                           const JobLayout& layout) {
  const JobField* field = FindField(fields, name);
  if (!field) Refuse(where, "'" + name + "' is no field of a " + layout.program + " job");
  return *field;
}

Block MakeHeader(const JobLayout& layout, const Json& header, std::size_t recordsGiven) {
  // Starts all zero, so every field the JSON leaves out is zero.
  Block block(layout.headerSize, 0);
  if (!header.is_object()) Refuse("header", "takes an object of header fields");
  bool countGiven = false;
  for (const auto& [key, value] : header.items()) {
    // "cells" is no header field: each entry picks a header cell by its number from 1 and fills
    // its text and parts.
    if (key == "cells") {
      if (!value.is_array()) Refuse("header cells", "take an array of cells");
      for (const Json& cell : value) {
        if (!cell.is_object() || !cell.contains("cell"))
          Refuse("header cells", "each cell is an object with its number in \"cell\"");
        const std::int32_t n = IntegerOf("header cells", cell.at("cell"));
        if (n < 1 || static_cast<std::size_t>(n) > layout.cells.size())
          Refuse("header cells", "cell " + std::to_string(n) + " is no cell: a " + layout.program +
                                     " header has cells 1 to " + std::to_string(layout.cells.size()));
        const HeaderCellFields& fields = layout.cells[static_cast<std::size_t>(n - 1)];
        const std::string where = "header cell " + std::to_string(n);
        for (const auto& [part, partValue] : cell.items()) {
          const std::string at = where + ", field '" + part + "'";
          if (part == "cell") continue;
          // The text part is looked up by the name of the cell's text field, the others among its
          // parts.
          const JobField* field = part == fields.text.name ? &fields.text : FindField(fields.parts, part);
          if (!field) Refuse(where, "'" + part + "' is no part of a header cell (text, enabled, row, column)");
          PutJsonValue(block, at, *field, partValue);
        }
      }
      continue;
    }
    const JobField& field = FieldNamed(layout.headerFields, "header", key, layout);
    if (key == "recordCount") countGiven = true;
    PutJsonValue(block, "header, field '" + key + "'", field, value);
  }
  // Without an explicit recordCount the header gets the number of records given; an explicit one
  // is kept even when it differs, as ShowJob may show for a cut file.
  if (!countGiven) {
    if (recordsGiven > static_cast<std::size_t>(INT32_MAX)) Refuse("records", "too many for recordCount");
    PutInt32(block, FindField(layout.headerFields, "recordCount")->offset, static_cast<std::int32_t>(recordsGiven));
  }
  return block;
}

}  // namespace

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// A file shorter than its header shows only as truncated hex; otherwise header cells that are all
// zero are left out, since MakeHeader's zero fill gives them back.
Json ShowJob(const JobLayout& layout, const Bytes& file, std::optional<std::size_t> recordLimit) {
  Json job;
  job["program"] = layout.program;
  if (file.size() < layout.headerSize) {
    job["truncated"] = Hex(file.data(), file.size());
    return job;
  }
  const Block header(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(layout.headerSize));
  Json h;
  Json cells = Json::array();
  for (std::size_t i = 0; i < layout.cells.size(); ++i) {
    const HeaderCellFields& fields = layout.cells[i];
    bool empty = IsZero(header, fields.text);
    for (const JobField& part : fields.parts) empty = empty && IsZero(header, part);
    if (empty) continue;
    Json cell;
    cell["cell"] = i + 1;
    cell[fields.text.name] = FieldValue(header, fields.text);
    for (const JobField& part : fields.parts) cell[part.name] = FieldValue(header, part);
    cells.push_back(std::move(cell));
  }
  h["cells"] = std::move(cells);
  for (const JobField& field : layout.headerFields) h[field.name] = FieldValue(header, field);
  job["header"] = std::move(h);

  const std::int32_t count = Int32Field(header, FindField(layout.headerFields, "recordCount")->offset);
  // A negative count reads none; records past the file's end are not read, and recordLimit cuts
  // the list further.
  const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t room = (file.size() - layout.headerSize) / layout.recordSize;
  const std::size_t readable = std::min(wanted, room);
  const std::size_t shown = recordLimit ? std::min(*recordLimit, readable) : readable;
  Json records = Json::array();
  Block record(layout.recordSize);
  for (std::size_t r = 0; r < shown; ++r) {
    const auto start = file.begin() + static_cast<std::ptrdiff_t>(layout.headerSize + r * layout.recordSize);
    std::copy(start, start + static_cast<std::ptrdiff_t>(layout.recordSize), record.begin());
    Json fields = Json::object();
    for (const JobField& field : layout.recordFields)
      if (!IsZero(record, field)) fields[field.name] = FieldValue(record, field);
    records.push_back(std::move(fields));
  }
  job["records"] = std::move(records);
  // A record the programs try to read but find cut off.
  if (!recordLimit && readable < wanted) {
    const std::size_t start = layout.headerSize + readable * layout.recordSize;
    if (start < file.size()) job["truncated"] = Hex(file.data() + start, file.size() - start);
  }
  return job;
}

// `place` records the path to where the reader was; when it refuses a number out of range of a
// double, that path names the place, so records, index 2, key "amount" gives "record 3, field
// 'amount'".
Json ParseJobSpec(const std::string& text) {
  // Where the reader stopped names a number it refuses like every other refusal.
  std::vector<JsonStep> place;
  try {
    return ParseBoundedJson(text, &place);
  } catch (const Json::out_of_range&) {
    const auto key = [&](std::size_t level) { return level < place.size() ? place[level].key : std::string(); };
    std::string where = "the job";
    if (key(0) == "records" && place.size() > 2 && place[1].inArray && !place[2].inArray)
      where = "record " + std::to_string(place[1].index + 1) + ", field '" + key(2) + "'";
    else if (key(0) == "header")
      where = place.size() > 2 && key(1) == "cells" ? "header cells" : "header, field '" + key(1) + "'";
    Refuse(where, "the number is out of range of a double (about ±1.8e308)");
  }
}

Bytes MakeJob(const Json& spec, const CsvRecords* csv) {
  if (!spec.is_object()) Refuse("the job", "takes a JSON object");
  // Only these four keys; a misspelt one is refused rather than ignored.
  for (const auto& [key, value] : spec.items())
    if (key != "program" && key != "header" && key != "records" && key != "truncated")
      Refuse("the job", "'" + key + "' is no part of a job (program, header, records, truncated)");
  if (!spec.contains("program") || !spec.at("program").is_string())
    Refuse("the job", "\"program\" names the program: multitab, monotab or selpost");
  const JobLayout* layout = LayoutOf(spec.at("program").get<std::string>());
  if (!layout) Refuse("the job", "\"program\" is multitab, monotab or selpost, not " + Shown(spec.at("program")));
  if (csv && spec.contains("records")) Refuse("records", "come either from the JSON or from the CSV file, not both");

  Bytes out;
  if (spec.contains("header")) {
    // Without "records" the list is empty, so the header gets recordCount 0 unless it names one.
    const Json& records = spec.contains("records") ? spec.at("records") : Json::array();
    if (!records.is_array()) Refuse("records", "take an array of records");
    const std::size_t given = csv ? csv->rows.size() : records.size();
    out = MakeHeader(*layout, spec.at("header"), given);
    Block block(layout->recordSize);
    if (csv) {
      std::vector<const JobField*> columns;
      // Each CSV column name must be a record field; looked up once, then used for every row.
      for (const std::string& name : csv->names)
        columns.push_back(&FieldNamed(layout->recordFields, "the CSV header row", name, *layout));
      for (std::size_t r = 0; r < csv->rows.size(); ++r) {
        // Cleared for each record so no value carries over from the one before.
        std::fill(block.begin(), block.end(), 0);
        const auto& row = csv->rows[r];
        const std::string where = "record " + std::to_string(r + 1) + " (CSV line " + std::to_string(csv->lines[r]) +
                                  ")";
        if (row.size() != columns.size())
          Refuse(where, "has " + std::to_string(row.size()) + " values, the header row names " +
                            std::to_string(columns.size()));
        for (std::size_t c = 0; c < row.size(); ++c)
          PutCsvValue(block, where + ", field '" + columns[c]->name + "'", *columns[c], row[c]);
        out.insert(out.end(), block.begin(), block.end());
      }
    } else {
      for (std::size_t r = 0; r < records.size(); ++r) {
        std::fill(block.begin(), block.end(), 0);
        const std::string where = "record " + std::to_string(r + 1);
        if (!records[r].is_object()) Refuse(where, "takes an object of fields");
        for (const auto& [name, value] : records[r].items())
          PutJsonValue(block, where + ", field '" + name + "'", FieldNamed(layout->recordFields, where, name, *layout),
                       value);
        out.insert(out.end(), block.begin(), block.end());
      }
    }
  } else if (spec.contains("records") || csv) {
    Refuse("the job", "records need a header");
  }
  if (spec.contains("truncated")) {
    // Bytes after the records, as ShowJob gives them, are appended raw; a job of only "program"
    // and "truncated" gives just those bytes.
    const Bytes tail = FromHex("truncated", spec.at("truncated"));
    out.insert(out.end(), tail.begin(), tail.end());
  }
  return out;
}

}  // namespace qy::jobtool
