// romgen: writes a ROM image file (4 MiB, byte n = flash address n) for a
// board type: board-information record, firmware content, user area with
// the chosen versions, MAC slots and serial number, VPD area, reserved area,
// copy of sector 0, and a correct sector digest table.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board_types.h"
#include "sim_digest.h"
#include "sim_image_builder.h"
#include "sim_flash_storage.h"
#include "sim_rig_file.h"

namespace {

const char kUsage[] =
    "usage: romgen --type TYPE [options]\n"
    "Writes a 4 MiB Corvel ROM image with a valid layout, VPD area and sector digest table.\n"
    "  --type TYPE        board type: 10 Four 1G, 11 10G Fiber, 12 Twin 1G, 13 10G Blade A,\n"
    "                     14 10G Blade B, 15 10G Cable (any number is accepted with --out)\n"
    "  --serial SERIAL    serial number stored in the image (default: one that fits the\n"
    "                     type's image name: MG.., MX.., MT.., MZ.., VM.., CK..)\n"
    "  --firmware X.Y.Z   firmware version (default 3.4.120)\n"
    "  --bootrom X.Y.Z    boot-ROM version (default 1.2.7)\n"
    "  --mac MAC          MAC address of the next port slot (repeatable; default: slots erased)\n"
    "  --no-vpd           leave the VPD area erased (first byte 0xFF)\n"
    "  --blank-sector61   first word of sector 61 zero (the flash test skips the sector)\n"
    "  --seed N           seed of the firmware content (default: from type and version)\n"
    "  --out FILE         write to FILE\n"
    "  --dir DIR          write to DIR (made when missing) under the image name chosen by\n"
    "                     board type and serial letters, e.g. fiber_romimage (default: --dir .)\n"
    "Prints the path written. Exit status 0, 1 on a usage error, 2 when writing fails.\n";

// Prints the message, then the argument after one space when it is given, then the full usage
// text, all to stderr; returns 1 so callers can return it as the exit status.
int usage_error(const char* message, const char* argument) {
    std::fprintf(stderr, "romgen: %s%s%s\n%s", message, argument ? " " : "", argument ? argument : "", kUsage);
    return 1;
}

// The type's sample serial; a type outside the table gets Twin 1G's, whose
// letters name no image.
const char* default_serial(std::uint32_t type) {
    // A null row means the type is not in the board table, so the fallback looks up type 12
    // instead.
    const cv::BoardType* row = cv::find_board_type(type);
    return row ? row->sample_serial : cv::find_board_type(12)->sample_serial;
}

// Base 0 lets strtoull take decimal, 0x-prefixed hex or 0-prefixed octal, so "0x0C" and "12" both
// give 12. Empty text, trailing characters ("12a" leaves end at 'a'), an ERANGE overflow, a value
// above max, or a leading '-' (which strtoull would otherwise wrap to a huge value) all return
// false and leave *out unchanged.
bool parse_unsigned(const char* text, unsigned long long max, unsigned long long* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > max || text[0] == '-') return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    cvsim::ImageConfig config;
    bool have_type = false, have_serial = false;
    std::string out_file, out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Peeks at the next argument so that every option needing a value can be rejected before
        // take() reads past argv.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Advancing i here makes the loop skip the consumed value; after the call, argv[i] is the
        // value, which is what the error messages below quote.
        auto take = [&]() { return argv[++i]; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--no-vpd") {
            config.vpd = false;
        } else if (arg == "--blank-sector61") {
            config.sector61_first_word_zero = true;
        } else if (value == nullptr) {
            // Any other option in last position ends here, including an unknown one, which is
            // reported as a missing value rather than as an unknown option.
            return usage_error("missing value after", argv[i]);
        } else if (arg == "--type") {
            unsigned long long v = 0;
            if (!parse_unsigned(take(), 0xFFFFFFFFull, &v)) return usage_error("bad board type", argv[i]);
            // The parse limit of 0xFFFFFFFF means this cast never truncates.
            config.board_type = std::uint32_t(v);
            have_type = true;
        } else if (arg == "--serial") {
            const char* serial = take();
            if (std::strlen(serial) > 32) return usage_error("serial number longer than 32 characters:", serial);
            config.serial = serial;
            have_serial = true;
        } else if (arg == "--firmware") {
            if (!cvsim::parse_version(take(), &config.firmware)) return usage_error("bad version", argv[i]);
        } else if (arg == "--bootrom") {
            if (!cvsim::parse_version(take(), &config.boot_rom)) return usage_error("bad version", argv[i]);
        } else if (arg == "--mac") {
            cvsim::MacAddress mac;
            if (!cvsim::parse_mac(take(), &mac)) return usage_error("bad MAC address", argv[i]);
            // At most 128 MACs are kept. The limit is checked after parsing, so a malformed
            // address is reported before the count.
            if (config.macs.size() >= 128) return usage_error("too many MAC addresses", nullptr);
            config.macs.push_back(mac);
        } else if (arg == "--seed") {
            unsigned long long v = 0;
            // ~0ull lets the seed take the full 64-bit range.
            if (!parse_unsigned(take(), ~0ull, &v)) return usage_error("bad seed", argv[i]);
            config.firmware_seed = v;
        } else if (arg == "--out") {
            // When an option is repeated, the last value given wins.
            out_file = take();
        } else if (arg == "--dir") {
            out_dir = take();
        } else {
            return usage_error("unknown option", argv[i]);
        }
    }
    if (!have_type) return usage_error("--type is required", nullptr);
    // An explicit --out path is written as given. Only --dir or the default derives a name, so
    // both cannot be combined.
    if (!out_file.empty() && !out_dir.empty()) return usage_error("give --out or --dir, not both", nullptr);
    // Filled in after the loop so that --type and --serial may come in any order.
    if (!have_serial) config.serial = default_serial(config.board_type);

    std::string path = out_file;
    if (path.empty()) {
        std::string name;
        // A nonzero code means the type and serial letters select no image name; the code is
        // printed in the message.
        const int code = cvsim::rom_image_name(config.board_type, config.serial, &name);
        if (code != 0) {
            std::fprintf(stderr, "romgen: board type %u with serial %s has no image name (code %d); use --out FILE\n",
                         unsigned(config.board_type), config.serial.c_str(), code);
            return 1;
        }
        path = cvsim::join_path(out_dir.empty() ? "." : out_dir, name);
        // The folder of images is made as it would be for an update.
        std::error_code made;
        // The error_code overload keeps a failure here from throwing. If the folder cannot be
        // made, the failure shows up as a write error and exit status 2. With no --dir, the
        // current directory is used and nothing is created.
        if (!out_dir.empty()) std::filesystem::create_directories(out_dir, made);
    }
    const std::vector<std::uint8_t> image = cvsim::build_image(config);
    std::string error;
    if (!cvsim::write_whole_file(path, image.data(), image.size(), &error)) {
        std::fprintf(stderr, "romgen: %s\n", error.c_str());
        return 2;
    }
    // Only the path goes to stdout, so a script can capture it directly.
    std::printf("%s\n", path.c_str());
    return 0;
}
