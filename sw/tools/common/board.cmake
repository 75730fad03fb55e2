# Board records and report, diagnostic test requests, and the console
# tool's temperature monitor (kept in this library so it can be tested).
set(cv_board_adaptertest_dir ${CMAKE_CURRENT_LIST_DIR}/../adaptertest)
add_library(cv_board STATIC
  ${CMAKE_CURRENT_LIST_DIR}/board_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diag_requests.cpp
  ${cv_board_adaptertest_dir}/temperature_monitor.cpp
)
target_include_directories(cv_board PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${cv_board_adaptertest_dir})
target_link_libraries(cv_board PUBLIC cv_flash cv_common)
