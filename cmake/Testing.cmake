# cv_add_gtest(NAME name SOURCES ... LIBS ...)
# One CTest entry per test program: under Wine every program start costs a
# second or two, so the cases of one program run in one process. Every test
# program is an owner like a program of the suite: its main installs the
# transport CV_NIC_SIM asks for, and its tests may reach the simulator's.
function(cv_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} cv_sim_transport cv_gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
