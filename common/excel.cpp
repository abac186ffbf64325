#include "common/excel.h"

#include <array>
#include <string_view>
#include <vector>

#include "automation/excel_dispids.h"

namespace qy {

using automation::DispatchRef;
using automation::InvokeKind;
using automation::Variant;

Variant DispatchDriver::Invoke(const char* member, automation::DispId id, InvokeKind kind,
                               std::initializer_list<Variant> args) const {
  if (!object_) throw AutomationError(member, "there is no object to call");
  Variant result;
  automation::Outcome outcome = object_->Invoke(id, kind, {args.begin(), args.size()}, result);
  if (outcome.failed()) {
    if (outcome.reason.empty()) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(outcome.code));
      outcome.reason = std::string("the call failed with code ") + code;
    }
    // A server that names its interface first ("Workbooks: cannot open ...")
    // would have it named twice after the member ("Workbooks.Open: ...").
    std::string_view name(member);
    if (!name.empty() && name.front() == '_') name.remove_prefix(1);  // _Workbook is the Workbook interface
    const std::string prefix = std::string(name.substr(0, name.find('.'))) + ": ";
    if (outcome.reason.compare(0, prefix.size(), prefix) == 0) outcome.reason.erase(0, prefix.size());
    throw AutomationError(member, outcome.reason);
  }
  return result;
}

DispatchRef DispatchDriver::GetObject(const char* member, automation::DispId id) const {
  Variant v = Get(member, id);
  if (v.type() != automation::VarType::Object) return {};
  return v.TakeObject();
}

// Range

Variant Range::GetItem(std::int32_t row, std::int32_t column) const {
  return Invoke("Range.Item", dispid::kItem, InvokeKind::PropertyGet, {Variant::I4(row), Variant::I4(column)});
}

void Range::SetItem(std::int32_t row, std::int32_t column, const std::string& text) const {
  Invoke("Range.Item", dispid::kItem, InvokeKind::PropertyPut,
         {Variant::I4(row), Variant::I4(column), Variant::Text(text)});
}

Range Range::GetRows() const { return Range(GetObject("Range.Rows", dispid::kRows)); }

std::string Range::GetText() const {
  Variant v = Get("Range.Text", dispid::kText);
  return v.type() == automation::VarType::Text ? v.AsText() : std::string();
}

void Range::BorderAround(std::int16_t lineStyle, std::int16_t weight, std::int16_t colorIndex,
                         std::uint32_t color) const {
  Invoke("Range.BorderAround", dispid::kBorderAround, InvokeKind::Method,
         {Variant::I2(lineStyle), Variant::I2(weight), Variant::I2(colorIndex), Variant::UI4(color)});
}

namespace {
double AsDouble(const Variant& v) {
  double d = 0.0;
  v.ToDouble(d);
  return d;
}
std::int32_t AsInt(const Variant& v) {
  std::int64_t i = 0;
  double d = 0.0;
  if (v.ToInt(i)) return static_cast<std::int32_t>(i);
  if (v.ToDouble(d)) return static_cast<std::int32_t>(d);
  return 0;
}
}  // namespace

double Range::GetLeft() const { return AsDouble(Get("Range.Left", dispid::kLeft)); }
double Range::GetTop() const { return AsDouble(Get("Range.Top", dispid::kTop)); }
double Range::GetWidth() const { return AsDouble(Get("Range.Width", dispid::kWidth)); }
double Range::GetHeight() const { return AsDouble(Get("Range.Height", dispid::kHeight)); }
std::int32_t Range::GetRow() const { return AsInt(Get("Range.Row", dispid::kRow)); }
std::int32_t Range::GetColumn() const { return AsInt(Get("Range.Column", dispid::kColumn)); }

// Shapes

void Shapes::AddPicture(const std::string& fileName, std::int32_t linkToFile, std::int32_t saveWithDocument, float left,
                        float top, float width, float height) const {
  Invoke("Shapes.AddPicture", dispid::kAddPicture, InvokeKind::Method,
         {Variant::Text(fileName), Variant::I4(linkToFile), Variant::I4(saveWithDocument), Variant::R4(left),
          Variant::R4(top), Variant::R4(width), Variant::R4(height)});
}

// _Worksheet

Range _Worksheet::GetUsedRange() const { return Range(GetObject("_Worksheet.UsedRange", dispid::kUsedRange)); }

Range _Worksheet::GetRange(const std::string& cell1, const std::string& cell2) const {
  Variant v = Invoke("_Worksheet.Range", dispid::kRange, InvokeKind::PropertyGet,
                     {Variant::Text(cell1), Variant::Text(cell2)});
  return Range(v.type() == automation::VarType::Object ? v.TakeObject() : DispatchRef());
}

_Worksheet _Worksheet::GetNext() const { return _Worksheet(GetObject("_Worksheet.Next", dispid::kNext)); }

Shapes _Worksheet::GetShapes() const { return Shapes(GetObject("_Worksheet.Shapes", dispid::kShapes)); }

// _Workbook

Worksheets _Workbook::GetWorksheets() const {
  return Worksheets(GetObject("_Workbook.Worksheets", dispid::kWorksheets));
}

_Worksheet _Workbook::GetActiveSheet() const {
  return _Worksheet(GetObject("_Workbook.ActiveSheet", dispid::kActiveSheet));
}

void _Workbook::Close(const std::string& fileName) const {
  Invoke("_Workbook.Close", dispid::kClose, InvokeKind::Method,
         {Variant::Omitted(), Variant::Text(fileName), Variant::Omitted()});
}

void _Workbook::Save() const { Invoke("_Workbook.Save", dispid::kSave, InvokeKind::Method); }

// Workbooks

_Workbook Workbooks::Open(const std::string& fileName) const {
  // Filename, ReadOnly as a 2-byte 0 (open for editing), then the 13 optional
  // arguments the application offers, all omitted.
  const Variant o = Variant::Omitted();
  Variant v = Invoke("Workbooks.Open", dispid::kOpen, InvokeKind::Method,
                     {Variant::Text(fileName), Variant::I2(0), o, o, o, o, o, o, o, o, o, o, o, o, o});
  return _Workbook(v.type() == automation::VarType::Object ? v.TakeObject() : DispatchRef());
}

void Workbooks::Close() const { Invoke("Workbooks.Close", dispid::kClose, InvokeKind::Method); }

// _Application

void _Application::SetVisible(bool visible) const {
  Invoke("_Application.Visible", dispid::kVisible, InvokeKind::PropertyPut, {Variant::Bool(visible)});
}

Workbooks _Application::GetWorkbooks() const {
  return Workbooks(GetObject("_Application.Workbooks", dispid::kWorkbooks));
}

void _Application::Quit() const { Invoke("_Application.Quit", dispid::kQuit, InvokeKind::Method); }

}  // namespace qy
