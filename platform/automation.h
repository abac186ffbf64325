// Starting and stopping the automation layer, and on Windows creating the
// server object.
#pragma once

#include <string>

#include "automation/dispatch.h"

namespace qy::platform {

// Negative on failure; 0 or a positive success code otherwise.
automation::HResult CoInitialize();
void CoUninitialize();

#ifdef _WIN32
// Creates the object that the ProgID names; on failure `object` stays empty and
// the outcome says why. (On POSIX the run starts the embedded engine instead.)
automation::Outcome CreateObject(const std::string& progId, automation::DispatchRef& object);

// True when no server is registered as `progId` (its class cannot be looked
// up: CO_E_CLASSSTRING or REGDB_E_CLASSNOTREG); false when one is, or when the
// look-up failed for another reason.
bool NoServerRegisteredAs(const std::string& progId);

// Opens a file with the program Windows associates with it (the shell's
// "open"); "" when it started, otherwise why not.
std::string OpenWithAssociatedProgram(const std::string& path);
#endif

}  // namespace qy::platform
