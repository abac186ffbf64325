// The automation objects of the engine: one class per interface the programs
// call (application, workbook collection, workbook, worksheet collection,
// worksheet, range), each answering its members by DISPID.
#pragma once

#include <cstddef>
#include <memory>

#include "automation/dispatch.h"
#include "workbook/objects/engine_state.h"
#include "workbook/text/cell_ref.h"

namespace qy::workbook {

// Base of the engine's objects: turns anything thrown inside a call into a
// failed outcome, so no exception leaves Invoke.
class EngineObject : public automation::RefCountedDispatch {
 public:
  automation::Outcome Invoke(automation::DispId id, automation::InvokeKind kind, automation::ArgList args,
                             automation::Variant& result) final;

 protected:
  explicit EngineObject(const char* interfaceName) : interfaceName_(interfaceName) {}
  virtual automation::Outcome Call(automation::DispId id, automation::InvokeKind kind, automation::ArgList args,
                                   automation::Variant& result) = 0;
  automation::Outcome NotSupported(automation::DispId id, automation::InvokeKind kind) const;
  automation::Outcome Failure(const std::string& reason) const;
  const char* interfaceName() const { return interfaceName_; }

 private:
  const char* interfaceName_;  // a string literal
};

using AppPtr = std::shared_ptr<ApplicationState>;
using WorkbookPtr = std::shared_ptr<OpenWorkbook>;

automation::DispatchRef MakeApplicationObject(AppPtr app);
automation::DispatchRef MakeWorkbookObject(AppPtr app, WorkbookPtr workbook);
automation::DispatchRef MakeWorksheetObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet);
automation::DispatchRef MakeRangeObject(AppPtr app, WorkbookPtr workbook, std::size_t sheet, const CellArea& area);

// The area of a range object of this engine; false for any other object.
bool RangeAreaOf(const automation::Dispatch* object, const OpenWorkbook* workbook, std::size_t sheet, CellArea& area);

// An integer argument of any integral kind, or a whole floating value.
bool IntegerArgument(const automation::Variant& value, std::int64_t& out);

// True when optional argument `i` was not given: left off the end of the list
// or passed as the omitted-argument marker (Variant::IsOmitted).
bool ArgumentMissing(automation::ArgList args, std::size_t i);
// The same, and also when it was given as an empty variant, which the
// workbook members take as "use the default".
bool ArgumentMissingOrEmpty(automation::ArgList args, std::size_t i);

}  // namespace qy::workbook
