// Worksheet, Range and Shapes objects.
#include <cmath>

#include "automation/excel_dispids.h"
#include "workbook/media/sheet_pictures.h"
#include "workbook/objects/automation_objects.h"

namespace qy::workbook {

using automation::ArgList;
using automation::DispatchRef;
using automation::DispId;
using automation::InvokeKind;
using automation::Outcome;
using automation::Variant;
using automation::VarType;

namespace {

// Line style and weight codes as callers pass them; the BorderAround error message lists the
// weights.
constexpr std::int64_t kLineContinuous = 1;
constexpr std::int64_t kWeightHair = 1;
constexpr std::int64_t kWeightThin = 2;
constexpr std::int64_t kWeightMedium = -4138;
constexpr std::int64_t kWeightThick = 4;

// A worksheet by its index in the document; every object it creates shares its application and
// workbook pointers.
class WorksheetObject : public EngineObject {
 public:
  WorksheetObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet)
      : EngineObject("Worksheet"), app_(std::move(app)), workbook_(std::move(workbook)), sheet_(sheet) {}

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

 private:
  Outcome Range(ArgList args, Variant& result);
  bool AreaOf(const Variant& value, CellArea& area) const;

  AppPtr app_;
  WorkbookPtr workbook_;
  std::size_t sheet_;
};

// A fixed rectangle of cells; the accessors let RangeAreaOf compare it with a worksheet and read
// its area.
class RangeObject : public EngineObject {
 public:
  RangeObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet, const CellArea& area)
      : EngineObject("Range"), app_(std::move(app)), workbook_(std::move(workbook)), sheet_(sheet), area_(area) {}

  const OpenWorkbook* workbook() const { return workbook_.get(); }
  std::size_t sheet() const { return sheet_; }
  const CellArea& area() const { return area_; }

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

 private:
  Outcome ItemCell(ArgList args, std::size_t count, std::int64_t& row, std::int64_t& column) const;
  Outcome PutItem(ArgList args);
  Outcome Text(Variant& result);
  Outcome BorderAround(ArgList args);
  Outcome Measure(DispId id, Variant& result);

  AppPtr app_;
  WorkbookPtr workbook_;
  std::size_t sheet_;
  CellArea area_;
};

// The pictures of one worksheet.
class ShapesObject : public EngineObject {
 public:
  // Holds only the sheet index; each Shapes get on a worksheet creates a new one.
  ShapesObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet)
      : EngineObject("Shapes"), app_(std::move(app)), workbook_(std::move(workbook)), sheet_(sheet) {}

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

 private:
  Outcome AddPicture(ArgList args);

  AppPtr app_;
  WorkbookPtr workbook_;
  std::size_t sheet_;
};

Outcome WorksheetObject::Call(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  if (workbook_->closed()) return Failure("the workbook has been closed");
  WorkbookDocument& document = *workbook_->document;
  // UsedArea comes from the document; a failure there is returned as this object's failure.
  if (id == dispid::kUsedRange && kind == InvokeKind::PropertyGet) {
    CellArea used;
    Status status = document.UsedArea(sheet_, used);
    if (!status.ok()) return Failure(status.reason());
    result = Variant::Object(MakeRangeObject(app_, workbook_, sheet_, used));
    return Outcome::Ok();
  }
  if (id == dispid::kRange && kind == InvokeKind::PropertyGet) return Range(args, result);
  if (id == dispid::kShapes && kind == InvokeKind::PropertyGet) {
    result = Variant::Object(automation::MakeDispatch<ShapesObject>(app_, workbook_, sheet_));
    return Outcome::Ok();
  }
  // After the last worksheet, Next returns an empty variant with success rather than an error.
  if (id == dispid::kNext && kind == InvokeKind::PropertyGet) {
    std::size_t next = 0;
    if (document.NextWorksheet(sheet_, next)) result = Variant::Object(MakeWorksheetObject(app_, workbook_, next));
    else result = Variant();  // no object after the last sheet
    return Outcome::Ok();
  }
  return NotSupported(id, kind);
}

// Text must parse as an area reference. An object counts only when it is a range of this same
// workbook and sheet. Any other kind is refused.
bool WorksheetObject::AreaOf(const Variant& value, CellArea& area) const {
  if (value.type() == VarType::Text) {
    auto parsed = ParseAreaReference(value.AsText());
    if (!parsed) return false;
    area = *parsed;
    return true;
  }
  if (value.type() == VarType::Object) return RangeAreaOf(value.AsObject().get(), workbook_.get(), sheet_, area);
  return false;
}

