// The transport of a process whose owner installed none: no adapter.
#include "transport.h"

namespace cv {
namespace {

constexpr TransportOps kNoAdapter = {
    .name = "no adapter",
    .open = [](void*, int, DeviceHandle*) { return kErrorFileNotFound; },
    .send = [](void*, DeviceHandle, const void*, void*, std::uint32_t) { return kErrorInvalidHandle; },
    .close = [](void*, DeviceHandle) {},
    .wait_ms = [](void*, std::uint32_t) {},
    .last_error = nullptr,
};

}  // namespace

Transport no_adapter_transport() { return {&kNoAdapter, nullptr}; }

}  // namespace cv
