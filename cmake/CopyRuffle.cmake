# cmake -DSOURCE=<fetched Ruffle> -DDESTINATION=<beside the program> -P CopyRuffle.cmake
# Copies Ruffle's files when the set-up fetched them; otherwise removes an old
# copy, so a build without Ruffle really has none.
if(EXISTS "${SOURCE}/ruffle.js")
  file(GLOB files LIST_DIRECTORIES false "${SOURCE}/*.js" "${SOURCE}/*.wasm" "${SOURCE}/LICENSE*")
  file(MAKE_DIRECTORY "${DESTINATION}")
  file(COPY ${files} DESTINATION "${DESTINATION}")
elseif(EXISTS "${DESTINATION}")
  file(REMOVE_RECURSE "${DESTINATION}")
endif()
