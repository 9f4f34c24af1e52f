# Configure-time check of the link graph between the project's libraries:
#  - no quorvix_* library may reach itself through its links;
#  - no engine library may reach Qt Widgets, Gui or Multimedia, directly or
#    through any other library, so the engine stays usable without a display.
# Included once, at the end of the top-level CMakeLists.txt, when every target exists.
include_guard(GLOBAL)

# Engine libraries; those not (yet) defined as targets are ignored.
set(QUORVIX_ENGINE_LIBRARIES
  quorvix_hub
  quorvix_app
  quorvix_call
  quorvix_skype
  quorvix_skype_protocol
  quorvix_voice
  quorvix_record
  quorvix_audio
  quorvix_audio_pulse
  quorvix_library
  quorvix_net
  quorvix_online
  quorvix_flash
  quorvix_markup
  quorvix_platform
  quorvix_services
)
# What no engine library may reach.
set(QUORVIX_ENGINE_FORBIDDEN Qt6::Widgets Qt6::Gui Qt6::Multimedia)

option(QUORVIX_CHECK_LIBRARY_GRAPH "Check the library graph for circles and engine links to Qt Widgets/Gui/Multimedia" ON)
set(QUORVIX_GRAPH_SELFTEST "" CACHE STRING
  "Add a deliberate fault so the library graph check must fail: circle or gui")
set_property(CACHE QUORVIX_GRAPH_SELFTEST PROPERTY STRINGS "" circle gui)

