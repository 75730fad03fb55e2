// The presence check and the start-up adapter scan against a fake library.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapter_scan.h"
#include "board_model.h"
#include "library_calls.h"

namespace {

// This is the byte offset in the adapter info record where the port name starts; the fake writes
// each name there.
constexpr std::size_t kNameOffset = 8;

// Holds the scripted answers for one adapter index: the info result, the name copied into the info
// record, the serial copied into the board summary, the port number, and whether board info
// throws.
struct FakeAdapter {
    int32_t infoResult = 0;
    std::string name;
    std::string serial;
    int32_t port_number = 0;
    bool throwOnBoardInfo = false;
};

// The scan's three exports, scripted per index; the other exports are absent.
class FakeExports : public desk::LibraryExports {
public:
    // Each used export is a captureless lambda that casts the context back to this object; the
    // exports the scan does not call are null.
    FakeExports()
        : LibraryExports{.context = this,
                         .GetAdapterInfo = [](void* c, int32_t i, void* info) { return Self(c).AdapterInfo(i, info); },
                         .GetBoardInfo = [](void* c, int32_t i, void* info, void* summary) {
                             return Self(c).BoardInfo(i, info, summary);
                         },
                         .GetPortNumber = [](void* c, int32_t i) { return Self(c).PortNumber(i); },
                         .GetBoardFirmwareVersion = nullptr,
                         .GetBoardBiosVersion = nullptr,
                         .GetLinkStatus = nullptr,
                         .GetMacAddr = nullptr,
                         .GetDiagnosticsInfo = nullptr,
                         .RunDiagTests = nullptr,
                         .GetFirmwareFileVersion = nullptr,
                         .UpdateFlash = nullptr,
                         .RestoreBackupFlash = nullptr,
                         .GetFlashProgressInfo = nullptr} {}

    // These switches make the exports answer nullopt, which is how the fake shows a missing
    // library or a missing export.
    bool hasLibrary = true;
    bool hasBoardInfo = true;
    bool hasPortNumber = true;
    std::map<int32_t, FakeAdapter> adapters;
    // Lists the indices that board info was asked for, in call order.
    std::vector<int32_t> boardInfoCalls;

private:
    static FakeExports& Self(void* context) { return *static_cast<FakeExports*>(context); }

    // An index with no scripted adapter answers -1 and leaves the record untouched. A scripted one
    // gets its name copied at kNameOffset with no terminator byte, then returns its info result.
    std::optional<int32_t> AdapterInfo(int32_t index, void* info) {
        if (!hasLibrary) return std::nullopt;
        auto it = adapters.find(index);
        if (it == adapters.end()) return -1;
        std::memcpy(static_cast<uint8_t*>(info) + kNameOffset, it->second.name.data(), it->second.name.size());
        return it->second.infoResult;
    }
    // The index is recorded before the adapter is looked up, so a throwing adapter still appears
    // in boardInfoCalls; at() throws for an index that was never scripted.
    std::optional<int32_t> BoardInfo(int32_t index, void*, void* summary) {
        if (!hasLibrary || !hasBoardInfo) return std::nullopt;
        boardInfoCalls.push_back(index);
        const FakeAdapter& a = adapters.at(index);
        if (a.throwOnBoardInfo) throw std::runtime_error("board info broke");
        std::memcpy(summary, a.serial.data(), a.serial.size());
        return 0;
    }
    std::optional<int32_t> PortNumber(int32_t index) {
        if (!hasLibrary || !hasPortNumber) return std::nullopt;
        return adapters.at(index).port_number;
    }
};

// Records the description of every failure the scans report.
struct Failures : desk::FailureMessages {
    // Both kinds of failure go to the same recorder.
    Failures() : FailureMessages{.context = this, .binding_failure = Record, .fill_failure = Record} {}
    std::vector<std::string> messages;
    const desk::FailureMessages& Reporter() const { return *this; }

private:
    static void Record(void* context, const char* description) {
        static_cast<Failures*>(context)->messages.push_back(description);
    }
};

class AdapterScanTest : public testing::Test {
protected:
    FakeExports exports;
    Failures failures;

