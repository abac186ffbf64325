#include "workbook/engine.h"

#include <set>

#include "platform/file_access.h"
#include "platform/paths.h"
#include "workbook/objects/automation_objects.h"
#include "workbook/objects/engine_state.h"

namespace qy::workbook {

void ApplicationState::CloseAll() {
  for (const auto& workbook : workbooks) workbook->document.reset();
  workbooks.clear();
}

void ApplicationState::HandOverOpenWorkbooks() {
  // The application "stays open" with these workbooks: they are written where
  // the user can take them over. Nothing may escape (the destructor calls it).
  if (handedOver) return;
  handedOver = true;
  try {
    std::set<std::string> used;
    for (const auto& workbook : workbooks) {
      if (workbook->closed()) continue;
      if (!workbook->document->NeedsHandOver()) {
        if (options.onSavedOpen) options.onSavedOpen(workbook->document->path());
        continue;
      }
      if (options.handOverDir.empty()) continue;
      WorkbookDocument& document = *workbook->document;
      // Two open workbooks must not end up in one file.
      const std::string base = platform::JoinPath(options.handOverDir, options.handOverStem + "_filled");
      const std::string extension = ExtensionOf(document.format());
      // A default name never replaces an input, such as a template that is
      // itself an earlier filled workbook lying beside the job file.
      const auto taken = [&](const std::string& candidate) {
        if (used.count(candidate)) return true;
        if (!options.handOverPath.empty()) return false;  // the run checked --output itself
        if (platform::WouldReplace(candidate, document.path())) return true;
        for (const std::string& input : options.inputs)
          if (!input.empty() && platform::WouldReplace(candidate, input)) return true;
        return false;
      };
      std::string path = options.handOverPath.empty() ? base + extension : options.handOverPath;
      for (int n = 2; taken(path); ++n) path = base + "_" + std::to_string(n) + extension;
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

ApplicationState::~ApplicationState() {
  // A safety net: the run names the hand-over as a step of its own, but an
  // application whose objects go without that step still leaves its open
  // workbooks where the user finds them. Does nothing when the run did it.
  HandOverOpenWorkbooks();
}

Engine Engine::Start(EngineOptions options) {
  auto state = std::make_shared<ApplicationState>(std::move(options));
  Engine engine;
  engine.state_ = state;
  engine.application = MakeApplicationObject(std::move(state));
  return engine;
}

void Engine::HandOverOpenWorkbooks() const {
  if (const std::shared_ptr<ApplicationState> state = state_.lock()) state->HandOverOpenWorkbooks();
}

std::string FilledWorkbookExtension(const std::string& templatePath) {
  WorkbookFormat format;
  return WorkbookDocument::FormatOf(templatePath, format).ok() ? ExtensionOf(format) : "";
}

automation::DispatchRef CreateApplication(EngineOptions options) {
  return Engine::Start(std::move(options)).application;
}

}  // namespace qy::workbook
