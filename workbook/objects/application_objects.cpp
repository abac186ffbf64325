// Application, Workbooks, Workbook and Worksheets objects.
#include <stdlib.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "automation/excel_dispids.h"
#include "platform/file_access.h"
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

// The member kind as text for NotSupported's message; "call" covers any value outside the three
// cases.
const char* KindName(InvokeKind kind) {
  switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "property get";
    case InvokeKind::PropertyPut: return "property put";
  }
  return "call";
}

// A flag argument: a boolean, or an integer where non-zero is true.
bool FlagArgument(const Variant& value, bool& out) {
  std::int64_t number = 0;
  if (!IntegerArgument(value, number)) return false;
  out = number != 0;
  return true;
}

// Root object; it hands its AppPtr to every collection it creates, which shares one
// ApplicationState among them.
class ApplicationObject : public EngineObject {
 public:
  explicit ApplicationObject(AppPtr app) : EngineObject("Application"), app_(std::move(app)) {}

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

 private:
  AppPtr app_;
};

class WorkbooksObject : public EngineObject {
 public:
  explicit WorkbooksObject(AppPtr app) : EngineObject("Workbooks"), app_(std::move(app)) {}

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

 private:
  Outcome Open(ArgList args, Variant& result);
  AppPtr app_;
};

class WorkbookObject : public EngineObject {
 public:
  WorkbookObject(AppPtr app, WorkbookPtr workbook)
      : EngineObject("Workbook"), app_(std::move(app)), workbook_(std::move(workbook)) {}

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

 private:
  Outcome Close(ArgList args);
  AppPtr app_;
  WorkbookPtr workbook_;
};

// The programs hold this collection but call nothing on it.
class WorksheetsObject : public EngineObject {
 public:
  WorksheetsObject(AppPtr app, WorkbookPtr workbook)
      : EngineObject("Worksheets"), app_(std::move(app)), workbook_(std::move(workbook)) {}

 protected:
  Outcome Call(DispId id, InvokeKind kind, ArgList, Variant&) override { return NotSupported(id, kind); }

 private:
  AppPtr app_;
  WorkbookPtr workbook_;
};

// The put value is the last argument. Visible is only recorded. After Quit, Workbooks is refused,
// while Visible still answers.
Outcome ApplicationObject::Call(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  if (id == dispid::kVisible && kind == InvokeKind::PropertyPut) {
    bool visible = false;
    if (args.size < 1 || !FlagArgument(args[args.size - 1], visible)) return Failure("Visible takes true or false");
    app_->visible = visible;  // there is no window to show
    return Outcome::Ok();
  }
  if (id == dispid::kVisible && kind == InvokeKind::PropertyGet) {
    result = Variant::Bool(app_->visible);
    return Outcome::Ok();
  }
  if (id == dispid::kWorkbooks && kind == InvokeKind::PropertyGet) {
    if (app_->quit) return Failure("the application has quit");
    result = Variant::Object(automation::MakeDispatch<WorkbooksObject>(app_));
    return Outcome::Ok();
  }
  if (id == dispid::kQuit && kind == InvokeKind::Method) {
    // Each workbook is closed before the quit flag is raised, and any WorkbooksObject already
    // handed out then refuses all calls.
    app_->CloseAll();
    app_->quit = true;
    return Outcome::Ok();
  }
  return NotSupported(id, kind);
}

Outcome WorkbooksObject::Call(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  // Checked before any member, so an object obtained before Quit is refused too.
  if (app_->quit) return Failure("the application has quit");
  if (id == dispid::kOpen && kind == InvokeKind::Method) return Open(args, result);
  if (id == dispid::kClose && kind == InvokeKind::Method) {
    app_->CloseAll();
    return Outcome::Ok();
  }
  return NotSupported(id, kind);
}

// Only FileName and ReadOnly are read; any further arguments up to the count limit are accepted
// and ignored. A failed open leaves app_->workbooks unchanged.
Outcome WorkbooksObject::Open(ArgList args, Variant& result) {
  if (args.size < 1 || args.size > static_cast<std::size_t>(dispid::kOpenArgCount))
    return Outcome{automation::kBadParamCount, "Workbooks.Open takes 1 to 15 arguments"};
  if (args[0].type() != VarType::Text || args[0].AsText().empty())
    return Failure("Workbooks.Open needs the file name as text");
  bool readOnly = false;
  if (!ArgumentMissingOrEmpty(args, 1) && !FlagArgument(args[1], readOnly))
    return Failure("ReadOnly takes true or false");
  const std::string& path = args[0].AsText();

  // A workbook that is open already is handed out again, not opened twice.
  const std::string canonical = platform::CanonicalPath(path);
  // Closed entries stay in the vector but are skipped. A reused workbook keeps the ReadOnly it was
  // first opened with.
  for (const WorkbookPtr& open : app_->workbooks) {
    if (!open->closed() && platform::CanonicalPath(open->document->path()) == canonical) {
      result = Variant::Object(MakeWorkbookObject(app_, open));
      return Outcome::Ok();
    }
  }
  auto workbook = std::make_shared<OpenWorkbook>();
  Status opened = WorkbookDocument::Open(path, readOnly, workbook->document);
  if (!opened.ok()) return Failure(opened.reason());
  app_->workbooks.push_back(workbook);
  result = Variant::Object(MakeWorkbookObject(app_, workbook));
  return Outcome::Ok();
}

