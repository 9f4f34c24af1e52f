# Compile options shared by every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
# The pitch shifter's float rounding must not change with contraction or fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(QUORVIX_WERROR)
  add_compile_options(-Werror)
endif()
if(QUORVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds every direct sub-folder of the current source folder that has a CMakeLists.txt,
# so a subsystem joins the build by existing.
function(quorvix_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${entry} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
