/*
 * Implements the scan's three library calls by forwarding each one to the held binding under its
 * export name. Each returns std::nullopt when the library or the export is missing.
 */
#include "lib_scan_exports.h"

#include "adapterlib.h"

std::optional<int32_t> LibraryScanExports::GetAdapterInfo(int32_t index, uint8_t* adapterInfo) {
    return library_.Call<ADAPTERLIB_FN_GetAdapterInfo>("GetAdapterInfo", index, static_cast<void*>(adapterInfo));
}

std::optional<int32_t> LibraryScanExports::GetBoardInfo(int32_t index, uint8_t* caInfo, uint8_t* caCorvelInfo) {
    return library_.Call<ADAPTERLIB_FN_GetBoardInfo>("GetBoardInfo", index, static_cast<void*>(caInfo),
                                                     static_cast<void*>(caCorvelInfo));
}

std::optional<int32_t> LibraryScanExports::GetPortNumber(int32_t index) {
    return library_.Call<ADAPTERLIB_FN_GetPortNumber>("GetPortNumber", index);
}
