// Test-side driver client for the simulated rig: builds request blocks
// exactly as the driver channel does and runs the flash primitives
// (lock, ROM controller waits, erase, protection) the way the tools
// will, so the tests drive the model through its one real entry point.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "md5_service.h"
#include "request_block.h"
#include "rig.h"
#include "sim_digest.h"

namespace simtest {

using Block = std::array<std::uint8_t, cv::kLongBlockSize>;

// Zeroes all length bytes first, so any data area past the header is zero unless data_length is
// set and the caller fills it afterwards; request() uses this layout with a size field of 4.
inline void fill_block(std::uint8_t* block, std::uint32_t length, std::uint32_t command, std::uint32_t address,
                       std::uint32_t size, std::uint32_t value, std::uint32_t data_length = 0) {
    std::memset(block, 0, length);
    cv::put_u32(block, cv::kOffCommand, command);
    cv::put_address(block, address);
    cv::put_u32(block, cv::kOffSize, size);
    cv::put_u32(block, cv::kOffValue, value);
    cv::put_u32(block, cv::kOffSignature, cv::kBlockSignature);
    cv::put_u32(block, cv::kOffDataLength, data_length);
}

// Holds one round trip: result is the transport's return, which is nonzero when the request never
// reached the board (31 by default in the fault tests), while status is the driver's word from the
// reply, made signed so that -1 reads as -1.
struct Reply {
    std::uint32_t result = 0;  // transact's return
    std::int32_t status = 0;
    std::uint32_t value = 0;
};

class Client {
public:
    // Keeps a reference to the rig, which must outlive the client; device picks the port, so on
    // the default rig devices 1 and 2 both reach board 1.
    explicit Client(cvsim::Rig& rig, int device = 0) : rig_(rig), device_(device) {}

    // One long request; only the header of the client's two blocks is
    // rewritten each time (the data area is never part of these requests).
    Reply request(std::uint32_t command, std::uint32_t address = 0, std::uint32_t value = 0) {
        std::uint8_t* in = in_.data();
        std::memset(in, 0, cv::kHeaderSize);
        cv::put_u32(in, cv::kOffCommand, command);
        cv::put_address(in, address);
        cv::put_u32(in, cv::kOffSize, 4);
        cv::put_u32(in, cv::kOffValue, value);
        cv::put_u32(in, cv::kOffSignature, cv::kBlockSignature);
        // Write-type commands get their reply in the request block itself, so the status and value
        // are read back from in; other commands reply into out_.
        const bool write = cv::is_write_type(command);
        std::uint8_t* reply = write ? in : out_.data();
        Reply r;
        r.result = rig_.transact(device_, in, reply, cv::kLongBlockSize);
        r.status = std::int32_t(cv::get_u32(reply, cv::kOffStatus));
        r.value = cv::get_u32(reply, cv::kOffValue);
        return r;
    }

    // The channel's operations: status, or -1 on transport failure.
    std::int32_t read_register(std::uint32_t address, std::uint32_t* value) {
        const Reply r = request(cv::kCmdReadRegister, address);
        if (r.result != 0) return -1;
        *value = r.value;
        return r.status;
    }
    std::int32_t write_register(std::uint32_t address, std::uint32_t value) {
        const Reply r = request(cv::kCmdWriteRegister, address, value);
        return r.result != 0 ? -1 : r.status;
    }
    std::int32_t read_flash_word(std::uint32_t address, std::uint32_t* value) {
        const Reply r = request(cv::kCmdReadFlashWord, address);
        if (r.result != 0) return -1;
        *value = r.value;
        return r.status;
    }
    std::int32_t write_flash_word(std::uint32_t address, std::uint32_t value) {
        const Reply r = request(cv::kCmdWriteFlashWord, address, value);
        return r.result != 0 ? -1 : r.status;
    }
    // On a transport failure read_register leaves v untouched, so the caller sees 0xDEADBEEF; a
    // nonzero driver status still delivers the reply's value.
    std::uint32_t rd(std::uint32_t address) {
        std::uint32_t v = 0xDEADBEEF;
        read_register(address, &v);
        return v;
    }
    void wr(std::uint32_t address, std::uint32_t value) { write_register(address, value); }
    std::uint32_t flash(std::uint32_t address) {
        std::uint32_t v = 0xDEADBEEF;
        read_flash_word(address, &v);
        return v;
    }

