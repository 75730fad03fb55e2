# One-character console input for the operator prompts (a seam for tests),
# and failure texts that keep their place among the standard output lines.
include_guard(GLOBAL)
add_library(cv_console STATIC ${CMAKE_CURRENT_LIST_DIR}/console_input.cpp ${CMAKE_CURRENT_LIST_DIR}/console_output.cpp)
target_include_directories(cv_console PUBLIC ${CMAKE_CURRENT_LIST_DIR})