Outcome WorksheetObject::Range(ArgList args, Variant& result) {
  if (args.size < 1 || args.size > 2)
    return Outcome{automation::kBadParamCount, "Worksheet: Range takes Cell1 and Cell2"};
  auto describe = [](const Variant& value) {
    return value.type() == VarType::Text ? "'" + value.AsText() + "'" : std::string("the argument given");
  };
  CellArea area;
  if (!AreaOf(args[0], area)) return Failure(describe(args[0]) + " is not a cell reference of this sheet");
  // Range("$C$7", "$C$7"), one cell named twice, is the call made for every
  // bordered cell: the second name is not parsed again.
  const bool sameText = args.size == 2 && args[0].type() == VarType::Text && args[1].type() == VarType::Text &&
                        args[0].AsText() == args[1].AsText();
  if (!ArgumentMissing(args, 1) && !sameText) {
    CellArea second;
    if (!AreaOf(args[1], second)) return Failure(describe(args[1]) + " is not a cell reference of this sheet");
    // Two areas become their bounding box: "B2" and "D5" give rows 2 to 5 and columns B to D, and
    // the order of the two does not matter.
    area = CellArea{std::min(area.firstRow, second.firstRow), std::min(area.firstColumn, second.firstColumn),
                    std::max(area.lastRow, second.lastRow), std::max(area.lastColumn, second.lastColumn)};
  }
  result = Variant::Object(MakeRangeObject(app_, workbook_, sheet_, area));
  return Outcome::Ok();
}

Outcome RangeObject::Call(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  if (workbook_->closed()) return Failure("the workbook has been closed");
  if (id == dispid::kItem && kind == InvokeKind::PropertyGet) {
    std::int64_t row = 0, column = 0;
    Outcome cell = ItemCell(args, args.size, row, column);
    if (cell.failed()) return cell;
    // The message gives the indices relative to the range. For a range starting at row 5, a target
    // row of 3 shows as -1.
    if (!IsInsideSheet(row, column))
      return Failure("Item(" + std::to_string(row - area_.firstRow + 1) + ", " +
                     std::to_string(column - area_.firstColumn + 1) + ") lies outside the sheet");
    result = Variant::Object(MakeRangeObject(app_, workbook_, sheet_, CellArea{row, column, row, column}));
    return Outcome::Ok();
  }
  if (id == dispid::kItem && kind == InvokeKind::PropertyPut) return PutItem(args);
  if (id == dispid::kText && kind == InvokeKind::PropertyGet) return Text(result);
  if (id == dispid::kBorderAround && kind == InvokeKind::Method) return BorderAround(args);
  if ((id == dispid::kLeft || id == dispid::kTop || id == dispid::kWidth || id == dispid::kHeight) &&
      kind == InvokeKind::PropertyGet)
    return Measure(id, result);
  // Rows returns a new range over the same area, not a collection of rows.
  if (id == dispid::kRows && kind == InvokeKind::PropertyGet) {
    result = Variant::Object(MakeRangeObject(app_, workbook_, sheet_, area_));
    return Outcome::Ok();
  }
  if (id == dispid::kRow && kind == InvokeKind::PropertyGet) {
    // Row and Column report only the top-left cell, narrowed to 32 bits.
    result = Variant::I4(static_cast<std::int32_t>(area_.firstRow));
    return Outcome::Ok();
  }
  if (id == dispid::kColumn && kind == InvokeKind::PropertyGet) {
    result = Variant::I4(static_cast<std::int32_t>(area_.firstColumn));
    return Outcome::Ok();
  }
  return NotSupported(id, kind);
}

