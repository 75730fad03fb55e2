// Adapter discovery and selection against the recording fake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_selection.h"
#include "channel_fixture.h"
#include "session.h"

namespace cvtest {
namespace {

// One probe scenario: the device numbers the fake reports present, what probe_devices returns, the
// table count it should reach, the device number it should make current, and the exact stdout
// expected.
struct ProbeRow {
    const char* name;
    std::vector<int> present;
    int result;
    int count;
    int current;  // device number of the current device, -1 for none
    const char* out;
};

// In the "None" row all four opens fail, so the message carries 103, the error of device 3. In the
// other rows the current device is the lowest present number, e.g. {1, 3} makes device 1 current.
const ProbeRow kProbeRows[] = {
    {"None", {}, -1, 0, -1, "Could not find CORVEL_NIC Driver = 103 \n"},
    {"One", {0}, 0, 1, 0, ""},
    {"Two", {0, 1}, 0, 2, 0, ""},
    {"Three", {0, 1, 2}, 0, 3, 0, ""},
    {"Four", {0, 1, 2, 3}, 0, 4, 0, ""},
    {"GapZeroTwo", {0, 2}, 0, 2, 0, ""},
    {"GapOneThree", {1, 3}, 0, 2, 1, ""},
    {"OnlyLast", {3}, 0, 1, 3, ""},
};

class ProbeTest : public ChannelTest, public testing::WithParamInterface<ProbeRow> {};

// Slots are indexed by device number, not by the order devices were found: with {1, 3}, slots 0
// and 2 stay kNoHandle while count is 2.
TEST_P(ProbeTest, FillsTheTableByDeviceNumber) {
    const ProbeRow& row = GetParam();
    fake.open_error = {100, 101, 102, 103};  // the message names the last failed open
    for (int number : row.present) fake.present[number] = true;

    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::probe_devices(session_); }), row.result);
    EXPECT_EQ(output.out, row.out);
    EXPECT_EQ(output.err, "");
    // Every number 0..3 is opened in order on each probe, even after a device has been found.
    EXPECT_EQ(fake.opened, (std::vector<int>{0, 1, 2, 3}));

    const cv::DeviceTable& table = session_.devices;
    EXPECT_EQ(table.count, row.count);
    EXPECT_EQ(table.current, row.current < 0 ? cv::kNoHandle : fake_handle(row.current));
    for (int number = 0; number < cv::kDeviceCount; ++number) {
        const bool present = fake.present[number];
        EXPECT_EQ(table.slots[number], present ? fake_handle(number) : cv::kNoHandle) << "slot " << number;
        EXPECT_EQ(cv::device_is_open(session_, number), present);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ProbeTest, testing::ValuesIn(kProbeRows),
                         [](const testing::TestParamInfo<ProbeRow>& info) { return std::string(info.param.name); });

// The second probe drops the earlier selection of device 1. It closes handles 0 and 1 in slot
// order, and current moves to the new lowest device 2.
TEST_F(ChannelTest, ReprobeClosesTheOldHandlesAndStartsOver) {
    set_present({0, 1});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    ASSERT_EQ(cv::select_adapter(session_, 1), 0);
    set_present({2});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    EXPECT_EQ(fake.closed, (std::vector<cv::DeviceHandle>{fake_handle(0), fake_handle(1)}));
    EXPECT_EQ(session_.devices.count, 1);
    EXPECT_EQ(session_.devices.current, fake_handle(2));
    EXPECT_FALSE(cv::device_is_open(session_, 0));
}

// A name handed to find_interface and the device index it should yield, -1 meaning rejected.
struct NameRow {
    const char* name;
    const char* text;
    int index;
};

// Devices 0, 1 and 3 are open (a gap at 2).
const NameRow kNameRows[] = {
    {"Bare", "CV_NIC", 0},
    {"Zero", "CV_NIC0", 0},
    {"One", "CV_NIC1", 1},
    {"Three", "CV_NIC3", 3},
    {"LeadingZero", "CV_NIC01", 1},
    {"LetterAfterPrefix", "CV_NICX", 0},
    {"TrailingText", "CV_NIC1abc", 1},
    {"LeadingBlanks", "CV_NIC  1", 1},
    {"PlusSign", "CV_NIC+1", 1},
    {"MinusZero", "CV_NIC-0", 0},
    {"MinusOne", "CV_NIC-1", -1},
    {"Four", "CV_NIC4", -1},
    {"DeviceNotOpen", "CV_NIC2", -1},
    {"Huge", "CV_NIC99999999999999999999999", -1},
    {"HugeNegative", "CV_NIC-99999999999999999999999", -1},
    {"LowerCase", "cv_nic1", -1},
    {"ShortPrefix", "CV_NI", -1},
    {"Empty", "", -1},
    {"PrefixNotAtStart", "XCV_NIC1", -1},
};

