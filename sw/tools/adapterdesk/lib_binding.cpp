/*
 * Loads adapterlib.dll by its bare name into a new binding.
 */
#include "lib_binding.h"

namespace {
constexpr const wchar_t* kLibraryName = L"adapterlib.dll";
}

LibraryBinding LibraryBinding::LoadByName() { return LibraryBinding(LoadLibraryW(kLibraryName)); }