    // ---- flash primitive algorithms ----
    int lock_flash(std::uint32_t tries = 200001) {
        for (std::uint32_t i = 0; i < tries; ++i) {
            std::uint32_t v = 0;
            // A failed read or a nonzero driver status counts as not granted.
            if (read_register(0x0611C010, &v) != 0) v = 0;
            if (v != 0) {
                wr(0x08202100, 0x06A106A1);
                return 0;
            }
        }
        return -1;
    }
    // The release is a read of its own register; the value is ignored.
    void unlock_flash() { rd(0x0611C014); }
    // Polls bit 1 of the controller status at 0x09300004; the default limit gives exactly 20000000
    // reads when the command never completes.
    int wait_rom_done(std::uint32_t limit = 20000000) {
        for (std::uint32_t i = 0; i < limit; ++i) {
            std::uint32_t v = 0;
            if (read_register(0x09300004, &v) == 0 && (v & 2)) return 0;
        }
        return -1;
    }
    // Each pass issues the 0x05 command, waits for the controller and reads the result from
    // 0x09310018, stopping once bit 0 is clear. status starts at 1, so a controller timeout on the
    // first pass never ends the loop; a later timeout keeps the previous value, and a clear bit
    // then still returns -1. A limit of 1000 passes makes 1000 status reads.
    int wait_flash_ready(std::uint32_t passes = 20000001, std::uint32_t rom_limit = 20000000) {
        wr(0x09310010, 0);
        std::uint32_t status = 1;
        int last = 0;
        for (std::uint32_t i = 0; i < passes; ++i) {
            wr(0x09310004, 0x05);
            last = wait_rom_done(rom_limit);
            if (last == 0) status = rd(0x09310018);
            if (!(status & 1)) return last == 0 ? 0 : -1;
        }
        return -1;
    }
    int read_flash_status(std::uint32_t* status) {
        if (lock_flash() != 0) return -1;
        wr(0x09310004, 0x05);
        int r = wait_rom_done();
        if (r == 0) *status = rd(0x09310018);
        unlock_flash();
        return r == 0 ? 0 : -1;
    }
    // Sends 0x06, loads the new value into 0x0931000C, sends 0x01 and then waits for bit 0 to
    // clear; it takes no lock, so callers hold it if they need it.
    int write_flash_status(std::uint32_t value, std::uint32_t rom_limit = 20000000, std::uint32_t passes = 20000001) {
        wr(0x09310010, 0);
        wr(0x09310004, 0x06);
        if (wait_rom_done(rom_limit) != 0) return -1;
        wr(0x0931000C, value);
        wr(0x09310004, 0x01);
        if (wait_rom_done(rom_limit) != 0) return -1;
        return wait_flash_ready(passes, rom_limit);
    }
    int erase_sector(std::uint32_t address, std::uint32_t rom_limit = 20000000, std::uint32_t passes = 20000001) {
        if (lock_flash() != 0) return -1;
        wr(0x09310010, 0);
        wr(0x09310004, 0x06);
        // The result of this wait is not checked; only the erase's own wait below decides the
        // return.
        wait_rom_done(rom_limit);
        wr(0x09310008, address);
        wr(0x09310010, 3);
        wr(0x09310004, 0xD8);
        int r;
        if (wait_rom_done(rom_limit) != 0) {
            // Resets 0x09310010 to 0 after a controller timeout, so the next command does not
            // inherit the 3 written for the erase; the hung-erase fault test checks
            // rom.address_bytes is 0.
            wr(0x09310010, 0);
            r = -1;
        } else {
            r = wait_flash_ready(passes, rom_limit);
        }
        unlock_flash();
        return r;
    }
    int erase_flash(std::uint32_t rom_limit = 20000000, std::uint32_t passes = 20000001) {
        if (lock_flash() != 0) return -1;
        wr(0x09310010, 0);
        wr(0x09310004, 0x06);
        wait_rom_done(rom_limit);
        wr(0x09310008, 0);
        wr(0x09310004, 0xC7);
        int r = wait_rom_done(rom_limit) != 0 ? -1 : wait_flash_ready(passes, rom_limit);
        unlock_flash();
        return r;
    }
    // Writes status 0, then sends 0x06 again, which the chip-state tests see as the write-enable
    // latch left set. Either step failing gives 8, not -1, and no lock is taken.
    int unprotect_flash(std::uint32_t rom_limit = 20000000, std::uint32_t passes = 20000001) {
        const int s = write_flash_status(0, rom_limit, passes);
        wr(0x09310010, 0);
        wr(0x09310004, 0x06);
        const int w = wait_rom_done(rom_limit);
        return (s != 0 || w != 0) ? 8 : 0;
    }
    // Reads the status under the lock and writes it back with 0x08 set, which the chip-state tests
    // read as the top sectors protected. It waits for ready again, sends 0x04 and returns 9 when
    // that command's controller wait times out.
    int reprotect_flash() {
        std::uint32_t status = 0;
        if (read_flash_status(&status) != 0) return -1;
        if (write_flash_status(status | 8) == 0) wait_flash_ready();
        wr(0x09310004, 0x04);
        return wait_rom_done() != 0 ? 9 : 0;
    }
    void take_offline() {
        // Four cores spaced 0x100000 apart; writing 1 to each control register leaves no core
        // online in the chip-state tests.
        for (std::uint32_t c = 0; c < 4; ++c) wr(0x0710003C + c * 0x100000, 1);
    }
    void bring_online() {
        for (std::uint32_t c = 0; c < 4; ++c) {
            std::uint32_t v = 0;
            // Only a transport failure skips a core; any other status still writes the value just
            // read back to the same register.
            if (read_register(0x07100030 + c * 0x100000, &v) == -1) continue;
            wr(0x07100030 + c * 0x100000, v);
        }
    }
    // Word-by-word MD5 of a sector as md5_flash does (exclusion rule applied).
    cv::Md5Digest md5_sector(unsigned sector) {
        cv::Md5Service md5;
        md5.begin();
        lock_flash();
        for (std::uint32_t a = sector * 0x10000u; a < (sector + 1) * 0x10000u; a += 4) {
            std::uint32_t w = 0;
            read_flash_word(a, &w);
            w = cvsim::digest_word(a, w);
            std::uint8_t bytes[4] = {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
            md5.update(bytes, 4);
        }
        unlock_flash();
        cv::Md5Digest d{};
        md5.finish(d);
        return d;
    }

private:
    cvsim::Rig& rig_;
    int device_;
    // Both blocks are reused by every request; request() rewrites only the header, so the data
    // area keeps its initial zeros.
    Block in_{};
    Block out_{};
};

}  // namespace simtest