// Item counts from the range's top-left cell: (1, 1) is that cell, 0 and
// negative offsets reach above and left of it. A single index runs across
// the range's columns, then down.
Outcome RangeObject::ItemCell(ArgList args, std::size_t count, std::int64_t& row, std::int64_t& column) const {
  std::int64_t rowIndex = 0, columnIndex = 1;
  if (count == 2) {
    if (!IntegerArgument(args[0], rowIndex) || !IntegerArgument(args[1], columnIndex))
      return Failure("Item takes whole numbers for RowIndex and ColumnIndex");
  } else if (count == 1) {
    std::int64_t index = 0;
    if (!IntegerArgument(args[0], index)) return Failure("Item takes a whole number");
    const std::int64_t width = area_.Columns();
    const std::int64_t zeroBased = index - 1;
    // Negative offsets use ceiling division so the row rounds down. For width 3: index 4 gives row
    // 2, column 1; index 0 gives row 0, column 3, the last column of the row above.
    rowIndex = (zeroBased >= 0 ? zeroBased / width : -((-zeroBased + width - 1) / width)) + 1;
    columnIndex = zeroBased - (rowIndex - 1) * width + 1;
  } else {
    // Zero arguments, or more than two indices, are refused with the parameter-count code.
    return Outcome{automation::kBadParamCount, "Range: Item takes RowIndex and ColumnIndex"};
  }
  row = area_.firstRow + rowIndex - 1;
  column = area_.firstColumn + columnIndex - 1;
  return Outcome::Ok();
}

Outcome RangeObject::PutItem(ArgList args) {
  if (args.size < 2) return Outcome{automation::kBadParamCount, "Range: Item put takes the cell and a value"};
  std::int64_t row = 0, column = 0;
  // The value is the last argument, so one fewer argument is treated as indices.
  Outcome cell = ItemCell(args, args.size - 1, row, column);
  if (cell.failed()) return cell;
  const Variant& value = args[args.size - 1];
  WorkbookDocument& document = *workbook_->document;
  Status status;
  double number = 0;
  switch (value.type()) {
    case VarType::Text: status = document.WriteText(sheet_, row, column, value.AsText()); break;
    case VarType::Bool: status = document.WriteBool(sheet_, row, column, value.AsBool()); break;
    case VarType::Empty: status = document.ClearValue(sheet_, row, column); break;
    // These numeric kinds are all stored as doubles; any kind not listed, such as an object, is
    // refused.
    case VarType::I2:
    case VarType::I4:
    case VarType::UI4:
    case VarType::R4:
    case VarType::R8:
      value.ToDouble(number);
      status = document.WriteNumber(sheet_, row, column, number);
      break;
    default: return Failure("a cell cannot hold a value of this kind");
  }
  return status.ok() ? Outcome::Ok() : Failure(status.reason());
}

// The first cell's text is read first. For a single cell that text is the result.
Outcome RangeObject::Text(Variant& result) {
  WorkbookDocument& document = *workbook_->document;
  std::string text;
  Status status = document.CellText(sheet_, area_.firstRow, area_.firstColumn, text);
  if (!status.ok()) return Failure(status.reason());
  // A range of several cells shows a text only when all of them show it.
  if (area_.Rows() > 1 || area_.Columns() > 1) {
    std::string other;
    // The loop visits the first cell again, costing rows × columns CellText calls. The first
    // mismatch returns an empty variant, as a range of "a" and "b" does.
    for (std::int64_t row = area_.firstRow; row <= area_.lastRow; ++row) {
      for (std::int64_t column = area_.firstColumn; column <= area_.lastColumn; ++column) {
        status = document.CellText(sheet_, row, column, other);
        if (!status.ok()) return Failure(status.reason());
        if (other != text) {
          result = Variant();
          return Outcome::Ok();
        }
      }
    }
  }
  result = Variant::Text(std::move(text));
  return Outcome::Ok();
}

Outcome RangeObject::BorderAround(ArgList args) {
  // BorderAround(LineStyle, Weight, ColorIndex, Color): the line is always black.
  std::int64_t lineStyle = kLineContinuous;
  // Only a continuous line is accepted. ColorIndex and Color are never read, so the border is
  // always black.
  if (!ArgumentMissing(args, 0) && !IntegerArgument(args[0], lineStyle))
    return Failure("the border line style must be a whole number");
  if (lineStyle != kLineContinuous)
    return Failure("BorderAround line style " + std::to_string(lineStyle) +
                   " is not supported (only 1, a continuous line)");
  std::int64_t weight = kWeightThin;
  if (!ArgumentMissing(args, 1) && !IntegerArgument(args[1], weight))
    return Failure("the border weight must be a whole number");
  // The weight travels as a 16-bit value: its low 16 bits, read as signed.
  const auto weight16 = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint64_t>(weight) & 0xFFFF));
  BorderLine line;
  switch (weight16) {
    case kWeightHair: line = BorderLine::Hair; break;
    case kWeightThin: line = BorderLine::Thin; break;
    case kWeightMedium: line = BorderLine::Medium; break;
    case kWeightThick: line = BorderLine::Thick; break;
    default:
      return Failure("border weight " + std::to_string(weight) +
                     " is not valid (1 hair, 2 thin, -4138 medium, 4 thick)");
  }
  // DrawBox receives the whole area and the chosen line.
  Status status = workbook_->document->DrawBox(sheet_, area_, line);
  return status.ok() ? Outcome::Ok() : Failure(status.reason());
}

