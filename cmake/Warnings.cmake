# Project-wide compiler settings: warnings on and clean, optional sanitizers.
add_compile_options(-Wall -Wextra)
if(CV_WERROR)
  add_compile_options(-Werror)
endif()
if(CV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