# Every quorvix_* library (not executable) defined in <dir> and below, in the order
# the folders were added.
function(_quorvix_graph_collect dir out)
  set(found)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^quorvix_")
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
        list(APPEND found ${target})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quorvix_graph_collect("${sub}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The real name of a link entry, or "" when it is no target. Aliases and Qt's
# versionless shims (Qt::Gui links only Qt6::Gui) stand for the target behind them.
# A namespaced name that is not visible from here (imported in a sub-folder) is
# still a target by CMake's rules: it is kept, as a leaf.
function(_quorvix_graph_resolve name out)
  set(result "")
  foreach(step RANGE 8)
    if(TARGET "${name}")
      get_target_property(aliased "${name}" ALIASED_TARGET)
      if(aliased)
        set(name "${aliased}")
        continue()
      endif()
      get_target_property(versionless "${name}" _qt_is_versionless_target)
      if(versionless)
        get_target_property(behind "${name}" INTERFACE_LINK_LIBRARIES)
        list(LENGTH behind count)
        if(count EQUAL 1 AND TARGET "${behind}")
          set(name "${behind}")
          continue()
        endif()
      endif()
      set(result "${name}")
    elseif(name MATCHES "^[^$<>/]+::[^$<>/]+$")
      set(result "${name}")
    endif()
    break()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The targets one link entry names. Expressions that only wrap a link are
# unwrapped ($<LINK_ONLY:x>, which CMake writes for a static library's private
# links, is x); any other expression depends on the build and is skipped.
function(_quorvix_graph_entry_target entry out)
  set(inner "")
  if(entry MATCHES "^::@")
    # Marker CMake puts around links set from another folder.
  elseif(entry MATCHES "^\\$<(LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE|TARGET_NAME):(.*)>$")
    set(inner "${CMAKE_MATCH_2}")
  elseif(entry MATCHES "^\\$<TARGET_NAME_IF_EXISTS:(.*)>$")
    if(TARGET "${CMAKE_MATCH_1}")
      set(inner "${CMAKE_MATCH_1}")
    endif()
  elseif(entry MATCHES "^\\$<(LINK_LIBRARY|LINK_GROUP):[^,>]+,(.*)>$")
    string(REPLACE "," ";" inner "${CMAKE_MATCH_2}")
  elseif(NOT entry MATCHES "^\\$<")
    _quorvix_graph_resolve("${entry}" target)
    set(${out} "${target}" PARENT_SCOPE)
    return()
  endif()
  set(result)
  if(NOT inner STREQUAL "")
    _quorvix_graph_entry_targets("${inner}" result)
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The targets a list of link entries names. List splitting cuts generator
# expressions at their semicolons ("$<$<CONFIG:Debug>:a;b>" arrives as two
# items): the pieces are put back together before an entry is looked at.
function(_quorvix_graph_entry_targets items out)
  set(result)
  set(pending "")
  set(depth 0)
  foreach(item IN LISTS items)
    string(REGEX MATCHALL "\\$<" opens "${item}")
    string(REGEX MATCHALL ">" closes "${item}")
    list(LENGTH opens opened)
    list(LENGTH closes closed)
    if(depth GREATER 0)
      string(APPEND pending ";${item}")
    else()
      set(pending "${item}")
    endif()
    math(EXPR depth "${depth} + ${opened} - ${closed}")
    if(depth LESS_EQUAL 0)
      _quorvix_graph_entry_target("${pending}" targets)
      list(APPEND result ${targets})
      set(pending "")
      set(depth 0)
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The targets <target> links directly, privately or for its users.
function(_quorvix_graph_direct_links target out)
  set(entries)
  if(TARGET "${target}")
    get_target_property(type "${target}" TYPE)
    get_target_property(imported "${target}" IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own "${target}" LINK_LIBRARIES)
      if(own)
        list(APPEND entries ${own})
      endif()
    endif()
    get_target_property(usage "${target}" INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND entries ${usage})
    endif()
  endif()
  _quorvix_graph_entry_targets("${entries}" links)
  list(REMOVE_DUPLICATES links)
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

# Shortest chain of links from <from> to <to> as "from -> ... -> to", or "" when
# <to> is out of reach; with <from> equal to <to>, the shortest circle through it.
# Reads the graph the caller keeps in _quorvix_graph_links_<target>.
function(_quorvix_graph_path from to out)
  set(queue)
  set(seen)
  foreach(next IN LISTS "_quorvix_graph_links_${from}")
    if(NOT next IN_LIST seen)
      list(APPEND seen "${next}")
      list(APPEND queue "${next}")
      set("parent_${next}" "${from}")
    endif()
  endforeach()
  while(queue)
    list(POP_FRONT queue node)
    if(node STREQUAL to)
      set(path "${to}")
      set(current "${to}")
      while(TRUE)
        set(current "${parent_${current}}")
        set(path "${current} -> ${path}")
        if(current STREQUAL from)
          break()
        endif()
      endwhile()
      set(${out} "${path}" PARENT_SCOPE)
      return()
    endif()
    foreach(next IN LISTS "_quorvix_graph_links_${node}")
      if(NOT next IN_LIST seen)
        list(APPEND seen "${next}")
        list(APPEND queue "${next}")
        set("parent_${next}" "${node}")
      endif()
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# quorvix_check_library_graph(ENGINE <library>... FORBIDDEN <target>...)
# Fails the configuration naming every circle and every forbidden path found.
function(quorvix_check_library_graph)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "ENGINE;FORBIDDEN")
  _quorvix_graph_collect("${CMAKE_CURRENT_SOURCE_DIR}" libraries)

  set(engine)
  foreach(name IN LISTS ARG_ENGINE)
    if(TARGET "${name}")
      _quorvix_graph_resolve("${name}" target)
      list(APPEND engine "${target}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES engine)
  set(forbidden)
  foreach(name IN LISTS ARG_FORBIDDEN)
    _quorvix_graph_resolve("${name}" target)
    if(target)
      list(APPEND forbidden "${target}")
    endif()
  endforeach()

  # Every target reachable from the libraries, each with its direct links.
  set(nodes ${libraries} ${engine})
  list(REMOVE_DUPLICATES nodes)
  set(pending ${nodes})
  while(pending)
    list(POP_FRONT pending node)
    _quorvix_graph_direct_links("${node}" links)
    set("_quorvix_graph_links_${node}" "${links}")
    foreach(next IN LISTS links)
      if(NOT next IN_LIST nodes)
        list(APPEND nodes "${next}")
        list(APPEND pending "${next}")
      endif()
    endforeach()
  endwhile()

  set(problems)
  set(reaches FALSE)
  # A circle is reported once, from the first of its libraries in folder order.
  set(circles)
  foreach(library IN LISTS libraries)
    _quorvix_graph_path("${library}" "${library}" path)
    if(path STREQUAL "")
      continue()
    endif()
    string(REPLACE " -> " ";" members "${path}")
    list(POP_BACK members)
    list(SORT members)
    list(JOIN members "," key)
    if(NOT key IN_LIST circles)
      list(APPEND circles "${key}")
      list(APPEND problems "library graph has a circle: ${path}")
    endif()
  endforeach()

  foreach(library IN LISTS engine)
    foreach(target IN LISTS forbidden)
      _quorvix_graph_path("${library}" "${target}" path)
      if(NOT path STREQUAL "")
        list(APPEND problems "${library} reaches ${target}: ${path}")
        set(reaches TRUE)
      endif()
    endforeach()
  endforeach()

  list(LENGTH libraries library_count)
  list(LENGTH engine engine_count)
  list(JOIN forbidden ", " forbidden_text)
  if(problems)
    list(JOIN problems "\n  " problem_text)
    set(hint "")
    if(reaches)
      string(CONCAT hint "Engine libraries link Qt Core/Network/DBus only; widgets, painting "
        "and media belong to quorvix_ui and quorvix_unit.")
    endif()
    message(FATAL_ERROR "Library graph check failed:\n  ${problem_text}\n${hint}")
  endif()
  message(STATUS "library graph: ${library_count} libraries, no circle; "
    "${engine_count} engine libraries free of ${forbidden_text}")
endfunction()

# Deliberate faults, so a configuration can prove the check still catches them;
# asking for one runs the check even where it is switched off.
set(_quorvix_graph_engine ${QUORVIX_ENGINE_LIBRARIES})
if(QUORVIX_GRAPH_SELFTEST STREQUAL "circle")
  # INTERFACE libraries may link in a circle; CMake itself accepts it.
  add_library(quorvix_selftest_a INTERFACE)
  add_library(quorvix_selftest_b INTERFACE)
  target_link_libraries(quorvix_selftest_a INTERFACE quorvix_selftest_b)
  target_link_libraries(quorvix_selftest_b INTERFACE quorvix_selftest_a)
elseif(QUORVIX_GRAPH_SELFTEST STREQUAL "gui")
  add_library(quorvix_selftest_engine INTERFACE)
  target_link_libraries(quorvix_selftest_engine INTERFACE Qt6::Widgets)
  list(APPEND _quorvix_graph_engine quorvix_selftest_engine)
elseif(NOT QUORVIX_GRAPH_SELFTEST STREQUAL "")
  message(FATAL_ERROR "QUORVIX_GRAPH_SELFTEST is \"${QUORVIX_GRAPH_SELFTEST}\"; "
    "use circle, gui or leave it empty")
endif()

if(QUORVIX_CHECK_LIBRARY_GRAPH OR NOT QUORVIX_GRAPH_SELFTEST STREQUAL "")
  quorvix_check_library_graph(ENGINE ${_quorvix_graph_engine} FORBIDDEN ${QUORVIX_ENGINE_FORBIDDEN})
endif()
unset(_quorvix_graph_engine)
