# The suite's version for the programs (VersionInfo.cmake), and what the
# Windows packages hold: the four programs and the README, side by side, as
# they run. scripts/package.sh makes the MSI (wixl, packaging/) and the
# portable ZIP (CPack, configured here) from the same files.
include(VersionInfo)

if(NOT WIN32)
  return()
endif()

# Installing (and CPack) builds only what it installs, not every test program:
# scripts/package.sh builds the packaged programs first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(cv_packaged_programs adapterlib adaptertest adapterdesk adapterctl)

# Runs once every target of the tree is defined: the programs are defined in
# their own folders, after this file is read. Each of the four is required.
function(cv_install_packaged_files)
  install(TARGETS ${cv_packaged_programs} RUNTIME DESTINATION . LIBRARY DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL cv_install_packaged_files)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "corvel-adapter-suite")
set(CPACK_PACKAGE_VENDOR "${CV_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CV_PRODUCT_NAME}: maintenance and diagnostics of Corvel network adapters")
set(CPACK_PACKAGE_VERSION "${CV_VERSION_TEXT}")
set(CPACK_PACKAGE_FILE_NAME "corvel-adapter-suite-${CV_VERSION_TEXT}-win64")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
