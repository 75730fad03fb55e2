// The holder record and the lock file's name, shared by every kind of
// system lock.
#include <filesystem>

#include "board_claim_lock.h"

namespace cv {

// Cuts the text to 255 bytes so the newline always fits, then pads it with zero bytes to exactly
// kHolderRecordSize. For example, process 4242 of "adapterctl" gives "4242 adapterctl\n" followed
// by 240 zero bytes.
std::string holder_record_of(const ClaimHolder& holder) {
    std::string record = std::to_string(holder.process_id) + " " + holder.program;
    if (record.size() > kHolderRecordSize - 1) record.resize(kHolderRecordSize - 1);
    record += '\n';
    record.resize(kHolderRecordSize, '\0');
    return record;
}

// Accepts only digits, one space, a non-empty name and a newline, all within `size`. Anything
// else, such as a zero-filled or half-written record, yields an empty holder, which callers treat
// as not known.
ClaimHolder holder_from_record(const char* record, std::size_t size) {
    ClaimHolder holder;
    std::size_t i = 0;
    while (i < size && record[i] >= '0' && record[i] <= '9') holder.process_id = holder.process_id * 10 + std::uint64_t(record[i++] - '0');
    if (i == 0 || i >= size || record[i] != ' ') return {};
    std::size_t end = ++i;
    while (end < size && record[end] != '\n' && record[end] != '\0') ++end;
    if (end >= size || record[end] != '\n') return {};
    holder.program.assign(record + i, end - i);
    if (holder.program.empty()) return {};
    return holder;
}

std::string rig_board_lock_path(const std::string& rig_folder, int first_device) {
    return (std::filesystem::path(rig_folder) / ("board" + std::to_string(first_device) + ".claim")).string();
}

}  // namespace cv