// Left, Top, Width or Height of the range in points.
Outcome RangeObject::Measure(DispId id, Variant& result) {
  PointRect rect;
  // Each of the four properties recomputes the whole rectangle through AreaRectInPoints.
  Status status = AreaRectInPoints(*workbook_->document, sheet_, area_, rect);
  if (!status.ok()) return Failure(status.reason());
  result = Variant::R8(id == dispid::kLeft    ? rect.left
                       : id == dispid::kTop   ? rect.top
                       : id == dispid::kWidth ? rect.width
                                              : rect.height);
  return Outcome::Ok();
}

Outcome ShapesObject::Call(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  if (workbook_->closed()) return Failure("the workbook has been closed");
  if (id == dispid::kAddPicture && kind == InvokeKind::Method) {
    // Set before the call, so the result is empty on failure as well as on success.
    result = Variant();  // the new shape is not handed out
    return AddPicture(args);
  }
  return NotSupported(id, kind);
}

// AddPicture(Filename, LinkToFile, SaveWithDocument, Left, Top, Width, Height).
Outcome ShapesObject::AddPicture(ArgList args) {
  // All seven arguments are required; optional ones cannot be left off.
  if (args.size != 7)
    return Outcome{automation::kBadParamCount,
                   "Shapes: AddPicture takes Filename, LinkToFile, SaveWithDocument, Left, Top, Width and Height"};
  if (args[0].type() != VarType::Text || args[0].AsText().empty())
    return Failure("AddPicture needs the picture file name as text");
  const std::string& file = args[0].AsText();
  std::int64_t link = 0, save = 0;
  // Both flags go through IntegerArgument. Only LinkToFile 0 with a non-zero SaveWithDocument,
  // that is embedding, is accepted.
  if (!IntegerArgument(args[1], link) || !IntegerArgument(args[2], save))
    return Failure("AddPicture takes true or false for LinkToFile and SaveWithDocument");
  if (link != 0)
    return Failure("cannot add the picture " + file +
                   ": linking to a picture file is not supported, only embedding it (LinkToFile 0)");
  if (save == 0)
    return Failure("cannot add the picture " + file +
                   ": a picture that is not linked must be saved with the workbook (SaveWithDocument 1)");
  double place[4];
  // Left, Top, Width and Height fill place[0..3] in that order and must be finite numbers;
  // AddPictureToSheet validates the rectangle further.
  for (std::size_t i = 0; i < 4; ++i)
    if (!args[3 + i].ToDouble(place[i]) || !std::isfinite(place[i]))
      return Failure("AddPicture takes numbers for Left, Top, Width and Height");
  Status status = AddPictureToSheet(*workbook_->document, sheet_, file,
                                    PointRect{place[0], place[1], place[2], place[3]});
  return status.ok() ? Outcome::Ok() : Failure(status.reason());
}

}  // namespace

DispatchRef MakeWorksheetObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet) {
  return automation::MakeDispatch<WorksheetObject>(std::move(app), std::move(workbook), sheet);
}

DispatchRef MakeRangeObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet, const CellArea& area) {
  return automation::MakeDispatch<RangeObject>(std::move(app), std::move(workbook), sheet, area);
}

// The workbook is matched by the OpenWorkbook pointer and the sheet by index. A non-range object,
// or a range from another workbook or sheet, gives false and leaves area unchanged.
bool RangeAreaOf(const automation::Dispatch* object, const OpenWorkbook* workbook, std::size_t sheet, CellArea& area) {
  const auto* range = dynamic_cast<const RangeObject*>(object);
  if (!range || range->workbook() != workbook || range->sheet() != sheet) return false;
  area = range->area();
  return true;
}

}  // namespace qy::workbook
