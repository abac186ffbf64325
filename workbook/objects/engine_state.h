// State shared by the automation objects of one application. Every object
// holds the application state, so it lives until the last object is released,
// whatever order the caller releases them in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "workbook/engine.h"
#include "workbook/parts/workbook_document.h"

namespace qy::workbook {

// A workbook as the application sees it; `document` is empty once closed.
struct OpenWorkbook {
  std::unique_ptr<WorkbookDocument> document;
  bool closed() const { return !document; }
};

struct ApplicationState {
  explicit ApplicationState(EngineOptions engineOptions) : options(std::move(engineOptions)) {}
  ApplicationState(const ApplicationState&) = delete;
  ApplicationState& operator=(const ApplicationState&) = delete;
  // Hands over the workbooks still open if the run did not (see EngineOptions).
  ~ApplicationState();

  void CloseAll();
  // Writes the open workbooks that need it where the user takes them over;
  // done once per application.
  void HandOverOpenWorkbooks();

  EngineOptions options;
  std::vector<std::shared_ptr<OpenWorkbook>> workbooks;
  bool visible = false;
  bool quit = false;
  bool handedOver = false;
};

}  // namespace qy::workbook
