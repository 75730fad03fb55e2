# Boot-ROM update, sector-0 backup and MAC address programming.
include(${CMAKE_CURRENT_LIST_DIR}/../common/console.cmake)
add_library(cv_bootrom_mac STATIC
  ${CMAKE_CURRENT_LIST_DIR}/boot_descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bootrom_update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mac_programming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sector0_backup.cpp
)
target_include_directories(cv_bootrom_mac PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(cv_bootrom_mac PUBLIC cv_board cv_flash cv_common cv_console)
