# cmake -P LibraryGraphTest.cmake, with
#   QUORVIX_SOURCE  the source folder holding cmake/LibraryGraph.cmake
#   WORK_DIR        a folder of its own for the throw-away configurations
#   GENERATOR, MAKE_PROGRAM  to configure them with
# Configures the fake project in library-graph/ once per case and holds the
# library graph check to exactly the problems each case has.
cmake_minimum_required(VERSION 3.25)

foreach(required QUORVIX_SOURCE WORK_DIR GENERATOR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "LibraryGraphTest.cmake needs -D${required}=...")
  endif()
endforeach()

set(failures 0)
set(end_marker "probe: configuration went past the library graph check")
set(failed_header "Library graph check failed:")

# probe(<name> EXPECT_PASS|EXPECT_FAIL [STATUS <line>] [PROBLEMS <line>...] [ARGS <cache setting>...])
# PROBLEMS lists every circle and reach line the check must print, and no other.
function(probe name outcome)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "STATUS" "PROBLEMS;ARGS")
  set(build "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${build}")
  set(generator_args -G "${GENERATOR}")
  if(MAKE_PROGRAM)
    list(APPEND generator_args "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/library-graph" -B "${build}"
            ${generator_args} "-DQUORVIX_SOURCE=${QUORVIX_SOURCE}" ${ARG_ARGS}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

  set(errors)
  if(result EQUAL 0)
    list(APPEND errors "the configuration succeeded, though the probe always ends in an error")
  endif()
  string(FIND "${output}" "${end_marker}" at_end)
  string(FIND "${output}" "${failed_header}" at_failure)
  if(outcome STREQUAL "EXPECT_PASS")
    if(at_end EQUAL -1 OR NOT at_failure EQUAL -1)
      list(APPEND errors "the check stopped the configuration of a clean graph")
    endif()
  else()
    if(NOT at_end EQUAL -1 OR at_failure EQUAL -1)
      list(APPEND errors "the check let a faulty graph through")
    endif()
  endif()
  if(ARG_STATUS)
    string(FIND "${output}" "-- ${ARG_STATUS}\n" at_status)
    if(at_status EQUAL -1)
      list(APPEND errors "status line missing: ${ARG_STATUS}")
    endif()
  elseif(output MATCHES "library graph: [0-9]+ libraries")
    list(APPEND errors "a failing check printed the passing status line")
  endif()

  string(REGEX MATCHALL "(library graph has a circle|quorvix_[a-z_]+ reaches [A-Za-z0-9_:]+): [^\n]*"
    printed "${output}")
  set(expected ${ARG_PROBLEMS})
  list(SORT printed)
  list(SORT expected)
  if(NOT "${printed}" STREQUAL "${expected}")
    string(REPLACE ";" "\n    " printed_text "${printed}")
    string(REPLACE ";" "\n    " expected_text "${expected}")
    list(APPEND errors "problems printed:\n    ${printed_text}\n  expected:\n    ${expected_text}")
  endif()

  if(errors)
    string(REPLACE ";" "\n  " error_text "${errors}")
    message("FAIL ${name}:\n  ${error_text}\n--- output ---\n${output}--------------")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  else()
    message("ok   ${name}")
  endif()
endfunction()

set(clean_status
  "library graph: 9 libraries, no circle; 7 engine libraries free of Qt6::Widgets, Qt6::Gui, Qt6::Multimedia")

# Static, shared, object, module and interface libraries count; the executable
# does not; the Debug-only link to Qt6::Widgets is not followed.
probe(clean EXPECT_PASS STATUS "${clean_status}" ARGS -DPROBE_CASE=clean)

# Closed by a private link set from a sub-folder; each circle is named once,
# though every library on it reaches itself.
probe(circle EXPECT_FAIL
  ARGS -DPROBE_CASE=circle
  PROBLEMS
    "library graph has a circle: quorvix_hub -> quorvix_record -> quorvix_voice -> quorvix_app -> quorvix_hub"
    "library graph has a circle: quorvix_platform -> quorvix_hub -> quorvix_record -> quorvix_voice -> quorvix_app -> quorvix_platform")

# Through a private link ($<LINK_ONLY:...>), imported targets, Qt's versionless
# Qt::Gui, an imported static library's $<LINK_ONLY:...> and an alias; the
# library outside the engine (quorvix_unit) may link widgets.
probe(gui EXPECT_FAIL
  ARGS -DPROBE_CASE=gui
  PROBLEMS
    "quorvix_app reaches Qt6::Gui: quorvix_app -> quorvix_platform -> Qt6::Multimedia -> Qt6::Gui"
    "quorvix_app reaches Qt6::Multimedia: quorvix_app -> quorvix_platform -> Qt6::Multimedia"
    "quorvix_voice reaches Qt6::Gui: quorvix_voice -> quorvix_app -> quorvix_platform -> Qt6::Multimedia -> Qt6::Gui"
    "quorvix_voice reaches Qt6::Multimedia: quorvix_voice -> quorvix_app -> quorvix_platform -> Qt6::Multimedia"
    "quorvix_record reaches Qt6::Gui: quorvix_record -> quorvix_voice -> quorvix_app -> quorvix_platform -> Qt6::Multimedia -> Qt6::Gui"
    "quorvix_record reaches Qt6::Multimedia: quorvix_record -> quorvix_voice -> quorvix_app -> quorvix_platform -> Qt6::Multimedia"
    "quorvix_online reaches Qt6::Gui: quorvix_online -> Probe::Codec -> Qt6::Gui"
    "quorvix_online reaches Qt6::Multimedia: quorvix_online -> quorvix_app -> quorvix_platform -> Qt6::Multimedia"
    "quorvix_markup reaches Qt6::Widgets: quorvix_markup -> Qt6::Widgets"
    "quorvix_markup reaches Qt6::Gui: quorvix_markup -> Qt6::Widgets -> Qt6::Gui"
    "quorvix_platform reaches Qt6::Gui: quorvix_platform -> Qt6::Multimedia -> Qt6::Gui"
    "quorvix_platform reaches Qt6::Multimedia: quorvix_platform -> Qt6::Multimedia")

# The deliberate faults a real configuration can be given.
probe(selftest_circle EXPECT_FAIL
  ARGS -DPROBE_CASE=clean -DQUORVIX_GRAPH_SELFTEST=circle
  PROBLEMS "library graph has a circle: quorvix_selftest_a -> quorvix_selftest_b -> quorvix_selftest_a")
probe(selftest_gui EXPECT_FAIL
  ARGS -DPROBE_CASE=clean -DQUORVIX_GRAPH_SELFTEST=gui
  PROBLEMS
    "quorvix_selftest_engine reaches Qt6::Widgets: quorvix_selftest_engine -> Qt6::Widgets"
    "quorvix_selftest_engine reaches Qt6::Gui: quorvix_selftest_engine -> Qt6::Widgets -> Qt6::Gui")

# Switched off, the check lets even a circle through.
probe(switched_off EXPECT_PASS ARGS -DPROBE_CASE=circle -DQUORVIX_CHECK_LIBRARY_GRAPH=OFF)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} library graph case(s) failed; their configurations are in ${WORK_DIR}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
