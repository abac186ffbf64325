// The run every program shares: read the job file's header, check the
// template, start the spreadsheet application, open the template, make sure it
// holds no table yet, read the header again and hand over to the program's
// filling routine; every failure on the way shows its message and ends the run
// with what it holds released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/job_file.h"
#include "common/session.h"
#include "platform/program.h"

namespace qy {

// How the emptiness check probes the template.
enum class EmptinessProbe {
  FirstRowThenBelow,  // refused only when column 1 of firstRow and of the row below both show text
  FirstRowOnly,       // refused when column 1 of firstRow shows text
};

// What a program gives the run frame.
struct ProgramFrame {
  platform::ProgramInfo program;  // name, fixed job-file path, what --help tells
  std::size_t headerSize = 0;
  std::function<std::string_view(const Block& header)> templatePath;  // code page 936 text
  std::function<std::int32_t(const Block& header)> firstRow;
  EmptinessProbe probe = EmptinessProbe::FirstRowThenBelow;
};

// What the filling routine receives: it reads the records from `job`, which is
// open right after the header. All three are the run frame's, borrowed for the
// call of the filling routine only.
struct HandOver {
  JobFile& job;
  const Block& header;
  ExcelSession& session;
  // The command line named the file for the filled workbook (--output): a
  // program that saves over its template leaves the template as it was.
  bool outputElsewhere = false;
  // The picture to paste (native path); empty for a program without one.
  std::string picturePath;
};

// How the filling routine ended; the frame finishes the run accordingly.
enum class FillEnd {
  Completed,         // the table is filled
  NoNextSheet,       // the table needed more worksheets than there are
  RecordUnreadable,  // a record was shorter than its size
};

using FillRoutine = std::function<FillEnd(HandOver&)>;

// Program entry: reads the command line (platform::RunProgram), runs the frame
// and the filling; returns the exit code. Once the job's header names the
// template, an --output that would overwrite the template, the job file or the
// picture, or whose extension is not the filled workbook's, ends the run as a
// usage error before the application starts.
int RunProgramFrame(const ProgramFrame& frame, const FillRoutine& fill, int argc, char** argv);

// The frame's messages, in the form the user sees them.
namespace messages {
inline constexpr const char* kJobFileOpen = "打开 excel 的临时文件错误!";
inline constexpr const char* kHeaderRead = "读头信息错误!";
inline constexpr const char* kRecordRead = "读表体信息错误!";
inline constexpr const char* kComInit = "初始化环境失败!";
inline constexpr const char* kServerStart = "无法启动Excel服务器!";
std::string TemplateMissing(std::string_view utf8Path);
// The template path names something that is no file (a FIFO, a folder...).
std::string TemplateNotAFile(std::string_view utf8Path, std::string_view reason);
std::string TemplateNotEmpty(std::string_view utf8Path);
}  // namespace messages

}  // namespace qy