    desk::ScanResult Scan() { return desk::scan_adapters(exports, failures.Reporter()); }
};

// Two indices with the same serial share the label Board#MT8B0002 and group into one board of two
// ports. The table still keeps each index's own port number and name.
TEST_F(AdapterScanTest, DualPortBoardGivesTwoEntriesWithOneLabel) {
    exports.adapters[0] = {0, "Corvel Twin 1G A", "MT8B0002", 0};
    exports.adapters[1] = {0, "Corvel Twin 1G B", "MT8B0002", 1};
    const desk::ScanResult r = Scan();
    ASSERT_EQ(r.found.count, 2);
    EXPECT_EQ(r.found.entries[0].board_label, "Board#MT8B0002");
    EXPECT_EQ(r.found.entries[1].board_label, "Board#MT8B0002");
    EXPECT_EQ(r.found.entries[1].port_label, "Corvel Twin 1G B");
    EXPECT_EQ(r.table[1].port_number, 1);
    EXPECT_EQ(r.table[1].port_label, "Corvel Twin 1G B");
    const auto boards = desk::group_boards(r.found);
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].port_count, 2);
}

// The second adapter is placed at index 2 and then at index 3. Either way the found list is packed
// in index order, the table keeps the entry at its own index, and index 1, which never answers,
// keeps port number -1.
TEST_F(AdapterScanTest, SilentIndicesAreSkippedInIndexOrder) {
    for (int32_t last : {2, 3}) {
        exports.adapters.clear();
        exports.adapters[0] = {0, "first", "S1", 0};
        exports.adapters[last] = {0, "second", "S2", 0};
        const desk::ScanResult r = Scan();
        ASSERT_EQ(r.found.count, 2) << last;
        EXPECT_EQ(r.found.entries[0].port_label, "first");
        EXPECT_EQ(r.found.entries[1].port_label, "second");
        EXPECT_EQ(r.table[last].port_label, "second");
        EXPECT_EQ(r.table[1].port_number, -1);
    }
}

// The scan's indices are the library's adapter indices (device numbers):
// the tree must hand each port the index it was found at, also across gaps.
TEST_F(AdapterScanTest, BoardsOfAGappedScanCarryTheIndicesTheyWereFoundAt) {
    // Gives the indices that answer and the adapter index expected in each used slot of the board
    // model.
    struct Case {
        std::vector<int32_t> present;
        std::vector<int32_t> portIndices;  // of the board model, slot by slot
    };
    // Covers gaps between, before and after the present indices; the serials all differ, so each
    // board has a single port.
    for (const Case& c : {Case{{0, 2}, {0, 2}}, Case{{3}, {3}}, Case{{1, 3}, {1, 3}}}) {
        exports.adapters.clear();
        for (int32_t i : c.present) exports.adapters[i] = {0, "port" + std::to_string(i), "S" + std::to_string(i), 0};
        desk::BoardModel model;
        desk::fill_board_model(Scan().found, model);
        std::vector<int32_t> indices;
        for (const auto& slot : model.slots()) {
            if (slot.used) indices.push_back(slot.ports[0].adapter_index);
        }
        EXPECT_EQ(indices, c.portIndices) << c.present.front();
    }
}

// A port number of -1, or no port-number export at all, still counts the adapter as found, but its
// table entry gets no port label; in the first case the port number also stays -1.
TEST_F(AdapterScanTest, FailedPortNumberKeepsTheIndexFoundButUnknownInTheTable) {
    exports.adapters[0] = {0, "first", "S1", -1};
    desk::ScanResult r = Scan();
    EXPECT_EQ(r.found.count, 1);
    EXPECT_EQ(r.table[0].port_number, -1);
    EXPECT_EQ(r.table[0].port_label, "");

    exports.hasPortNumber = false;
    exports.adapters[0].port_number = 0;
    r = Scan();
    EXPECT_EQ(r.found.count, 1);
    EXPECT_EQ(r.table[0].port_label, "");
}

