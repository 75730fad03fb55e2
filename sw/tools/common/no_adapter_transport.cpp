// The transport of a process whose owner installed none: no adapter.
#include "transport.h"

namespace cv {
namespace {

std::uint32_t absent_open(void*, int, DeviceHandle*) { return kErrorFileNotFound; }

std::uint32_t absent_send(void*, DeviceHandle, const void*, void*, std::uint32_t) { return kErrorInvalidHandle; }

void absent_close(void*, DeviceHandle) {}

void absent_wait_ms(void*, std::uint32_t) {}

constexpr TransportOps kNoAdapter = {
    .name = "no adapter",
    .open = absent_open,
    .send = absent_send,
    .close = absent_close,
    .wait_ms = absent_wait_ms,
    .last_error = nullptr,
};

}  // namespace

Transport no_adapter_transport() { return {&kNoAdapter, nullptr}; }

}  // namespace cv
