# The suite's version, from the project version, for the programs and the packages.
#
#   CV_VERSION_TEXT       "1.0.0"      shown by the programs and used by the packages
#   CV_VERSION_COMMAS     1,0,0,0      the numeric form of a VERSIONINFO resource
#   cv_version            an interface library: links in cv_version.h, which
#                         defines CV_VERSION_TEXT and CV_PRODUCT_NAME for C++
#   cv_add_version_info(TARGET DESCRIPTION "text")
#                         links cv_version into TARGET and, for Windows, adds
#                         a VERSIONINFO resource with the product name, the
#                         file description and the version
include_guard(GLOBAL)
set(CV_PRODUCT_NAME "Corvel Adapter Suite")
set(CV_COMPANY_NAME "Corvel")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(cv_version_${part} "${PROJECT_VERSION_${part}}")
  if(cv_version_${part} STREQUAL "")
    set(cv_version_${part} 0)
  endif()
endforeach()
set(CV_VERSION_TEXT "${cv_version_MAJOR}.${cv_version_MINOR}.${cv_version_PATCH}")
set(CV_VERSION_COMMAS "${cv_version_MAJOR},${cv_version_MINOR},${cv_version_PATCH},${cv_version_TWEAK}")

set(cv_version_dir ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cv_version.h.in ${cv_version_dir}/cv_version.h @ONLY)
add_library(cv_version INTERFACE)
target_include_directories(cv_version INTERFACE ${cv_version_dir})

function(cv_add_version_info target)
  cmake_parse_arguments(V "" "DESCRIPTION" "" ${ARGN})
  target_link_libraries(${target} PRIVATE cv_version)
  if(NOT WIN32)
    return()
  endif()
  enable_language(RC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(CV_FILE_TYPE VFT_DLL)
    set(CV_FILE_SUFFIX .dll)
  else()
    set(CV_FILE_TYPE VFT_APP)
    set(CV_FILE_SUFFIX .exe)
  endif()
  set(CV_TARGET_NAME ${target})
  set(CV_FILE_DESCRIPTION "${V_DESCRIPTION}")
  set(rc ${cv_version_dir}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/versioninfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
