// The scan's three exports, called through the main window's binding.
#ifndef ADAPTERDESK_LIB_SCAN_EXPORTS_H
#define ADAPTERDESK_LIB_SCAN_EXPORTS_H

#include "adapter_scan.h"
#include "lib_binding.h"

// Adapts a LibraryBinding to the scan's export interface.
class LibraryScanExports : public desk::ScanExports {
public:
    explicit LibraryScanExports(const LibraryBinding& library) : library_(library) {}
    std::optional<int32_t> GetAdapterInfo(int32_t index, uint8_t* adapterInfo) override;
    std::optional<int32_t> GetBoardInfo(int32_t index, uint8_t* caInfo, uint8_t* caCorvelInfo) override;
    std::optional<int32_t> GetPortNumber(int32_t index) override;

private:
    // Held by reference, so the binding must outlive this object. Any later change to that
    // binding's module is seen here.
    const LibraryBinding& library_;
};

#endif
