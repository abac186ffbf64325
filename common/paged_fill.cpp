#include "common/paged_fill.h"

#include <cstdio>
#include <string>

#include "common/cells.h"
#include "platform/messages.h"

namespace qy {

namespace {

class PagedFill {
 public:
  PagedFill(HandOver& handOver, const PagedFillOptions& options)
      : job_(handOver.job),
        header_(handOver.header),
        session_(handOver.session),
        codes_(*options.codes),
        options_(options),
        layout_(header_.ColumnLayout()),
        weight_(header_.BorderWeight()),
        row_(header_.FirstRow()) {}

  FillEnd Run() {
    const std::int32_t count = header_.RecordCount();
    for (std::int32_t i = 0; i < count; ++i) {
      if (header_.PageBreaks() && row_ > header_.LastRow()) {
        if (!AdvancePage()) {
          platform::ShowMessage(messages::kNotEnoughSheets);
          return FillEnd::NoNextSheet;
        }
      }
      if (i == 0 || newPage_) {
        WritePageHeader();
        newPage_ = false;
      }
      if (!job_.ReadBlock(codes_.recordSize, record_)) {
        platform::ShowMessage(messages::kRecordRead, platform::MessageStyle::OkCancel);
        return FillEnd::RecordUnreadable;
      }
      countSum_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(countSum_) +
                                            static_cast<std::uint32_t>(CountValue(Field(codes_.countField))));
      amountSum_ += AmountValue(Field(codes_.amountField));
      WriteRecordRow();
      if (header_.PageBreaks()) ClosePageIfEnded(i == count - 1);
      ++row_;
    }
    job_.Close();
    WriteTotalRow();
    return FillEnd::Completed;
  }

 private:
  std::string_view Field(FieldPlace place) const { return TextField(record_, place.offset, place.width); }

  bool AdvancePage() {
    countSum_ = 0;
    amountSum_ = 0.0;
    row_ = header_.FirstRow();
    newPage_ = true;
    _Worksheet next = session_.sheet.GetNext();
    if (!next) return false;
    session_.EnterSheet(std::move(next));
    return true;
  }

  void WritePageHeader() {
    for (int c = 0; c < PagedJobHeader::kHeaderCellCount; ++c) {
      const HeaderCell cell = header_.Cell(c);
      if (cell.enabled) WriteCell(session_, cell.row, cell.column, cell.text);
    }
  }

  void WriteRecordRow() {
    std::int32_t column = 1;
    for (unsigned char byte : layout_) {
      const ColumnCode& code = codes_[byte];
      if (code.kind == ColumnCode::Kind::NotACode) {
        if (options_.borderNonCodes) BorderCell(session_, row_, column, weight_);
        continue;
      }
      if (byte == 'e' && countColumn_ == 0) countColumn_ = column;
      if (byte == 'n' && amountColumn_ == 0) amountColumn_ = column;
      if (code.kind == ColumnCode::Kind::Field) WriteCell(session_, row_, column, FieldText(record_, code));
      BorderCell(session_, row_, column, weight_);
      ++column;
    }
  }

  void ClosePageIfEnded(bool lastRecord) {
    if (row_ >= header_.LastRow()) pageFilled_ = true;
    const bool pageEnds = row_ >= header_.LastRow() || lastRecord;
    const bool subtotalsDue = pageEnds && (pageFilled_ || !options_.subtotalsOnceAPageIsFilled);
    if (!subtotalsDue) return;
    char text[400];  // "%0.3f" of the largest double fits
    const bool countRow = header_.CountSubtotals() && countColumn_ != 0;
    if (countRow) {
      std::snprintf(text, sizeof text, "%d", countSum_);
      WriteClosingCells(row_ + 1, countColumn_, kSubtotalLabel, text, true);
    }
    const bool amountRow = header_.AmountSubtotals() && amountColumn_ != 0;
    if (amountRow) {
      std::snprintf(text, sizeof text, "%0.3f", amountSum_);
      WriteClosingCells(row_ + 1, amountColumn_, kSubtotalLabel, text, !LabelWouldHideCount(countRow));
    }
    if (countRow || amountRow) ++row_;
  }

  void WriteTotalRow() {
    const bool countRow = countColumn_ != 0;
    if (countRow) WriteClosingCells(row_, countColumn_, kTotalLabel, header_.CountTotalText(), true);
    if (amountColumn_ != 0)
      WriteClosingCells(row_, amountColumn_, kTotalLabel, header_.AmountTotalText(), !LabelWouldHideCount(countRow));
  }

  // The amount's label goes left of the amount value; when that cell holds the
  // count value of the same closing row, the label is left out.
  bool LabelWouldHideCount(bool countWritten) const { return countWritten && amountColumn_ - 1 == countColumn_; }

  void WriteClosingCells(SheetRow row, std::int32_t column, std::string_view label, std::string_view ansiValue,
                         bool withLabel) {
    WriteLabelledValue(session_, row, column, label, ansiValue, weight_, withLabel);
  }

  // Borrowed from the run frame's HandOver and the program's options, for the
  // length of one fill.
  JobFile& job_;
  PagedJobHeader header_;
  ExcelSession& session_;
  const CodeTable& codes_;
  const PagedFillOptions& options_;
  const std::string_view layout_;
  const std::int32_t weight_;

  Block record_;
  SheetRow row_;
  std::int32_t countSum_ = 0;
  double amountSum_ = 0.0;
  std::int32_t countColumn_ = 0;
  std::int32_t amountColumn_ = 0;
  bool newPage_ = false;
  bool pageFilled_ = false;
};

}  // namespace

FillEnd FillPagedTable(HandOver& handOver, const PagedFillOptions& options) {
  return PagedFill(handOver, options).Run();
}

ProgramFrame PagedTableFrame(platform::ProgramInfo program) {
  ProgramFrame frame;
  frame.program = std::move(program);
  frame.headerSize = PagedJobHeader::kSize;
  frame.templatePath = [](const Block& h) { return PagedJobHeader(h).TemplatePath(); };
  frame.firstRow = [](const Block& h) { return PagedJobHeader(h).FirstRow(); };
  frame.probe = EmptinessProbe::FirstRowThenBelow;
  return frame;
}

int RunPagedTableProgram(platform::ProgramInfo program, const PagedFillOptions& options, int argc, char** argv) {
  return RunProgramFrame(
      PagedTableFrame(std::move(program)), [&](HandOver& handOver) { return FillPagedTable(handOver, options); }, argc,
      argv);
}

}  // namespace qy
