#include "common/run_frame.h"

#include "common/application_server.h"
#include "common/cells.h"
#include "platform/ascii.h"
#include "platform/automation.h"
#include "platform/codepage.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "workbook/engine.h"

namespace qy {

namespace messages {
std::string TemplateMissing(std::string_view utf8Path) { return "模板文件“" + std::string(utf8Path) + "”, 不存在!"; }
std::string TemplateNotAFile(std::string_view utf8Path, std::string_view reason) {
  return "模板文件“" + std::string(utf8Path) + "”, 不能打开: " + std::string(reason);
}
std::string TemplateNotEmpty(std::string_view utf8Path) {
  return "模板文件“" + std::string(utf8Path) + "”, 不是一个空的表格, 请清除表格内的内容!";
}
}  // namespace messages

namespace {

using platform::MessageStyle;
using platform::ShowMessage;

// Why the run must not write its workbook to `request.outputPath`; "" when it may.
std::string OutputRefusal(const platform::RunRequest& request, const std::string& templateUtf8Path) {
  const std::string& output = request.outputPath;
  const struct {
    std::string what, shown, native;
  } inputs[] = {
      {"the template", templateUtf8Path, platform::NativePath(templateUtf8Path)},
      {"the job file", request.jobFilePath, platform::NativePath(request.jobFilePath)},
      {"the picture", request.picturePath, platform::NativePath(request.picturePath)},
  };
  for (const auto& input : inputs) {
    if (!input.native.empty() && platform::WouldReplace(output, input.native))
      return "--output '" + output + "' would overwrite " + input.what + " '" + input.shown + "'";
  }
  // A template that cannot be read is refused when it is opened.
  const std::string wanted = workbook::FilledWorkbookExtension(platform::NativePath(templateUtf8Path));
  if (!wanted.empty() && !platform::EqualIgnoringAsciiCase(platform::ExtensionOf(output), wanted)) {
    return "--output '" + output + "' must end in " + wanted + ": the filled workbook of the template '" +
           templateUtf8Path + "' is written in that format";
  }
  return {};
}

// A call of the closing steps may fail as well; the run is ending anyway.
template <typename Call>
void Attempt(Call&& call) {
  try {
    call();
  } catch (const AutomationError&) {
  }
}

class Run {
 public:
  Run(const ProgramFrame& frame, const FillRoutine& fill, const platform::RunRequest& request)
      : frame_(frame), fill_(fill), request_(request) {}

  // "" or the usage error that ended the run before anything was written.
  const std::string& usageError() const { return usageError_; }

  void Execute() {
    if (!HeaderPass()) return;
    if (automation::Failed(platform::CoInitialize())) {
      ShowMessage(messages::kComInit);
      return;
    }
    automation::DispatchRef server;
    if (server_.Start(frame_.program, request_, server).failed() || !server) {
      ShowMessage(messages::kServerStart);
      platform::CoUninitialize();
      return;
    }
    session_.application.AttachDispatch(std::move(server));
    try {
      if (!OpenTemplate()) return;
    } catch (const AutomationError& error) {
      // The template could not be opened or looked at: nothing was filled.
      ShowMessage(error.what());
      CloseAndQuit();
      return;
    }
    FillPass();
  }

 private:
  bool HeaderPass() {
    JobFile job = JobFile::Open(request_.jobFilePath);
    if (!job.IsOpen()) {
      ShowMessage(messages::kJobFileOpen);
      return false;
    }
    if (!job.ReadBlock(frame_.headerSize, header_)) {
      ShowMessage(messages::kHeaderRead, MessageStyle::OkCancel);
      return false;
    }
    job.Close();
    templatePath_ = platform::AnsiToUtf8(frame_.templatePath(header_));
    if (!request_.outputPath.empty()) {
      usageError_ = OutputRefusal(request_, templatePath_);
      if (!usageError_.empty()) return false;
    }
    const platform::InputFile probe = platform::InputFile::Open(platform::NativePath(templatePath_));
    if (!probe.IsOpen()) {
      ShowMessage(probe.refusal().empty() ? messages::TemplateMissing(templatePath_)
                                          : messages::TemplateNotAFile(templatePath_, probe.refusal()));
      return false;
    }
    if (frame_.program.savesOverTemplate && request_.outputPath.empty()) {
      const std::string refusal = platform::SaveOverTemplateRefusal(platform::NativePath(templatePath_));
      if (!refusal.empty()) {
        ShowMessage(refusal);
        return false;
      }
    }
    return true;
  }

  // Opens the template and runs the emptiness check; false when the run ended.
  bool OpenTemplate() {
    ExcelSession& s = session_;
    s.application.SetVisible(true);
    s.workbooks = s.application.GetWorkbooks();
    s.workbook = s.workbooks.Open(platform::NativePath(templatePath_));
    s.worksheets = s.workbook.GetWorksheets();
    s.EnterSheet(s.workbook.GetActiveSheet());

    const SheetRow firstRow = frame_.firstRow(header_);
    bool empty = ReadCellText(s, firstRow, 1).empty();
    if (!empty && frame_.probe == EmptinessProbe::FirstRowThenBelow) empty = ReadCellText(s, firstRow + 1, 1).empty();
    if (empty) return true;

    ShowMessage(messages::TemplateNotEmpty(templatePath_));
    Attempt([&] { s.workbook.Close(platform::NativePath(templatePath_)); });
    CloseAndQuit();
    return false;
  }

  void FillPass() {
    JobFile job = JobFile::Open(request_.jobFilePath);
    if (!job.IsOpen()) {
      ShowMessage(messages::kJobFileOpen);
      CloseAndQuit();
      return;
    }
    if (!job.ReadBlock(frame_.headerSize, header_)) {
      ShowMessage(messages::kHeaderRead, MessageStyle::OkCancel);
      job.Close();
      CloseAndQuit();
      return;
    }
    HandOver handOver{job, header_, session_, !request_.outputPath.empty(), platform::NativePath(request_.picturePath)};
    FillEnd end;
    try {
      end = fill_(handOver);
    } catch (const AutomationError& error) {
      // What was filled stays in the open workbook, as after an unreadable record.
      ShowMessage(error.what());
      end = FillEnd::RecordUnreadable;
    }
    job.Close();
    // The run ends here with the filled workbook left open in the application.
    server_.HandOverOpenWorkbooks();
    session_.ReleaseAll();
    // After a missing sheet the application is left as it is, automation included.
    if (end != FillEnd::NoNextSheet) platform::CoUninitialize();
  }

  // The closing steps of a failure before the hand-over.
  void CloseAndQuit() {
    Attempt([&] { session_.workbooks.Close(); });
    Attempt([&] { session_.application.Quit(); });
    session_.ReleaseAll();
    platform::CoUninitialize();
  }

  // Borrowed from RunProgramFrame for the run's length.
  const ProgramFrame& frame_;
  const FillRoutine& fill_;
  const platform::RunRequest& request_;
  ApplicationServer server_;
  Block header_;
  std::string templatePath_;  // UTF-8, as the job file holds it
  std::string usageError_;
  ExcelSession session_;
};

}  // namespace

int RunProgramFrame(const ProgramFrame& frame, const FillRoutine& fill, int argc, char** argv) {
  return platform::RunProgram(frame.program, argc, argv, [&](const platform::RunRequest& request) {
    Run run(frame, fill, request);
    run.Execute();
    return run.usageError();
  });
}

}  // namespace qy
