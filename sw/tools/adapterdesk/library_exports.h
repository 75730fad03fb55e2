// The desktop tool's binding of adapterlib.dll: the library is loaded by its
// bare file name and every call looks its export up again by name with
// GetProcAddress; a missing library or export skips the call. Two ways to
// bind, one table of exports: the main window loads the library once at
// start-up and keeps the handle (the scans, the Information and Diagnostics
// fills); the Diagnostics and Flash Update pages load it again for each call.
// Nothing is ever unloaded. Also the message boxes of failed calls.
#pragma once

#include <windows.h>

#include "library_calls.h"

// LoadLibraryW("adapterlib.dll"): the platform's normal library search.
HMODULE LoadAdapterLibrary();

// The exports through the handle `*phLibrary` (which may be null: every
// call is then skipped). The table points at the handle, which must outlive it.
desk::LibraryExports KeptLibraryExports(const HMODULE* phLibrary);

// The exports with the library loaded by name again for every call.
const desk::LibraryExports& FreshLibraryExports();

// The failure messages of library calls, owned by `hOwner` (null: no owner):
// "Error in Loading adapterlib.dll", then "error" and the description, or
// the description alone.
desk::FailureMessages LibraryFailureBoxes(HWND hOwner);
