// The usage text of adaptertest.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The 20 usage lines; the first names the program as it was typed.
std::string usage_text(std::string_view program_name);

}  // namespace cv
