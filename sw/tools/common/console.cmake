# One-character console input for the operator prompts (a seam for tests).
include_guard(GLOBAL)
add_library(cv_console STATIC ${CMAKE_CURRENT_LIST_DIR}/console_input.cpp)
target_include_directories(cv_console PUBLIC ${CMAKE_CURRENT_LIST_DIR})
