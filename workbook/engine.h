// The embedded workbook engine: our stand-in for the spreadsheet application on
// POSIX. It answers the automation members the programs call (platform/
// excel_dispids.h) on real .xlsx/.xlsm packages.
#pragma once

#include <functional>
#include <string>

#include "automation/dispatch.h"

namespace qy::workbook {

struct EngineOptions {
  // When the last object of the application goes while workbooks are still open
  // (the application "stays running" with them), each open workbook that has not
  // been saved since it was opened or last changed is written to
  // <handOverDir>/<handOverStem>_filled<template extension>. Empty dir: dropped.
  std::string handOverDir;
  std::string handOverStem;
  // When set, the (first) workbook is written to this file instead.
  std::string handOverPath;
  // Told the path of each workbook written that way.
  std::function<void(const std::string& path)> onHandOver;
  // Told why such a write failed (the reason names the file and the cause).
  std::function<void(const std::string& reason)> onHandOverError;
};

// A new application object; its first reference belongs to the caller.
automation::DispatchRef CreateApplication(EngineOptions options);

}  // namespace qy::workbook
