# Project-wide compiler settings: warnings on and clean, optional sanitizers.
add_compile_options(-Wall -Wextra)
# GCC 12 reports impossible overlaps inside std::string concatenation
# (a known false positive of -Wrestrict at -O2); it says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(CV_WERROR)
  add_compile_options(-Werror)
endif()
if(CV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CV_FUZZ)
  # Coverage instrumentation for libFuzzer plus ASan and UBSan in every
  # library; the fuzz executables add the libFuzzer runtime (tests/fuzz).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