// The name rows fix how the text after "CV_NIC" is read. No digits means 0. Leading blanks, a
// sign, leading zeros and trailing text are accepted. Negative or overflowing numbers are
// rejected, as is any number not naming an open device. The prefix is case-sensitive and must
// start the string.
class FindInterfaceTest : public ChannelTest, public testing::WithParamInterface<NameRow> {};

// Devices 0, 1 and 3 are opened first, so "CV_NIC2" fails only because that device is absent.
// Neither success nor rejection prints anything.
TEST_P(FindInterfaceTest, ReadsTheNumberAfterThePrefix) {
    set_present({0, 1, 3});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::find_interface(session_, GetParam().text); }), GetParam().index);
    EXPECT_EQ(output.out + output.err, "");
}

INSTANTIATE_TEST_SUITE_P(Names, FindInterfaceTest, testing::ValuesIn(kNameRows),
                         [](const testing::TestParamInfo<NameRow>& info) { return std::string(info.param.name); });

// A null name is rejected with -1 like any unreadable name.
TEST_F(ChannelTest, FindInterfaceRefusesNull) { EXPECT_EQ(cv::find_interface(session_, nullptr), -1); }

// Device 1 is absent and 3 is absent too, while 4 and -1 lie outside the table. Each is refused
// silently and leaves the earlier selection of device 2 in place.
TEST_F(ChannelTest, SelectAdapterTakesOnlyOpenDevices) {
    set_present({0, 2});
    ASSERT_EQ(cv::probe_devices(session_), 0);
    EXPECT_EQ(cv::select_adapter(session_, 2), 0);
    EXPECT_EQ(session_.devices.current, fake_handle(2));
    for (int index : {1, 3, 4, -1}) {
        Output output;
        EXPECT_EQ(captured(output, [&] { return cv::select_adapter(session_, index); }), -1) << index;
        EXPECT_EQ(output.out + output.err, "");
        EXPECT_EQ(session_.devices.current, fake_handle(2));
    }
}

struct BindRow {
    const char* name;
    std::vector<int> present;
    int index;
    int result;
    int current;  // device number selected, -1 for none
};

// An index that is out of range, negative or names an absent device falls back to device 0. If
// device 0 is absent too, the first open device is taken, e.g. {1, 3} binds 1. With nothing
// present the result is -1 and no device is current.
const BindRow kBindRows[] = {
    {"InRange", {0, 1}, 1, 0, 1},
    {"OutOfRangeFallsBackToZero", {0, 1}, 5, 0, 0},
    {"NegativeFallsBackToZero", {0, 1}, -1, 0, 0},
    {"AbsentDeviceFallsBackToZero", {0, 2}, 1, 0, 0},
    {"GapSelectsByDeviceNumber", {0, 2}, 2, 0, 2},
    {"NoDeviceZeroFallsBackToFirstOpen", {1, 3}, 0, 0, 1},
    {"NoDevices", {}, 0, -1, -1},
};

class BindAdapterTest : public ChannelTest, public testing::WithParamInterface<BindRow> {};

TEST_P(BindAdapterTest, ProbesOnceAndSelects) {
    const BindRow& row = GetParam();
    for (int number : row.present) fake.present[number] = true;
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::bind_adapter(session_, row.index); }), row.result);
    EXPECT_EQ(session_.devices.current, row.current < 0 ? cv::kNoHandle : fake_handle(row.current));
    // The probe's failure message appears only when no device is present.
    EXPECT_EQ(output.out, row.present.empty() ? "Could not find CORVEL_NIC Driver = 2 \n" : "");
    EXPECT_EQ(output.err, "");

    // A second bind does not probe again, whatever the first probe found.
    EXPECT_EQ(captured(output, [&] { return cv::bind_adapter(session_, row.index); }), row.result);
    EXPECT_EQ(output.out + output.err, "");
    // Four opens across two binds means one probe of four devices: the second bind reuses the
    // first probe even when that probe found nothing.
    EXPECT_EQ(fake.opened.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Indexes, BindAdapterTest, testing::ValuesIn(kBindRows),
                         [](const testing::TestParamInfo<BindRow>& info) { return std::string(info.param.name); });

