// The two scans that find adapters through the library's exports: the
// presence check (does any index answer with a name?) and the start-up
// adapter scan that builds the adapter table and the found list.
// Window-free: the exports come through ScanExports.
#ifndef ADAPTERDESK_ADAPTER_SCAN_H
#define ADAPTERDESK_ADAPTER_SCAN_H

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "found_list.h"

namespace desk {

// The three exports the scans call. std::nullopt: the library or the
// export is missing and the call was skipped.
class ScanExports {
public:
    virtual ~ScanExports() = default;
    virtual std::optional<int32_t> GetAdapterInfo(int32_t index, uint8_t* adapterInfo) = 0;
    virtual std::optional<int32_t> GetBoardInfo(int32_t index, uint8_t* caInfo, uint8_t* caCorvelInfo) = 0;
    virtual std::optional<int32_t> GetPortNumber(int32_t index) = 0;
};

// Called with a failure caught while an index was being processed.
using FailureReporter = std::function<void(const std::exception&)>;

// True as soon as one index in 0..15 gives a non-empty port label.
bool PresenceCheck(ScanExports& exports, const FailureReporter& onFailure);

struct ScanResult {
    AdapterTable table{};
    FoundList found{};  // found.count == 0: no adapter found
};

ScanResult AdapterScan(ScanExports& exports, const FailureReporter& onFailure);

}  // namespace desk

#endif
