/*
 * Turns a program's exit status and printed text into what it claimed. Status 0 means success and
 * kBoardHeld means another program held the board. Each line is tried first as an announced backup
 * and only otherwise as a success phrase. Because the backup test comes first, a line such as
 * "Backup file : ... completed successfully." claims its file and never the flash.
 */
#include "program_claims.h"

#include <sstream>

namespace cv::reliability {
namespace {

constexpr char kUpdateBackup[] = "Backup file : \"";
constexpr char kUpdateBackupEnd[] = "\" - completed successfully.";
constexpr char kBackupOf[] = "Backup of ";
constexpr char kWrittenTo[] = " written to ";
constexpr char kReadBack[] = " and read back";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool ends_with(const std::string& text, const char* end) {
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool says_success(const std::string& line) {
    if (contains(line, "successfully")) return true;
    // "... and read back", not "the file read back differs ..."
    return contains(line, "read back") && !contains(line, "differ") && !contains(line, " not ");
}

// The file a line announces as a good backup, or "".
std::string announced_backup(const std::string& line) {
    const std::size_t update = line.find(kUpdateBackup);
    if (update != std::string::npos && ends_with(line, kUpdateBackupEnd)) {
        // sizeof on these char arrays counts the terminating null, hence the -1. For `Backup file
        // : "b_v3" - completed successfully.`, first lands on b and the length stops before the
        // closing quote, giving b_v3.
        const std::size_t first = update + sizeof kUpdateBackup - 1;
        return line.substr(first, line.size() - (sizeof kUpdateBackupEnd - 1) - first);
    }
    // This form must begin the line. If " written to " is missing, the line gives no backup and is
    // then tried as a success phrase.
    if (line.rfind(kBackupOf, 0) == 0 && ends_with(line, kReadBack)) {
        const std::size_t to = line.find(kWrittenTo);
        if (to == std::string::npos) return {};
        const std::size_t first = to + sizeof kWrittenTo - 1;
        return line.substr(first, line.size() - (sizeof kReadBack - 1) - first);
    }
    return {};
}

}  // namespace

ProgramClaims claims_of(int status, const std::string& text) {
    ProgramClaims claims;
    claims.success = status == 0;
    claims.board_held = status == kBoardHeld;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Drops a trailing carriage return so CRLF output still matches the closing phrases.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string backup = announced_backup(line);
        if (!backup.empty()) {
            claims.backups.push_back(backup);
        } else if (says_success(line)) {
            claims.success = true;
            claims.success_lines.push_back(line);
        }
    }
    return claims;
}

}  // namespace cv::reliability
