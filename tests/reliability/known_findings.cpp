/*
 * Holds the table of findings still open and decides whether all of a case's problems are among
 * them. Each entry is keyed by flow, fault kind (none for a power cut) and the start of a problem
 * text. known_findings exposes the table for the report; all_known is the check a case must pass
 * to count as known. Several entries share one explanation string defined once here.
 */
#include "known_findings.h"

#include <algorithm>
#include <array>

namespace cv::reliability {
namespace {

using enum FaultKind;
constexpr FlowId kUpdate = FlowId::update_flash;
constexpr FlowId kRestore = FlowId::restore_backup;
constexpr FlowId kMac = FlowId::set_mac;
constexpr FlowId kBios = FlowId::update_bios;
constexpr FlowId kDigest = FlowId::sector_digest;

// These texts are matched as prefixes, so a problem built elsewhere may continue past them: "board
// data lost: " followed by the damage, from power_cut.cpp, still matches kLost.
constexpr char kLockHeld[] = "flash lock left held";
constexpr char kUnprotected[] = "flash left unprotected";
constexpr char kCoresOffline[] = "cores left offline";
constexpr char kFalseSuccess[] = "reported success with the board damaged";
constexpr char kNoVerify[] = "flash does not verify after the recovery";
constexpr char kLost[] = "board data lost";

// A non-zero driver status on a flash word read is taken as data: the
// value (0xFFFFFFFF) is written back or hashed as if it had been read.
constexpr char kStatusReadTaken[] =
    "a driver status other than -1 on a word read is not treated as a failure: the 0xFF value is written back "
    "into sector 62 or hashed, and 0 is returned";
constexpr char kLastRequests[] =
    "the fault strikes one of the last requests (core restart, re-protect, lock release) and nothing retries it; "
    "the result is still 0";

// Each row covers one flow, one fault and one problem prefix, so a finding that causes several
// problems appears as several rows. The order of rows does not affect matching.
const std::array kKnown = {
    KnownFinding{kUpdate, transport, kCoresOffline, kLastRequests},
    KnownFinding{kUpdate, driver_status, kCoresOffline, kLastRequests},
    KnownFinding{kUpdate, driver_status, kLockHeld, "a driver status during verification (13) leaves the lock held"},
    KnownFinding{kUpdate, driver_status, kUnprotected, "the same case leaves the flash unprotected"},
    KnownFinding{kRestore, transport, kCoresOffline, kLastRequests},
    KnownFinding{kRestore, driver_status, kCoresOffline, kLastRequests},
    KnownFinding{kRestore, transport, kLockHeld, kLastRequests},
    KnownFinding{kRestore, transport, kUnprotected, kLastRequests},
    KnownFinding{kRestore, stuck_busy, kFalseSuccess,
                 "a stuck busy bit from the bulk erase on: 0 although the flash was never written back"},
    KnownFinding{kMac, driver_status, kFalseSuccess, kStatusReadTaken},
    KnownFinding{kMac, driver_status, kLost, kStatusReadTaken},
    KnownFinding{kMac, driver_status, kNoVerify, kStatusReadTaken},
    KnownFinding{kMac, driver_status, kLockHeld, "a driver status in the erase or the areas' read leaves the lock held"},
    KnownFinding{kMac, driver_status, kUnprotected, "the same cases, and the re-protect write, leave the flash unprotected"},
    KnownFinding{kMac, transport, kLockHeld, "a transport failure in the areas' read or the last requests: lock held"},
    KnownFinding{kMac, transport, kUnprotected, "the same cases leave sectors 62 and 63 unprotected"},
    KnownFinding{kMac, transport, kFalseSuccess, "a transport failure in the digest refresh: 0 with a wrong digest"},
    KnownFinding{kMac, transport, kNoVerify, "the same case: the MAC rewrite refuses (-1) and the digest stays wrong"},
    KnownFinding{kMac, stuck_busy, kLost,
                 "the busy bit sticks during the erase of sector 62: 7 is returned, the sector is erased and the "
                 "areas read before are neither written back nor saved to a recovery file"},
    KnownFinding{kBios, driver_status, kFalseSuccess, kStatusReadTaken},
    KnownFinding{kBios, driver_status, kLost, kStatusReadTaken},
    KnownFinding{kBios, driver_status, kLockHeld, kLastRequests},
    KnownFinding{kBios, driver_status, kUnprotected, kLastRequests},
    KnownFinding{kBios, transport, kLockHeld, kLastRequests},
    KnownFinding{kBios, transport, kUnprotected, kLastRequests},
    KnownFinding{kDigest, transport, kLockHeld, "a failed lock release (or the read before it) is not retried"},
    KnownFinding{kDigest, driver_status, kLockHeld, "a driver status on the lock release is not retried"},
    KnownFinding{kDigest, transport, kFalseSuccess, "a failed read while hashing: 0 with a wrong digest stored"},
    KnownFinding{kDigest, driver_status, kFalseSuccess, kStatusReadTaken},
    KnownFinding{kDigest, transport, kNoVerify, "the same case: refreshing the digest again does not mend it"},
    KnownFinding{kDigest, driver_status, kNoVerify, "the same case: refreshing the digest again does not mend it"},
    KnownFinding{kMac, std::nullopt, kLost,
                 "a power cut between the erase of sector 62 and the end of its rewrite: the board's data exists "
                 "only in the dead process's memory"},
    KnownFinding{kBios, std::nullopt, kLost, "a power cut while sector 62 is rewritten (version record, digests)"},
};

bool covered(FlowId flow, std::optional<FaultKind> fault, const std::string& problem) {
    return std::any_of(kKnown.begin(), kKnown.end(), [&](const KnownFinding& k) {
        // The fault must match exactly, so a nullopt row covers only power cuts and a row with a
        // fault never covers one. For example, "board data lost: MAC slots from byte 8" for
        // set_mac with stuck_busy matches the kLost row.
        return k.flow == flow && k.fault == fault && problem.rfind(k.problem, 0) == 0;
    });
}

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const KnownFinding> known_findings() { return kKnown; }

bool all_known(FlowId flow, std::optional<FaultKind> fault, const std::vector<std::string>& problems) {
    // An empty list gives false rather than the vacuous true of all_of, so a case with no problems
    // is never counted as known.
    return !problems.empty() && std::all_of(problems.begin(), problems.end(), [&](const std::string& problem) {
        return covered(flow, fault, problem);
    });
}

}  // namespace cv::reliability
