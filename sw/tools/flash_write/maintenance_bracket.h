// What a flow takes from the board while it changes the flash, given back
// on every path out of the flow: the processor cores, halted under the
// flash lock so that the firmware does not run from a flash being
// rewritten, and the chip's write protection, without which erases and
// writes of the protected sectors are ignored without a word.
//
// A flow declares one bracket before its first change and asks it for what
// it needs at the step where it needs it; leaving the scope puts the write
// protection back (whenever the bracket took the cores or touched the
// protection) and then restarts the cores (when it halted them).
//
// The restore that answers a failed firmware update is a flow of its own
// with its own bracket inside the update's: it halts the halted cores
// again, protects and restarts the board, and the update's bracket then
// protects and restarts once more. Each flow thus keeps its own messages,
// and both releases leave the board the same.
#pragma once

#include <cstdint>

namespace cv {

struct Session;

class MaintenanceBracket {
public:
    explicit MaintenanceBracket(Session& session) : session_(session) {}
    ~MaintenanceBracket();
    MaintenanceBracket(const MaintenanceBracket&) = delete;
    MaintenanceBracket& operator=(const MaintenanceBracket&) = delete;

    // Takes the flash lock, halts the four cores ("Taking Corvel NIC
    // offline...") and releases the lock. 0; 9 when the lock cannot be had,
    // and nothing is taken then.
    [[nodiscard]] std::int32_t take_cores_offline();

    // Removes the chip's write protection. 0, or 8 after "Cannot remove the
    // flash's write protection" and `consequence` on standard error. The
    // protection is put back on the way out either way: a status write cut
    // short may still have changed the chip.
    [[nodiscard]] std::int32_t unprotect(const char* consequence = "");

private:
    Session& session_;
    bool cores_offline_ = false;
    bool protection_touched_ = false;
};

}  // namespace cv
