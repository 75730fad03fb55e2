# GUI tests of the three pages: one program on one rig (the default boards,
# two hardware tests failing on the first Twin 1G port). The Information
# test writes the adapter driver's registry instances into the test prefix.
if(NOT TARGET adapterdesk_pages)
  return()
endif()

cv_add_gui_test(desk_gui_pages_test
                gui_page_fixture.cpp
                gui_page_info_test.cpp
                gui_page_diag_test.cpp
                gui_page_flash_test.cpp)
