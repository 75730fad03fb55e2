// Naming the port a command works on, as processes: every IFACE form
// reaches the port meant, a name that fits ports of more than one board is
// refused with the candidates and nothing sent to a board, and boards are
// told apart by the driver's device table even when their flash is the
// same byte for byte.
#include <gtest/gtest.h>

#include "ctl_harness.h"

namespace cv::ctltest {
namespace {

// Standard error in text mode ends lines with CR LF on Windows.
#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif

using nlohmann::json;

constexpr int kFiberType = 11;
const std::string kFiberName = "Corvel 10G Fiber Network Adapter";

// Two 10G Fiber boards, devices 0 and 2, serials of their own: one adapter
// name on both.
const RigBoards kTwins{{"11:MX7A0001:0", "11:MX7A0002:2"}};

// Two 10G Fiber boards on devices 0 and 1 whose flash files are byte-equal:
// one serial, one set of MAC slots. The driver's MAC addresses still differ.
CtlHarness identical_clones() {
    CtlHarness ctl(RigBoards{{"11:MX7A0001:0", "11:MX7A0001:1"}});
    // Removed first: mingw's copy_file refuses an existing target even when
    // told to overwrite it.
    fs::remove(ctl.flash("fiber1.flash"));
    fs::copy_file(ctl.flash("fiber0.flash"), ctl.flash("fiber1.flash"));
    return ctl;
}

// ---- the forms of IFACE ------------------------------------------------------

struct FormCase {
    const char* name;
    std::string iface;
    int device;
};
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.iface; }

class IfaceFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(IfaceFormTest, ReachesThePortMeant) {
    const CtlHarness ctl("blades");
    const CtlRun r = ctl.json({"info", GetParam().iface});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    EXPECT_EQ(r.doc["port"]["device"], GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Blades, IfaceFormTest,
    testing::Values(FormCase{"DeviceNameLowerCase", "cv_nic2", 2},
                    FormCase{"DeviceNameMixedCase", "Cv_Nic", 0},
                    FormCase{"DeviceNameUpperCase", "CV_NIC3", 3},
                    FormCase{"SerialOfTheSecondBoard", "serial:VM4B0011", 2},
                    FormCase{"SerialAnyCase", "SERIAL:vm4b0011", 2},
                    FormCase{"SerialOfTheFirstBoard", "serial:MZ3C0007", 0},
                    FormCase{"MacColons", "mac:00:0C:D7:0E:20:02", 3},
                    FormCase{"MacDashesLowerCase", "mac:00-0c-d7-0e-20-02", 3},
                    FormCase{"MacBare", "mac:000CD70D1002", 1},
                    FormCase{"MacPrefixAnyCase", "MAC:000cd70d1001", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnknownCase {
    const char* name;
    std::string iface;
};
void PrintTo(const UnknownCase& c, std::ostream* out) { *out << c.iface; }

class UnknownIfaceTest : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownIfaceTest, RefusedAsAUsageError) {
    const CtlHarness ctl("blades");
    const CtlRun r = ctl.json({"info", GetParam().iface});
    EXPECT_EQ(r.status, status_of(2)) << r.err;
    EXPECT_EQ(r.doc["meaning"], "usage error");
    EXPECT_FALSE(r.doc.contains("candidates"));
}

INSTANTIATE_TEST_SUITE_P(
    Blades, UnknownIfaceTest,
    testing::Values(UnknownCase{"SerialOfNoBoard", "serial:MX7A0001"}, UnknownCase{"EmptySerial", "serial:"},
                    UnknownCase{"MacOfNoPort", "mac:00:0C:D7:0E:20:09"}, UnknownCase{"MacTooShort", "mac:000CD70E20"},
                    UnknownCase{"MacMixedSeparators", "mac:00:0C-D7:0E:20:02"},
                    UnknownCase{"MacNotHex", "mac:00:0C:D7:0E:20:0G"}, UnknownCase{"ZeroMac", "mac:000000000000"},
                    UnknownCase{"DeviceNameOutOfRange", "cv_nic4"}, UnknownCase{"NamePrefixOnly", "cv_nic2x"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- names that fit ports of more than one board -----------------------------

void expect_candidates(const CtlRun& r, const std::vector<int>& devices, const std::vector<std::string>& names) {
    EXPECT_EQ(r.status, status_of(2)) << r.err;
    EXPECT_EQ(r.doc["meaning"], "usage error");
    ASSERT_EQ(r.doc["candidates"].size(), devices.size()) << r.doc.dump(2);
    for (std::size_t k = 0; k < devices.size(); ++k) {
        EXPECT_EQ(r.doc["candidates"][k]["device"], devices[k]);
        EXPECT_EQ(r.doc["candidates"][k]["device_name"], names[k]);
        EXPECT_EQ(r.doc["candidates"][k]["board"], int(k));
        // Standard error and the document's error list them too.
        EXPECT_NE(r.err.find(names[k] + " (board " + std::to_string(k)), std::string::npos) << r.err;
        EXPECT_NE(r.doc["error"].dump().find(names[k] + " (board"), std::string::npos) << r.doc["error"];
    }
}

TEST(AmbiguousName, AdapterNameOfTwoBoardsIsRefusedAndNothingChanges) {
    const CtlHarness ctl(kTwins);
    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const std::string before[2] = {file_bytes(ctl.flash("fiber0.flash")), file_bytes(ctl.flash("fiber1.flash"))};
    const CtlRun info = ctl.json({"info", kFiberName});
    expect_candidates(info, {0, 2}, {"CV_NIC", "CV_NIC2"});
    EXPECT_EQ(info.doc["candidates"][1]["serial"], "MX7A0002");
    EXPECT_EQ(info.doc["candidates"][1]["interface"], kFiberName);

    const CtlRun update = ctl.json({"--yes", "update", kFiberName, "--dir", "images"});
    expect_candidates(update, {0, 2}, {"CV_NIC", "CV_NIC2"});
    EXPECT_EQ(file_bytes(ctl.flash("fiber0.flash")), before[0]);
    EXPECT_EQ(file_bytes(ctl.flash("fiber1.flash")), before[1]);
    for (const auto& entry : fs::directory_iterator(ctl.dir()))
        EXPECT_NE(entry.path().filename().string().rfind("flashbackup", 0), 0u) << entry.path();
}

TEST(AmbiguousName, SerialOfClonesIsRefusedWithBoth) {
    const CtlHarness ctl = identical_clones();
    const std::string before = file_bytes(ctl.flash("fiber0.flash"));
    const CtlRun r = ctl.json({"--yes", "set-mac", "serial:MX7A0001", "000CD7AABBCC"});
    expect_candidates(r, {0, 1}, {"CV_NIC", "CV_NIC1"});
    EXPECT_EQ(r.doc["candidates"][0]["serial"], "MX7A0001");
    EXPECT_EQ(r.doc["candidates"][1]["serial"], "MX7A0001");
    EXPECT_EQ(file_bytes(ctl.flash("fiber0.flash")), before);
    EXPECT_EQ(file_bytes(ctl.flash("fiber1.flash")), before);
    // The driver's MAC address still tells the clones' ports apart.
    EXPECT_EQ(ctl.json({"info", "mac:00:0C:D7:0B:20:01"}).doc["port"]["device"], 1);
}

// ---- boards with byte-equal flash -------------------------------------------

TEST(IdenticalClones, ListedAsTwoBoardsWithAWarning) {
    const CtlHarness ctl = identical_clones();
    const std::string warning = "Warning: CV_NIC and CV_NIC1 are two boards with one serial number MX7A0001";
    const CtlRun r = ctl.json({"list"});
    ASSERT_EQ(r.status, status_of(0)) << r.err;
    ASSERT_EQ(r.doc["boards"].size(), 2u) << r.doc.dump(2);
    for (int board = 0; board < 2; ++board) {
        ASSERT_EQ(r.doc["boards"][board]["ports"].size(), 1u);
        EXPECT_EQ(r.doc["boards"][board]["ports"][0]["device"], board);
        EXPECT_EQ(r.doc["boards"][board]["ports"][0]["port"], 0);
    }
    EXPECT_EQ(r.doc["warnings"], json::array({warning}));
    EXPECT_NE(r.err.find(warning + kLineEnd), std::string::npos) << r.err;

    const CtlRun plain = ctl.run({"list"});
    EXPECT_EQ(plain.status, status_of(0));
    EXPECT_EQ(plain.err.find(warning + kLineEnd), 0u) << plain.err;  // one line on standard error
    EXPECT_EQ(plain.out.find("Warning"), std::string::npos) << plain.out;
}

TEST(IdenticalClones, NoWarningForBoardsOfTheirOwnSerial) {
    const CtlRun r = CtlHarness("blades").json({"list"});
    EXPECT_EQ(r.doc["warnings"], json::array());
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
}

TEST(IdenticalClones, VerifyAndUpdateAllHandleBothBoards) {
    const CtlHarness ctl = identical_clones();
    const CtlRun verify = ctl.json({"verify", "--all"});
    ASSERT_EQ(verify.status, status_of(0)) << verify.err;
    ASSERT_EQ(verify.doc["boards"].size(), 2u);
    EXPECT_EQ(verify.doc["boards"][0]["device"], 0);
    EXPECT_EQ(verify.doc["boards"][1]["device"], 1);

    ctl.image(kFiberType, "3.5.0", ctl.dir() / "images");
    const CtlRun update = ctl.json({"--yes", "update", "--all", "--dir", "images"});
    ASSERT_EQ(update.status, status_of(0)) << update.err;
    ASSERT_EQ(update.doc["boards"].size(), 2u);
    const json list = ctl.json({"list"}).doc;
    ASSERT_EQ(list["boards"].size(), 2u);
    EXPECT_EQ(list["boards"][0]["firmware"], "3.5.0");
    EXPECT_EQ(list["boards"][1]["firmware"], "3.5.0");
}

}  // namespace
}  // namespace cv::ctltest
