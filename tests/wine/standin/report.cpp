#include "report.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "model.h"
#include "objects.h"
#include "text.h"

namespace standin {

Report& Report::Get() {
  static Report report;
  return report;
}

Report::Report() {
  wchar_t mode[16];
  const DWORD length = GetEnvironmentVariableW(L"QY_STANDIN_CALLS", mode, 16);
  countOnly_ = length > 0 && length < 16 && std::wstring(mode) == L"count";
}

std::size_t Report::AddCall(CallRecord call) {
  if (countOnly_) {
    ++counts_[call.member + "\t" + call.kind];
    return static_cast<std::size_t>(-1);
  }
  entries_.push_back({std::move(call), {}});
  return entries_.size() - 1;
}

void Report::AddEvent(std::string event) { entries_.push_back({{}, std::move(event)}); }

void Report::ObjectCreated(Object* object) {
  ++created_;
  live_.push_back(object);
}

void Report::ObjectDestroyed(Object* object) {
  ++destroyed_;
  live_.erase(std::remove(live_.begin(), live_.end(), object), live_.end());
}

namespace {

std::string Hex(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string EdgesText(const Edges& e) {
  return std::to_string(e[0]) + "/" + std::to_string(e[1]) + "/" + std::to_string(e[2]) + "/" + std::to_string(e[3]);
}

}  // namespace

void Report::Write() const {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"QY_STANDIN_REPORT", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;

  std::string out;
  for (const Entry& entry : entries_) {
    if (!entry.event.empty()) {
      out += "event\t" + entry.event + "\n";
      continue;
    }
    const CallRecord& c = entry.call;
    out += "call\t" + c.member + "\t" + Hex(c.dispid) + "\t" + c.kind + "\t" + c.named + "\t" + Hex(c.result);
    for (const std::string& a : c.args) out += "\t" + a;
    out += "\n";
  }
  for (const auto& [member, count] : counts_) out += "count\t" + member + "\t" + std::to_string(count) + "\n";
  out += "objects\tcreated=" + std::to_string(created_) + "\tdestroyed=" + std::to_string(destroyed_) + "\n";
  for (const Object* o : live_) out += "live\t" + o->KindName() + "\t" + std::to_string(o->References()) + "\n";

  const Model& m = TheModel();
  out += "state\tvisible=" + std::string(!m.visible ? "unset" : *m.visible ? "1" : "0") +
         "\topened=" + Escape(Utf8(m.openedFile)) + "\tsaves=" + std::to_string(m.saves) +
         "\tworkbook_closed=" + std::to_string(m.workbookClosed) + "\tclosed_as=" + Escape(Utf8(m.closedAs)) +
         "\tworkbooks_closed=" + std::to_string(m.workbooksClosed) + "\tquit=" + std::to_string(m.quit) + "\n";
  for (std::size_t i = 0; i < m.sheets.size(); ++i) {
    const Sheet& s = m.sheets[i];
    const std::string name = Escape(Utf8(s.name));
    out += "sheet\t" + std::to_string(i) + "\t" + name + "\n";
    for (const auto& [at, cell] : s.cells) {
      if (countOnly_) break;
      out += "cell\t" + name + "\t" + CellRef(at.first, at.second) + "\t" +
             (cell.text ? Escape(Utf8(*cell.text)) : std::string("\\N")) + "\t" + EdgesText(cell.edges) + "\n";
    }
    for (const Picture& p : s.pictures) {
      out += "picture\t" + name + "\t" + Escape(Utf8(p.file)) + "\t" + std::to_string(p.linkToFile) + "\t" +
             std::to_string(p.saveWithDocument) + "\t" + Number(p.left) + "\t" + Number(p.top) + "\t" +
             Number(p.width) + "\t" + Number(p.height) + "\n";
    }
  }
  out += "end\n";

  // Plain system calls: this may run while the DLL is being unloaded.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace standin
