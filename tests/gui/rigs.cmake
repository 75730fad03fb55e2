# GUI tests on rigs whose device numbers have gaps: every page must act on
# the board the tree selected. One program per rig; each builds and runs in
# a directory of its own that holds the program, a copy of adapterlib.dll,
# the ROM images the test writes beside the program and the backup files
# the updates leave, so that no other test program sees them. Screenshots
# go to the shared screenshots directory.
if(NOT TARGET adapterdesk_pages)
  return()
endif()

# cv_add_gui_rig_test(NAME RIG_SOURCE): the rig tests on the rig that
# RIG_SOURCE defines (RigUnderTest).
function(cv_add_gui_rig_test name rig_source)
  cv_add_gui_test(${name} gui_rig_fixture.cpp gui_rig_targets_test.cpp ${rig_source})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:adapterlib> ${dir})
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir})
endfunction()

# 10G Fiber on device 0, 10G Cable on device 2, no device 1.
cv_add_gui_rig_test(desk_gui_gap_rig_test gui_gap_rig.cpp)
# One 10G Cable on device 3, devices 0-2 absent.
cv_add_gui_rig_test(desk_gui_device3_rig_test gui_device3_rig.cpp)
