#include "selpost/selpost_fill.h"

#include "common/cells.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "selpost/column_codes.h"
#include "selpost/number_text.h"
#include "selpost/picture.h"
#include "selpost/selpost_job.h"

namespace qy::selpost {

namespace {

class SelpostFill {
 public:
  explicit SelpostFill(HandOver& handOver)
      : job_(handOver.job),
        session_(handOver.session),
        saveOverTemplate_(!handOver.outputElsewhere),
        picturePath_(handOver.picturePath) {
    header_.Assign(handOver.header);
    layout_ = header_.columnLayout();
    weight_ = header_.borderWeight();
    row_ = header_.firstRow();
    totalColumn_ = TotalColumn(layout_);
  }

  FillEnd Run() {
    for (const HeaderCell& cell : header_.headerCells())
      if (cell.enabled) WriteCell(session_, cell.row, cell.column, cell.text);

    const std::int32_t count = header_.recordsToRead();
    for (std::int32_t i = 0; i < count; ++i) {
      ++state_.recordNumber;
      if (!record_.Read(job_)) {
        platform::ShowMessage(messages::kRecordRead, platform::MessageStyle::OkCancel);
        return FillEnd::RecordUnreadable;
      }
      if (record_.groupKey() != state_.previousGroupKey && TotalDue()) {
        WriteTotalRow();
        ++row_;
        state_.runningTotal = 0.0;
      }
      for (const PlacedCell& placed : RecordColumns(layout_, record_, header_, state_)) {
        if (placed.cell.kind == ColumnKind::WithText) WriteCell(session_, row_, placed.column, placed.cell.text);
        BorderCell(session_, row_, placed.column, weight_);
      }
      ++row_;
      if (i == count - 1 && TotalDue()) WriteTotalRow();
    }
    job_.Close();

    if (header_.pictureEnabled())
      PlacePicture(session_.sheet, picturePath_, header_.pictureCell1(), header_.pictureCell2());
    // With an output file named the workbook stays unsaved and is written
    // there at the end of the run, like every workbook left open.
    if (saveOverTemplate_) {
      session_.workbook.Save();
      platform::TellWorkbookSaved(platform::NativePath(platform::AnsiToUtf8(header_.templatePath())));
    }
    return FillEnd::Completed;
  }

 private:
  bool TotalDue() const { return state_.runningTotal != 0.0 && totalColumn_ != 0; }

  void WriteTotalRow() {
    WriteLabelledValue(session_, row_, totalColumn_, kTotalLabel, NumberText(state_.runningTotal, 3), weight_);
  }

  JobFile& job_;
  ExcelSession& session_;
  const bool saveOverTemplate_;
  const std::string picturePath_;  // native
  JobHeader header_;
  JobRecord record_;
  RunState state_;
  std::string layout_;
  std::int32_t weight_ = 0;
  SheetRow row_ = 0;
  std::int32_t totalColumn_ = 0;
};

}  // namespace

FillEnd FillSelpostTable(HandOver& handOver) { return SelpostFill(handOver).Run(); }

ProgramFrame SelpostFrame() {
  ProgramFrame frame;
  frame.program.name = "selpost";
  frame.program.jobFilePath = kJobFilePath;
  frame.program.summary = "fills a one-sheet table with group totals and a picture into its template";
  frame.program.savesOverTemplate = true;
  frame.program.otherInputs = {{kPicturePath, "picture (pasted when the job asks for one; or --picture FILE):"}};
  frame.program.picturePath = kPicturePath;
  frame.headerSize = kHeaderSize;
  frame.templatePath = TemplatePathIn;
  frame.firstRow = FirstRowIn;
  frame.probe = EmptinessProbe::FirstRowOnly;
  return frame;
}

}  // namespace qy::selpost