// A closed workbook refuses every member, including ones reached through objects handed out
// earlier that share the same OpenWorkbook.
Outcome WorkbookObject::Call(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  if (workbook_->closed()) return Failure("the workbook has been closed");
  WorkbookDocument& document = *workbook_->document;
  if (id == dispid::kWorksheets && kind == InvokeKind::PropertyGet) {
    result = Variant::Object(automation::MakeDispatch<WorksheetsObject>(app_, workbook_));
    return Outcome::Ok();
  }
  if (id == dispid::kActiveSheet && kind == InvokeKind::PropertyGet) {
    const std::size_t active = document.ActiveSheet();
    // Fails when the document reports that the active sheet is not a worksheet; the error names
    // that sheet.
    if (!document.IsWorksheet(active))
      return Failure("the active sheet '" + document.SheetName(active) + "' is not a worksheet");
    result = Variant::Object(MakeWorksheetObject(app_, workbook_, active));
    return Outcome::Ok();
  }
  if (id == dispid::kClose && kind == InvokeKind::Method) return Close(args);
  if (id == dispid::kSave && kind == InvokeKind::Method) {
    Status saved = document.Save();
    return saved.ok() ? Outcome::Ok() : Failure(saved.reason());
  }
  return NotSupported(id, kind);
}

// Any non-empty text in the Filename argument saves a copy there instead of saving in place. If
// saving fails, the workbook stays open.
Outcome WorkbookObject::Close(ArgList args) {
  // Close(SaveChanges, Filename, RouteWorkbook): saved only when asked to.
  bool save = false;
  if (!ArgumentMissingOrEmpty(args, 0) && !FlagArgument(args[0], save))
    return Failure("SaveChanges takes true or false");
  if (save) {
    WorkbookDocument& document = *workbook_->document;
    Status saved = !ArgumentMissingOrEmpty(args, 1) && args[1].type() == VarType::Text && !args[1].AsText().empty()
                       ? document.SaveCopy(args[1].AsText())
                       : document.Save();
    if (!saved.ok()) return Failure(saved.reason());
  }
  // Emptying the shared document closes it for every object holding this OpenWorkbook; the entry
  // itself stays in app_->workbooks.
  workbook_->document.reset();
  return Outcome::Ok();
}

}  // namespace

// bad_alloc is caught first because it also derives from std::exception and would otherwise get
// the generic message.
Outcome EngineObject::Invoke(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  try {
    return Call(id, kind, args, result);
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

// The id is printed in hex (255 shows as 0xFF), and text longer than the buffer is truncated by
// snprintf. It returns kMemberNotFound rather than a plain failure.
Outcome EngineObject::NotSupported(DispId id, InvokeKind kind) const {
  char text[128];
  std::snprintf(text, sizeof text, "%s: member 0x%X (%s) is not supported", interfaceName_, static_cast<unsigned>(id),
                KindName(kind));
  return Outcome{automation::kMemberNotFound, text};
}

// Every failure is prefixed with the interface name, e.g. "Workbook: the workbook has been
// closed".
Outcome EngineObject::Failure(const std::string& reason) const {
  return Outcome::Fail(std::string(interfaceName_) + ": " + reason);
}

bool ArgumentMissing(ArgList args, std::size_t i) { return i >= args.size || args[i].IsOmitted(); }

bool ArgumentMissingOrEmpty(ArgList args, std::size_t i) { return ArgumentMissing(args, i) || args[i].IsEmpty(); }

// Doubles are taken only if finite, whole and within 9e15 in size, below 2^53, so each one
// converts exactly: 3.0 gives 3, while 3.5 and 1e16 are refused.
bool IntegerArgument(const Variant& value, std::int64_t& out) {
  if (value.ToInt(out)) return true;
  double number = 0;
  if (!value.ToDouble(number) || !std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.0e15)
    return false;
  out = static_cast<std::int64_t>(number);
  return true;
}

DispatchRef MakeApplicationObject(AppPtr app) { return automation::MakeDispatch<ApplicationObject>(std::move(app)); }

DispatchRef MakeWorkbookObject(AppPtr app, WorkbookPtr workbook) {
  return automation::MakeDispatch<WorkbookObject>(std::move(app), std::move(workbook));
}

}  // namespace qy::workbook
