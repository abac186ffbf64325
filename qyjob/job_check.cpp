/*
 * Reads a job file's header through the program's JobLayout and lists, as sentences, what would go
 * wrong when the program runs it. Each check reads named header fields by their offsets and adds a
 * message without stopping, so one call reports every problem it finds; only a file too short for
 * its header ends the checks at once. The checks cover such things as the record count against the
 * file's size, the template path, the column codes, rows and columns against the sheet's limits,
 * the border weight and, for selpost, the picture cells.
 */
#include "qyjob/job_check.h"

#include <cstdio>

#include "automation/sheet_limits.h"
#include "common/cells.h"
#include "common/job_file.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qy/job_format.h"
#include "workbook/text/cell_ref.h"

namespace qy::jobtool {

namespace {

// `name` must be a header field of `layout`; its four bytes are read as a 32-bit integer.
std::int32_t IntOf(const Block& header, const JobLayout& layout, const char* name) {
  return Int32Field(header, FindField(layout.headerFields, name)->offset);
}

std::string TextOf(const Block& header, const JobLayout& layout, const char* name) {
  const JobField* field = FindField(layout.headerFields, name);
  return std::string(TextField(header, field->offset, field->width));
}

// A printable byte shows as itself and in hex, 'A' (0x41); any other only in hex, 0x09.
std::string ByteName(unsigned char byte) {
  char text[32];
  if (byte >= 0x20 && byte < 0x7F) std::snprintf(text, sizeof text, "'%c' (0x%02X)", byte, byte);
  else std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

std::vector<std::string> CheckJob(const JobLayout& layout, const Bytes& file) {
  std::vector<std::string> problems;
  if (file.size() < layout.headerSize) {
    problems.push_back("the file has " + std::to_string(file.size()) + " bytes, less than the " +
                       std::to_string(layout.headerSize) + " of the header: the run stops at reading it");
    return problems;
  }
  const Block header(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(layout.headerSize));

  const std::int32_t count = IntOf(header, layout, "recordCount");
  // Only whole records count: with a header of 100 bytes, records of 50 and a file of 260, room is
  // 3, and a count of 5 needs 350 bytes and stops at record 4.
  const std::size_t room = (file.size() - layout.headerSize) / layout.recordSize;
  if (count < 0) problems.push_back("recordCount is " + std::to_string(count) + ": no record is read");
  if (count > 0 && static_cast<std::size_t>(count) > room)
    problems.push_back("recordCount is " + std::to_string(count) + " but the file holds " + std::to_string(room) +
                       " whole records of " + std::to_string(layout.recordSize) + " bytes (it needs " +
                       std::to_string(layout.headerSize + static_cast<std::size_t>(count) * layout.recordSize) +
                       " bytes, it has " + std::to_string(file.size()) + "): the run stops at record " +
                       std::to_string(room + 1));

  // The path is stored in code page text; NativePath gives the form this system opens, shown in
  // the message when it differs.
  const std::string templatePath = platform::AnsiToUtf8(TextOf(header, layout, "templatePath"));
  const std::string nativeTemplate = platform::NativePath(templatePath);
  if (templatePath.empty()) problems.push_back("templatePath is empty");
  else if (!platform::InputFile::Open(nativeTemplate).IsOpen())
    problems.push_back("the template '" + templatePath + "' does not exist on this system" +
                       (nativeTemplate != templatePath ? " (looked for " + nativeTemplate + ")" : std::string()));

  const std::string layoutText = TextOf(header, layout, "columnLayout");
  for (std::size_t i = 0; i < layoutText.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(layoutText[i]);
    // Each byte is checked alone, so every wrong byte gets its own message with its place counted
    // from 1.
    if (layout.columnCodes.find(static_cast<char>(byte)) != std::string::npos) continue;
    problems.push_back("columnLayout byte " + std::to_string(i + 1) + ", " + ByteName(byte) +
                       ", is no column code of " + layout.program +
                       (layout.program == "monotab" ? ": its cell gets a border and no text" : ": it is skipped"));
  }

  const std::int32_t firstRow = IntOf(header, layout, "firstRow");
  // Column 1 is passed so that only the row is tested.
  if (!automation::IsInsideSheet(firstRow, 1))
    problems.push_back("firstRow " + std::to_string(firstRow) + " is outside the sheet (rows 1 to " +
                       std::to_string(automation::kSheetRows) + "): no record row is written");
  // Skipped for selpost; for the other programs it applies only when pageBreaks is nonzero.
  if (layout.program != "selpost" && IntOf(header, layout, "pageBreaks") != 0) {
    const std::int32_t lastRow = IntOf(header, layout, "lastRow");
    if (lastRow < firstRow)
      problems.push_back("lastRow " + std::to_string(lastRow) + " is above firstRow " + std::to_string(firstRow) +
                         ": with page breaks no page can hold a record, every record takes a worksheet of its own");
  }

  // Every table cell is boxed with this weight; any other value makes the
  // application refuse the box, which stops the run.
  const std::int32_t weight = IntOf(header, layout, "borderWeight");
  bool weightRuns = false;
  // The stored weight goes through BorderWeight16 before it is compared with the four accepted
  // weights.
  for (const std::int32_t valid : {QY_BORDER_HAIR, QY_BORDER_THIN, QY_BORDER_MEDIUM, QY_BORDER_THICK})
    weightRuns = weightRuns || BorderWeight16(weight) == valid;
  if (!weightRuns)
    problems.push_back("borderWeight " + std::to_string(weight) + " is no border weight (" +
                       std::to_string(QY_BORDER_HAIR) + " hair, " + std::to_string(QY_BORDER_THIN) + " thin, " +
                       std::to_string(QY_BORDER_MEDIUM) + " medium, " + std::to_string(QY_BORDER_THICK) +
                       " thick): the run stops at the first cell it boxes");

  for (std::size_t i = 0; i < layout.cells.size(); ++i) {
    const std::vector<JobField>& parts = layout.cells[i].parts;
    // A cell with enabled 0 is not written, so its place does not matter.
    if (Int32Field(header, FindField(parts, "enabled")->offset) == 0) continue;
    const std::int32_t row = Int32Field(header, FindField(parts, "row")->offset);
    const std::int32_t column = Int32Field(header, FindField(parts, "column")->offset);
    if (!automation::IsInsideSheet(row, column))
      problems.push_back("header cell " + std::to_string(i + 1) + " is enabled at row " + std::to_string(row) +
                         ", column " + std::to_string(column) + ", outside the sheet: it is not written");
  }

  if (layout.program == "selpost" && IntOf(header, layout, "pictureEnabled") != 0) {
    // Both picture cells must parse as cell references when pictures are on.
    for (const char* name : {"pictureCell1", "pictureCell2"}) {
      const std::string cell = platform::AnsiToUtf8(TextOf(header, layout, name));
      if (!workbook::ParseCellReference(cell))
        problems.push_back(std::string(name) + " '" + cell +
                           "' is no cell address (such as B2 or $B$2): the picture is not placed");
    }
  }
  return problems;
}

}  // namespace qy::jobtool
