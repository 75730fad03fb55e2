#include "boot_descriptor.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "leading_decimal.h"
#include "result_codes.h"
#include "session.h"

namespace cv {
namespace {

constexpr char kCommentStart = '#';
constexpr char kLineFeed = '\n';
constexpr char kSeparator = '=';
constexpr long kMaxMajorMinor = 0xFF;
constexpr long kMaxBuild = 0xFFFF;
// Leading decimal numbers stop growing here; anything above is too large anyway.
constexpr long kDecimalCap = 1000000;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool is_known_name(const char* name) {
    return std::strcmp(name, kTokenBoardType) == 0 || std::strcmp(name, kTokenVersion) == 0 ||
           std::strcmp(name, kTokenAddress) == 0 || std::strcmp(name, kTokenFile) == 0;
}

bool is_numeric_name(const char* name) {
    return std::strcmp(name, kTokenAddress) == 0 || std::strcmp(name, kTokenBoardType) == 0;
}

// Integer with automatic base detection, used up completely. Values of
// 32-bit signed or unsigned range are kept as their 32 bits.
bool convert_number(const char* text, std::int32_t& number) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::uint32_t>::max())
        return false;
    number = std::int32_t(std::uint32_t(value));
    return true;
}

// The line without its line feed, with the name before the first "=" and
// the value after the last one.
void split_line(const char* line, const char* separator, TokenRecord& record) {
    const std::size_t name_length = std::size_t(separator - line);
    std::memcpy(record.name, line, name_length);
    record.name[name_length] = '\0';
    const char* value = std::strrchr(line, kSeparator) + 1;
    std::size_t value_length = std::strlen(value);
    if (value_length > 0 && value[value_length - 1] == kLineFeed) --value_length;
    std::memcpy(record.value, value, value_length);
    record.value[value_length] = '\0';
}

// The line as it stands, its own line end included, so a refused line that
// ended in a line feed shows an empty line after it.
void report_invalid_line(Session& session, const char* line) { std::fprintf(session.err, "invalid line: %s\n", line); }

// Cuts `text` at its last "." and reads the number after it; false when
// there is no dot or the dot starts the text.
bool take_last_field(char* text, long& value) {
    char* dot = std::strrchr(text, '.');
    if (dot == nullptr || dot == text) return false;
    *dot = '\0';
    value = leading_decimal(dot + 1, kDecimalCap);
    return true;
}

bool fits(long value, long max) { return value >= 0 && value <= max; }

// Adds one token line to the block when the block selection takes it.
std::int32_t collect(Session& session, const TokenRecord& record, std::uint32_t board_type, bool& collecting,
                     DescriptorBlock& block, const char* path) {
    if (std::strcmp(record.name, kTokenBoardType) == 0) collecting = std::uint32_t(record.number) == board_type;
    if (!collecting) return 0;
    if (block.count == kMaxTokenRecords) {
        std::fprintf(session.err, "Too many lines in the block of board type %u in %s (at most %u)\n",
                     unsigned(board_type), path, unsigned(kMaxTokenRecords));
        return result::kUnusable;
    }
    block.records[block.count++] = record;
    return 0;
}

}  // namespace

std::int32_t parse_descriptor_line(Session& session, const char* line, TokenRecord& record) {
    const std::size_t length = std::strlen(line);
    if (length >= kDescriptorLineLimit) {
        std::fprintf(session.err, "line too long (at most %u characters): %.*s...\n",
                     unsigned(kDescriptorLineLimit - 2), int(kDescriptorLineLimit - 2), line);
        return result::kLineTooLong;
    }
    if (line[0] == kCommentStart || line[0] == kLineFeed) return result::kNoToken;
    record = TokenRecord{};
    const char* separator = std::strchr(line, kSeparator);
    if (separator == nullptr) {
        report_invalid_line(session, line);
        return result::kUnusable;
    }
    split_line(line, separator, record);
    if (is_numeric_name(record.name) && !convert_number(record.value, record.number)) return result::kUnusable;
    if (!is_known_name(record.name)) {
        report_invalid_line(session, line);
        return result::kUnusable;
    }
    return 0;
}

std::int32_t read_descriptor(Session& session, const char* path, std::uint32_t board_type, DescriptorBlock& block) {
    block.count = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(session.path_of(path).string().c_str(), "rb"));
    if (!file) {
        std::fprintf(session.err, "Cannot open %s for reading\n", path);
        return result::kFileError;
    }
    char line[kDescriptorLineBuffer];
    bool collecting = false;
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        TokenRecord record{};
        const std::int32_t parsed = parse_descriptor_line(session, line, record);
        if (parsed == result::kNoToken) continue;
        if (parsed != 0) return result::kUnusable;
        if (collect(session, record, board_type, collecting, block, path) != 0) return result::kUnusable;
    }
    return 0;
}

std::int32_t parse_bootrom_version(Session& session, const char* text, BootRomVersion& version) {
    char work[kVersionTextLimit + 1];
    const std::size_t length = std::strlen(text);
    if (length > kVersionTextLimit) {
        std::fprintf(session.err, "Version text %s is longer than %u characters\n", text, unsigned(kVersionTextLimit));
        return result::kVersionRefused;
    }
    std::memcpy(work, text, length + 1);
    long build = 0;
    long minor = 0;
    if (!take_last_field(work, build) || !take_last_field(work, minor)) return result::kVersionRefused;
    const long major = leading_decimal(work, kDecimalCap);
    if (!fits(major, kMaxMajorMinor) || !fits(minor, kMaxMajorMinor) || !fits(build, kMaxBuild)) {
        std::fprintf(session.err, "Version %s does not fit major.minor.build (at most %ld.%ld.%ld)\n", text,
                     kMaxMajorMinor, kMaxMajorMinor, kMaxBuild);
        return result::kVersionRefused;
    }
    version.major = std::uint8_t(major);
    version.minor = std::uint8_t(minor);
    version.build = std::uint16_t(build);
    return 0;
}

}  // namespace cv
