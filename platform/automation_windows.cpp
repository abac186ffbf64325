#include "platform/automation.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/com_adapter.h"
#include "platform/utf16_windows.h"

namespace qy::platform {

namespace {

std::string FailureText(const char* step, HRESULT code) {
  char text[24];
  std::snprintf(text, sizeof text, " (0x%08X)", static_cast<unsigned>(code));
  return std::string(step) + text;
}

}  // namespace

automation::HResult CoInitialize() { return ::CoInitialize(nullptr); }

void CoUninitialize() { ::CoUninitialize(); }

automation::Outcome CreateObject(const std::string& progId, automation::DispatchRef& object) {
  object.Reset();
  CLSID classId;
  HRESULT hr = CLSIDFromProgID(Utf8ToWide(progId).c_str(), &classId);
  if (FAILED(hr))
    return automation::Outcome::Fail(FailureText(("no server is registered as " + progId).c_str(), hr), hr);
  ComRef<IDispatch> server;
  hr = CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(server.Receive()));
  if (FAILED(hr))
    return automation::Outcome::Fail(FailureText(("the server " + progId + " did not start").c_str(), hr), hr);
  object = AdoptComDispatch(std::move(server));
  return automation::Outcome::Ok();
}

bool NoServerRegisteredAs(const std::string& progId) {
  CLSID classId;
  const HRESULT hr = CLSIDFromProgID(Utf8ToWide(progId).c_str(), &classId);
  return hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG;
}

std::string OpenWithAssociatedProgram(const std::string& path) {
  const HINSTANCE started = ShellExecuteW(nullptr, L"open", Utf8ToWide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success; the others are error codes.
  const auto code = reinterpret_cast<INT_PTR>(started);
  if (code > 32) return "";
  if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE) return "no program is associated with the file";
  return FailureText("the shell could not open it", static_cast<HRESULT>(code));
}

}  // namespace qy::platform