// One select_interface scenario: the transport error and port byte the fake answers with, the
// expected result, port and current device, and both output streams.
struct SelectRow {
    const char* name;
    std::vector<int> present;
    const char* interface_name;
    std::uint32_t send_error;
    std::uint8_t port_byte;
    int result;
    int port;      // port handed back (-7 = untouched)
    int current;   // device number selected afterwards, -1 for none
    const char* out;
    const char* err;
};

// On failure the port stays at -7. A bad name goes to stderr and leaves the probe's choice of
// device 0 current. A port byte of 0xFF counts as a failure and prints 0x2. Transport error 1167
// prints in hex as 0x48f. With no devices, both the probe message and the stderr exit line appear.
const SelectRow kSelectRows[] = {
    {"Selects", {0, 1}, "CV_NIC1", 0, 1, 0, 1, 1, "", ""},
    {"BareName", {0, 1}, "CV_NIC", 0, 0, 0, 0, 0, "", ""},
    {"GapName", {0, 2}, "CV_NIC2", 0, 3, 0, 3, 2, "", ""},
    {"NoDevices", {}, "CV_NIC", 0, 0, -1, -7, -1, "Could not find CORVEL_NIC Driver = 2 \n",
     "Device not found. Make sure driver is loaded. Exiting.\n"},
    {"WrongPrefix", {0, 1}, "cv_nic1", 0, 0, -1, -7, 0, "", "Interface 'cv_nic1' is not valid. Exiting\n"},
    {"NumberTooHigh", {0, 1}, "CV_NIC4", 0, 0, -1, -7, 0, "", "Interface 'CV_NIC4' is not valid. Exiting\n"},
    {"DeviceNotOpen", {0, 1}, "CV_NIC3", 0, 0, -1, -7, 0, "", "Interface 'CV_NIC3' is not valid. Exiting\n"},
    {"PortByteFF", {0, 1}, "CV_NIC1", 0, 0xFF, -1, -7, 1, "IO CONTROL FAILED = 0x2 \n", ""},
    {"PortQueryTransportFails", {0, 1}, "CV_NIC1", 1167, 0, -1, -7, 1, "IO CONTROL FAILED = 0x48f \n", ""},
};

class SelectInterfaceTest : public ChannelTest, public testing::WithParamInterface<SelectRow> {};

TEST_P(SelectInterfaceTest, PrintsItsReasonAndHandsBackThePort) {
    const SelectRow& row = GetParam();
    for (int number : row.present) fake.present[number] = true;
    fake.send_error = row.send_error;
    fake.value = {row.port_byte};

    int port = -7;
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::select_interface(session_, row.interface_name, &port); }), row.result);
    EXPECT_EQ(output.out, row.out);
    EXPECT_EQ(output.err, row.err);
    EXPECT_EQ(port, row.port);
    EXPECT_EQ(session_.devices.current, row.current < 0 ? cv::kNoHandle : fake_handle(row.current));
    if (row.result == 0) {
        ASSERT_FALSE(fake.sent.empty());
        EXPECT_EQ(fake.sent.back().length, 2088u) << "port query on the current device is a long request";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SelectInterfaceTest, testing::ValuesIn(kSelectRows),
                         [](const testing::TestParamInfo<SelectRow>& info) { return std::string(info.param.name); });

// A null port pointer is allowed; the query still runs and the call succeeds.
TEST_F(ChannelTest, SelectInterfaceWithoutPortOutput) {
    set_present({0});
    fake.value = {4};
    EXPECT_EQ(cv::select_interface(session_, "CV_NIC", nullptr), 0);
}

// The first probe finds nothing. select_interface probes again because no device is open, so 8
// opens means two full probes of four devices.
TEST_F(ChannelTest, SelectInterfaceProbesAgainWhileNoDeviceIsOpen) {
    Output output;
    EXPECT_EQ(captured(output, [&] { return cv::probe_devices(session_); }), -1);
    set_present({0});
    int port = -1;
    EXPECT_EQ(captured(output, [&] { return cv::select_interface(session_, "CV_NIC", &port); }), 0);
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(fake.opened.size(), 8u);

    // With a device open it does not probe again.
    EXPECT_EQ(cv::select_interface(session_, "CV_NIC", &port), 0);
    EXPECT_EQ(fake.opened.size(), 8u);
}

// Device 0 is named without a number, so interface_name and find_interface round-trip: "CV_NIC"
// gives 0 and "CV_NIC3" gives 3.
TEST(InterfaceName, NamesAgreeWithFindInterface) {
    EXPECT_EQ(cv::interface_name(0), "CV_NIC");
    EXPECT_EQ(cv::interface_name(1), "CV_NIC1");
    EXPECT_EQ(cv::interface_name(3), "CV_NIC3");
}

}  // namespace
}  // namespace cvtest