// A zero-length name counts as absent whatever the info result, so neither the scan nor the
// presence check sees an adapter.
TEST_F(AdapterScanTest, AnEmptyNameNeverCounts) {
    exports.adapters[0] = {0, "", "S1", 0};
    exports.adapters[1] = {5, "", "S2", 0};
    EXPECT_EQ(Scan().found.count, 0);
    EXPECT_FALSE(desk::presence_check(exports, failures.Reporter()));
}

// Without board info the serial is empty, so the label is the bare prefix.
TEST_F(AdapterScanTest, MissingBoardInfoGivesABareBoardLabel) {
    exports.hasBoardInfo = false;
    exports.adapters[0] = {0, "first", "S1", 0};
    const desk::ScanResult r = Scan();
    ASSERT_EQ(r.found.count, 1);
    EXPECT_EQ(r.found.entries[0].board_label, "Board#");
}

// With no library every export answers nullopt; this is not reported as a failure, so no message
// is recorded.
TEST_F(AdapterScanTest, WithoutTheLibraryNothingIsFound) {
    exports.hasLibrary = false;
    exports.adapters[0] = {0, "first", "S1", 0};
    EXPECT_EQ(Scan().found.count, 0);
    EXPECT_FALSE(desk::presence_check(exports, failures.Reporter()));
    EXPECT_TRUE(failures.messages.empty());
}

// The exception from board info at index 0 is caught and its text reported. Index 1 is still
// scanned and becomes entry 0, while entry 1 stays empty.
TEST_F(AdapterScanTest, ACaughtFailureReportsAndSkipsOnlyThatIndex) {
    exports.adapters[0] = {0, "first", "S1", 0};
    exports.adapters[0].throwOnBoardInfo = true;
    exports.adapters[1] = {0, "second", "S2", 0};
    const desk::ScanResult r = Scan();
    ASSERT_EQ(r.found.count, 1);
    EXPECT_EQ(r.found.entries[0].port_label, "second");
    EXPECT_EQ(r.found.entries[1].port_label, "");
    EXPECT_EQ(failures.messages, std::vector<std::string>{"board info broke"});
}

// A named adapter whose info result is -1 is not counted, and its table entry stays at port number
// -1.
TEST_F(AdapterScanTest, ResultMinusOneResetsTheTableEntry) {
    exports.adapters[0] = {-1, "named but refused", "S1", 0};
    const desk::ScanResult r = Scan();
    EXPECT_EQ(r.found.count, 0);
    EXPECT_EQ(r.table[0].port_number, -1);
}

// The check asks board info only for the first index with a name, index 2 here, even though its
// info result is -1, and then stops before index 3.
TEST_F(AdapterScanTest, PresenceCheckStopsAtTheFirstNamedIndex) {
    exports.adapters[2] = {-1, "named", "S1", 0};  // its result is not looked at
    exports.adapters[3] = {0, "later", "S2", 0};
    EXPECT_TRUE(desk::presence_check(exports, failures.Reporter()));
    EXPECT_EQ(exports.boardInfoCalls, std::vector<int32_t>{2});
}

// The throw at index 0 is reported once, and the check goes on to index 1, which succeeds, so the
// result is true.
TEST_F(AdapterScanTest, PresenceCheckGoesOnAfterAFailure) {
    exports.adapters[0] = {0, "broken", "S1", 0};
    exports.adapters[0].throwOnBoardInfo = true;
    exports.adapters[1] = {0, "fine", "S2", 0};
    EXPECT_TRUE(desk::presence_check(exports, failures.Reporter()));
    EXPECT_EQ(failures.messages.size(), 1u);
}

}  // namespace
