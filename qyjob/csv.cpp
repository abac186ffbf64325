/*
 * Turns a CSV file's bytes into checked UTF-8 text and that text into a header row and records.
 * CsvTextAsUtf8 checks or converts the bytes; ParseCsv walks the text byte by byte, counting line
 * feeds so each record and each error keeps the line it began on.
 */
#include "qyjob/csv.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/utf8.h"

namespace qy::jobtool {

namespace {

std::string LineAt(std::string_view text, std::size_t offset) {
  return "line " +
         std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1);
}

}  // namespace

std::string CsvTextAsUtf8(std::string_view bytes, CsvEncoding encoding) {
  if (encoding == CsvEncoding::Utf8) {
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t length = platform::ValidUtf8Length(bytes, i);
      if (length == 0)
        throw CsvError(LineAt(bytes, i) +
                       ": the CSV is not UTF-8; a CSV saved in GBK (code page 936) is read with --encoding gbk");
      i += length;
    }
    return std::string(bytes);
  }
  // Code page 936 has no U+FFFD: where the conversion puts one, the bytes were no character.
  const std::string text = platform::AnsiToUtf8(bytes);
  const std::size_t bad = text.find("\xEF\xBF\xBD");
  if (bad != std::string::npos) throw CsvError(LineAt(text, bad) + ": bytes that are no GBK (code page 936) text");
  return text;
}

CsvRecords ParseCsv(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CsvRecords out;
  std::vector<std::string> row;
  std::string value;
  std::size_t line = 1, rowLine = 1;
  bool rowHasContent = false;
  std::size_t i = 0;
  // Closes the value and the row; the first row with content becomes the names, each later one a
  // record with the line it began on.
  auto endRow = [&] {
    row.push_back(std::move(value));
    value.clear();
    // A line with nothing on it is no record.
    if (rowHasContent || row.size() > 1) {
      if (out.names.empty() && out.rows.empty() && !row.empty()) {
        out.names = std::move(row);
      } else {
        out.rows.push_back(std::move(row));
        out.lines.push_back(rowLine);
      }
    }
    row.clear();
    rowHasContent = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted value only at the start of a value; anywhere else it is refused
    // below.
    if (c == '"' && value.empty()) {
      // A quoted value runs to the quote that is not doubled.
      const std::size_t startLine = line;
      ++i;
      for (;;) {
        if (i >= text.size()) throw CsvError("line " + std::to_string(startLine) + ": a quoted value does not end");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        value += text[i++];
      }
      rowHasContent = true;
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
        throw CsvError("line " + std::to_string(line) + ": text after a closing quote");
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(value));
      value.clear();
      rowHasContent = true;
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      endRow();
      i += 2;
      // rowLine is where the next record starts; a quoted value spanning lines moves `line` but
      // not rowLine.
      rowLine = ++line;
    } else if (c == '\n') {
      endRow();
      ++i;
      rowLine = ++line;
    } else {
      if (c == '"') throw CsvError("line " + std::to_string(line) + ": a quote inside a value that is not quoted");
      value += c;
      rowHasContent = true;
      ++i;
    }
  }
  // The last row, when the text does not end in a line break.
  if (rowHasContent || !value.empty()) endRow();
  if (out.names.empty()) throw CsvError("the CSV file has no header row");
  return out;
}

}  // namespace qy::jobtool
