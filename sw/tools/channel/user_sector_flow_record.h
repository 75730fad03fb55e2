// The sector 62 flow in progress, if any: the journal it writes and the
// journals it took over from an interrupted rewrite. Each Session holds
// one (session.h).
#pragma once

#include <string>
#include <vector>

namespace cv {

struct UserSectorFlowRecord {
    bool active = false;
    std::string journal;
    std::vector<std::string> taken_over;
};

}  // namespace cv
