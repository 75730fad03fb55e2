# The three pages of the desktop tool (Information, Diagnostics, Flash
# Update) and the system device queries. Their window-free logic builds
# everywhere and is unit-tested natively; the page windows only for Windows.
set(cv_pages_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(adapterdesk_pages_logic STATIC
    ${cv_pages_dir}/desk_text.cpp
    ${cv_pages_dir}/device_queries.cpp
    ${cv_pages_dir}/diag_logic.cpp
    ${cv_pages_dir}/flash_page_logic.cpp
    ${cv_pages_dir}/flash_stage_display.cpp
    ${cv_pages_dir}/info_fill.cpp
    ${cv_pages_dir}/info_texts.cpp
    ${cv_pages_dir}/memory_ranges.cpp
    ${cv_pages_dir}/network_address.cpp
    ${cv_pages_dir}/progress_bar_model.cpp
    ${cv_pages_dir}/system_device_queries.cpp
    ${cv_pages_dir}/version_check.cpp)
target_include_directories(adapterdesk_pages_logic PUBLIC ${cv_pages_dir})
# Record offsets and the update stage labels: header-only constants shared
# with the library (which the desktop tool never links).
target_include_directories(adapterdesk_pages_logic PRIVATE ${cv_pages_dir}/../common)
target_link_libraries(adapterdesk_pages_logic PUBLIC adapterdesk_logic)

if(WIN32)
  add_library(adapterdesk_pages STATIC
      ${cv_pages_dir}/device_queries_win32.cpp
      ${cv_pages_dir}/flash_workers.cpp
      ${cv_pages_dir}/net_devices_win32.cpp
      ${cv_pages_dir}/page_exports_win32.cpp
      ${cv_pages_dir}/page_diag.cpp
      ${cv_pages_dir}/page_flash.cpp
      ${cv_pages_dir}/page_info.cpp
      ${cv_pages_dir}/path_chooser_win32.cpp)
  target_include_directories(adapterdesk_pages PRIVATE ${cv_pages_dir}/../adapterlib)
  # The Flash Update page ends an operation with the restart prompt.
  target_link_libraries(adapterdesk_pages
      PUBLIC adapterdesk_dialog adapterdesk_pages_logic adapterdesk_restart
      PRIVATE advapi32 comctl32 comdlg32 ole32 shell32)
endif()
