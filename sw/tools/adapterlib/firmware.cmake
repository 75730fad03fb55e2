# Firmware maintenance: ROM image files, full backup and restore, the
# firmware update.
set(cv_firmware_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(cv_firmware STATIC
  ${cv_firmware_dir}/backup_name.cpp
  ${cv_firmware_dir}/firmware_update.cpp
  ${cv_firmware_dir}/flash_backup.cpp
  ${cv_firmware_dir}/rom_image.cpp
  ${cv_firmware_dir}/vpd_area.cpp
)
target_include_directories(cv_firmware PUBLIC ${cv_firmware_dir})
target_link_libraries(cv_firmware PUBLIC cv_board cv_flash cv_common)
