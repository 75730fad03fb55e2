// The flash word write request, kept apart from the channel's other
// requests: only the programs that rewrite the flash link it.
#include "flash_word_write.h"
#include "request_block.h"
#include "request_channel.h"

namespace cv {

std::int32_t write_flash_word(Session& session, std::uint32_t address, std::uint32_t value) {
    return send_word_write(session, kCmdWriteFlashWord, address, value);
}

}  // namespace cv
