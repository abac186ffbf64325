#include "workbook/engine.h"

#include <set>

#include "workbook/objects/automation_objects.h"
#include "workbook/objects/engine_state.h"

namespace qy::workbook {

void ApplicationState::CloseAll() {
  for (const auto& workbook : workbooks) workbook->document.reset();
  workbooks.clear();
}

ApplicationState::~ApplicationState() {
  // The application "stays open" with these workbooks: they are written where
  // the user can take them over. Nothing may escape a destructor.
  try {
    std::set<std::string> used;
    for (const auto& workbook : workbooks) {
      if (workbook->closed() || !workbook->document->NeedsHandOver() || options.handOverDir.empty()) continue;
      WorkbookDocument& document = *workbook->document;
      // Two open workbooks must not end up in one file.
      const std::string base = options.handOverDir + "/" + options.handOverStem + "_filled";
      const std::string extension = ExtensionOf(document.format());
      std::string path = options.handOverPath.empty() ? base + extension : options.handOverPath;
      for (int n = 2; used.count(path); ++n) path = base + "_" + std::to_string(n) + extension;
      used.insert(path);
      Status written = document.SaveCopy(path);
      if (written.ok()) {
        if (options.onHandOver) options.onHandOver(path);
      } else if (options.onHandOverError) {
        options.onHandOverError(written.reason());
      }
    }
  } catch (...) {
    if (options.onHandOverError) {
      try {
        options.onHandOverError("the open workbooks could not be written: out of memory");
      } catch (...) {
      }
    }
  }
}

automation::DispatchRef CreateApplication(EngineOptions options) {
  return MakeApplicationObject(std::make_shared<ApplicationState>(std::move(options)));
}

}  // namespace qy::workbook
