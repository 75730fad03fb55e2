// adapterlib: the shared library that offers the adapter logic to any
// program. Its exported functions are listed in adapterlib.def.
#include "adapter_selection.h"
