// The embedded workbook engine: our stand-in for the spreadsheet application on
// POSIX, and on Windows when none is registered or the user chooses it. It
// answers the automation members the programs call (automation/
// excel_dispids.h) on real .xlsx/.xlsm packages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/dispatch.h"

namespace qy::workbook {

struct EngineOptions {
  // At the hand-over (Engine::HandOverOpenWorkbooks, or when the last object of
  // the application goes while workbooks are still open: the application "stays
  // running" with them), each open workbook that has not been saved since it
  // was opened or last changed is written to
  // <handOverDir>/<handOverStem>_filled<template extension>. Empty dir: dropped.
  std::string handOverDir;
  std::string handOverStem;
  // When set, the (first) workbook is written to this file instead.
  std::string handOverPath;
  // Files a hand-over under the default name must never replace: the run's
  // inputs (job file, picture). The workbook's own file is always kept off
  // too; a default name that would replace one of them takes the next number.
  std::vector<std::string> inputs;
  // Told the path of each workbook written that way.
  std::function<void(const std::string& path)> onHandOver;
  // Told why such a write failed (the reason names the file and the cause).
  std::function<void(const std::string& reason)> onHandOverError;
  // Told the path of each open workbook that needs no write because it was
  // saved since it last changed (a program that saves over its template).
  std::function<void(const std::string& path)> onSavedOpen;
};

struct ApplicationState;

// A started engine as the run holds it: the application object to drive, and
// the hand-over step for the end of the run.
class Engine {
 public:
  static Engine Start(EngineOptions options);

  // The application object; its first reference belongs to the caller.
  automation::DispatchRef application;

  // The run ends with workbooks left open: writes them now (see EngineOptions).
  // Once done, neither a second call nor the application's end writes them
  // again; does nothing once the application is gone.
  void HandOverOpenWorkbooks() const;

 private:
  // Watched, not held: the application lives as long as its objects do.
  std::weak_ptr<ApplicationState> state_;
};

// The extension the engine writes the filled workbook of the template at
// `templatePath` under: the one of the format its package declares (.xlsx,
// .xlsm, .xltx, .xltm), .xlsx for the formats LibreOffice converts; "" when
// the template cannot be read as a workbook (opening it will say why).
std::string FilledWorkbookExtension(const std::string& templatePath);

// A new application object; its first reference belongs to the caller. The
// hand-over happens when its last object goes.
automation::DispatchRef CreateApplication(EngineOptions options);

}  // namespace qy::workbook
