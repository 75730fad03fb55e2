// bootgen: writes boot-ROM sample files and a matching descriptor for the
// chosen board types, ready for the boot-ROM update (UpdateBios).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bootgen_files.h"
#include "sim_image_builder.h"

namespace {

const char kUsage[] =
    "usage: bootgen --type TYPE [--type TYPE ...] [options]\n"
    "Writes boot-ROM sample files (a boot and an init section of sector 0 per board type)\n"
    "and a descriptor naming them, one block per board type.\n"
    "  --type TYPE        board type of a block (repeatable): 10 Four 1G, 11 10G Fiber,\n"
    "                     12 Twin 1G, 13 10G Blade A, 14 10G Blade B, 15 10G Cable\n"
    "  --version X.Y.Z    boot-ROM version the descriptor installs (default 2.1.7)\n"
    "  --seed N           seed of the boot-ROM content (default: from type and version)\n"
    "  --dir DIR          directory for all files (default .)\n"
    "  --descriptor NAME  descriptor file name (default bootrom.txt)\n"
    "The descriptor names the files without a directory: run the update from DIR.\n"
    "Prints each path written. Exit status 0, 1 on a usage error, 2 when writing fails.\n";

// Prints the message, then the offending argument after a space when there is one, then the whole
// usage text. Returns the usage exit status 1.
int usage_error(const char* message, const char* argument) {
    std::fprintf(stderr, "bootgen: %s%s%s\n%s", message, argument ? " " : "", argument ? argument : "", kUsage);
    return 1;
}

// Base 0 takes decimal, 0x hex or leading-0 octal, so --type 0xB means 11. A leading '-' is
// rejected because strtoull would wrap a negative number. Trailing text, overflow (errno) or a
// value above max also fail.
bool parse_unsigned(const char* text, unsigned long long max, unsigned long long* out) {
    if (text == nullptr || *text == '\0' || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    cvsim::BootRomSample sample;
    std::string directory = ".";
    std::string descriptor = "bootrom.txt";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option except help takes the next argument as its value, so an option without a
        // following value fails here.
        if (i + 1 >= argc) return usage_error("missing value after", argv[i]);
        const char* value = argv[++i];
        unsigned long long number = 0;
        if (arg == "--type") {
            // Board types are 32-bit. A type given twice gets two descriptor blocks and has its
            // files written twice.
            if (!parse_unsigned(value, 0xFFFFFFFFull, &number)) return usage_error("bad board type", value);
            sample.board_types.push_back(std::uint32_t(number));
        } else if (arg == "--version") {
            if (!cvsim::parse_version(value, &sample.version)) return usage_error("bad version", value);
        } else if (arg == "--seed") {
            if (!parse_unsigned(value, ~0ull, &number)) return usage_error("bad seed", value);
            sample.seed = number;
        } else if (arg == "--dir") {
            directory = value;
        } else if (arg == "--descriptor") {
            descriptor = value;
        } else {
            // i has already moved onto the value, so the option itself is argv[i - 1].
            return usage_error("unknown option", argv[i - 1]);
        }
    }
    if (sample.board_types.empty()) return usage_error("--type is required", nullptr);

    std::vector<std::string> written;
    std::string error;
    const bool ok = cvsim::write_boot_rom_sample(sample, directory, descriptor, &written, &error);
    // Paths written before a failure are still printed, so the caller sees what is on disk.
    for (const std::string& path : written) std::printf("%s\n", path.c_str());
    if (ok) return 0;
    std::fprintf(stderr, "bootgen: %s\n", error.c_str());
    return 2;
}
