// Workbooks in formats the engine does not read itself (.xls, .ods, .fods,
// .et, .ett, .xlsb), converted by LibreOffice when it is installed: headless,
// with a profile of its own in a private temporary folder, bounded in time.
// The profile keeps the office from following what a file names: it reaches
// no network and reads files only inside that folder, and runs no macros. The
// engine fills the converted .xlsx; a save over such a template converts back
// where the format can be written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/process.h"
#include "workbook/status.h"

namespace qy::workbook {

// The formats that go through the office, by file extension.
enum class OfficeFormat { None, Xls, Ods, FlatOds, Et, Ett, Xlsb };

OfficeFormat OfficeFormatOf(const std::string& path);
// "a legacy Excel workbook (.xls)" and the like.
const char* DescribeOfficeFormat(OfficeFormat format);
// False for formats the office reads but the engine cannot hand back (.xlsb).
bool CanWriteBack(OfficeFormat format);
// The rows and columns a sheet of `format` holds, where they are fewer than a
// workbook package's (the legacy Excel format and its WPS names: 65,536 rows,
// 256 columns); false when the format holds as many. The office's export
// drops without a word what lies beyond.
bool SmallerSheets(OfficeFormat format, std::int64_t& rows, std::int64_t& columns);

// The private temporary folder of one workbook's conversions ("qy-office-*"),
// removed with its contents when it goes.
class ConversionFolder {
 public:
  Status Create();
  const std::string& path() const { return folder_.path(); }

 private:
  platform::PrivateFolder folder_;
};

// Converts `source` into `folder` as an .xlsx workbook, given back in
// `converted`. The reason of a failure says what failed: no office installed
// (naming the package to install), the time limit, or the office's own words.
Status ConvertToWorkbook(const std::string& source, OfficeFormat format, const ConversionFolder& folder,
                         std::string& converted);

// Converts the .xlsx `workbook` to `format` and puts the result in place of
// `target` through a temporary file in the target's folder, so the old file
// stays whole until the new one is complete.
Status ConvertBackOver(const std::string& workbook, OfficeFormat format, const ConversionFolder& folder,
                       const std::string& target);

}  // namespace qy::workbook
