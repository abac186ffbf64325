// Typed handles on the spreadsheet application's automation objects. Each
// handle owns one reference: attaching another object releases the old one, a
// copy adds a reference, destruction releases it. Every member calls its DISPID
// with the argument kinds the application expects; texts are UTF-8 here and
// travel as the server's text type.
#pragma once

#include <stdexcept>
#include <string>

#include "automation/dispatch.h"

namespace qy {

// A call the server rejected: which member, and the server's reason.
class AutomationError : public std::runtime_error {
 public:
  AutomationError(std::string member, std::string reason)
      : std::runtime_error(member + ": " + reason), member_(std::move(member)), reason_(std::move(reason)) {}
  const std::string& member() const { return member_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string member_;
  std::string reason_;
};

class DispatchDriver {
 public:
  DispatchDriver() = default;
  explicit DispatchDriver(automation::DispatchRef object) : object_(std::move(object)) {}

  // Takes over the reference in `object`, releasing the one held before.
  void AttachDispatch(automation::DispatchRef object) { object_ = std::move(object); }
  void ReleaseDispatch() { object_.Reset(); }
  const automation::DispatchRef& dispatch() const { return object_; }
  explicit operator bool() const { return static_cast<bool>(object_); }

 protected:
  // Calls one member; throws AutomationError when there is no object or the
  // server refuses the call.
  automation::Variant Invoke(const char* member, automation::DispId id, automation::InvokeKind kind,
                             std::initializer_list<automation::Variant> args = {}) const;
  automation::Variant Get(const char* member, automation::DispId id) const {
    return Invoke(member, id, automation::InvokeKind::PropertyGet);
  }
  automation::DispatchRef GetObject(const char* member, automation::DispId id) const;

 private:
  automation::DispatchRef object_;
};

class Range : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
  // The one-cell range at (row, column) counted from this range's top-left cell.
  automation::Variant GetItem(std::int32_t row, std::int32_t column) const;
  void SetItem(std::int32_t row, std::int32_t column, const std::string& text) const;
  Range GetRows() const;
  std::string GetText() const;
  void BorderAround(std::int16_t lineStyle, std::int16_t weight, std::int16_t colorIndex, std::uint32_t color) const;
  double GetLeft() const;
  double GetTop() const;
  double GetWidth() const;
  double GetHeight() const;
  // First row and column of the range, counted from A1 of its sheet.
  std::int32_t GetRow() const;
  std::int32_t GetColumn() const;
};

class Shapes : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
  void AddPicture(const std::string& fileName, std::int32_t linkToFile, std::int32_t saveWithDocument, float left,
                  float top, float width, float height) const;
};

class _Worksheet : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
  Range GetUsedRange() const;
  Range GetRange(const std::string& cell1, const std::string& cell2) const;
  // The next sheet; an empty handle after the last one.
  _Worksheet GetNext() const;
  Shapes GetShapes() const;
};

class Worksheets : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
};

class _Workbook : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
  Worksheets GetWorksheets() const;
  _Worksheet GetActiveSheet() const;
  // Closes without saving changes; `fileName` is the name the workbook is closed under.
  void Close(const std::string& fileName) const;
  void Save() const;
};

class Workbooks : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
  // Opens for editing (ReadOnly 0); the other arguments are omitted.
  _Workbook Open(const std::string& fileName) const;
  void Close() const;
};

class _Application : public DispatchDriver {
 public:
  using DispatchDriver::DispatchDriver;
  void SetVisible(bool visible) const;
  Workbooks GetWorkbooks() const;
  void Quit() const;
};

}  // namespace qy
