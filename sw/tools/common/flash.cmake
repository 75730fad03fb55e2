# Flash primitives, digests, verification and the progress record, shared by
# the library and the console tool.
set(cv_flash_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(cv_flash STATIC
  ${cv_flash_dir}/digest_table.cpp
  ${cv_flash_dir}/flash_erase.cpp
  ${cv_flash_dir}/flash_lock.cpp
  ${cv_flash_dir}/flash_progress.cpp
  ${cv_flash_dir}/flash_protection.cpp
  ${cv_flash_dir}/flash_read.cpp
  ${cv_flash_dir}/flash_verify.cpp
  ${cv_flash_dir}/maintenance_bracket.cpp
  ${cv_flash_dir}/md5_digest.cpp
  ${cv_flash_dir}/processor_cores.cpp
  ${cv_flash_dir}/rom_controller.cpp
  ${cv_flash_dir}/user_sector_adoption.cpp
  ${cv_flash_dir}/user_sector_areas.cpp
  ${cv_flash_dir}/user_sector_journal.cpp
  ${cv_flash_dir}/user_sector_recovery.cpp
  ${cv_flash_dir}/user_sector_rewrite.cpp
  ${cv_flash_dir}/user_sector_tie.cpp
  ${cv_flash_dir}/user_sector_write_back.cpp
)
target_include_directories(cv_flash PUBLIC ${cv_flash_dir})
target_link_libraries(cv_flash PUBLIC cv_common cv_md5)
