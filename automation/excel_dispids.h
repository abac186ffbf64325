// DISPIDs of the spreadsheet application's automation members that the programs
// call, shared by the typed handles and by every server that answers them.
#pragma once

#include "automation/dispatch.h"

namespace qy::dispid {

using automation::DispId;

// _Application
constexpr DispId kVisible = 0x22E;
constexpr DispId kWorkbooks = 0x23C;
constexpr DispId kQuit = 0x12E;
// Workbooks
constexpr DispId kOpen = 0x783;
constexpr DispId kClose = 0x115;  // Workbooks.Close and _Workbook.Close
// _Workbook
constexpr DispId kWorksheets = 0x1EE;
constexpr DispId kActiveSheet = 0x133;
constexpr DispId kSave = 0x11B;
// _Worksheet
constexpr DispId kUsedRange = 0x19C;
constexpr DispId kRange = 0xC5;
constexpr DispId kNext = 0x1F6;
constexpr DispId kShapes = 0x561;
// Range
constexpr DispId kItem = 0xAA;
constexpr DispId kRows = 0x102;
constexpr DispId kText = 0x8A;
constexpr DispId kBorderAround = 0x42B;
constexpr DispId kLeft = 0x7F;
constexpr DispId kTop = 0x7E;
constexpr DispId kWidth = 0x7A;
constexpr DispId kHeight = 0x7B;
constexpr DispId kRow = 0x101;    // first row of a range, sheet-based
constexpr DispId kColumn = 0xF0;  // first column of a range, sheet-based
// Shapes
constexpr DispId kAddPicture = 0x6BB;

// Workbooks.Open takes Filename, ReadOnly and 13 further optional arguments.
constexpr int kOpenArgCount = 15;

}  // namespace qy::dispid

namespace qy::automation {

// The ProgID under which the spreadsheet application registers its
// application object.
inline constexpr const char* kApplicationProgId = "Excel.Application";

}  // namespace qy::automation
