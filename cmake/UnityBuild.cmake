# Unity builds (MERROW_UNITY_BUILD): every target compiles its .cpp files several to a translation
# unit, which parses the heavy Qt, GStreamer and JSON headers once per batch instead of once per file.
# CI builds this way (scripts/test); day-to-day builds need not, since an edit then recompiles its
# whole batch.
#
# Names a file keeps for itself (anonymous-namespace helpers, `static` functions, constants, classes
# defined in a .cpp, macros) meet the other files of their batch there. merrow_check_unity_names()
# makes every build (unity or not) start with cmake/check_unity_names.py, which fails with the two
# files when one target's files define the same such name, before anything compiles. A file that
# must stay alone sets the source property SKIP_UNITY_BUILD_INCLUSION.
option(MERROW_UNITY_BUILD "Compile each target's sources in batches (CMake unity builds)" OFF)
if(MERROW_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # GCC takes every .cpp of a batch for a header and warns when a class there holds a type of its
  # anonymous namespace, meant for headers shared by several files. Builds without batches still warn.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

function(_merrow_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _merrow_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Call once, after every target is defined.
function(merrow_check_unity_names)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND)
    if(MERROW_UNITY_BUILD)
      message(FATAL_ERROR "MERROW_UNITY_BUILD needs python3 to check the sources' file-local names")
    endif()
    message(STATUS "python3 not found: the file-local names are not checked for unity builds")
    return()
  endif()
  _merrow_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  set(checked_targets)
  set(all_sources)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(count 0)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      string(FIND "${path}" "${CMAKE_SOURCE_DIR}/" at)
      if(NOT at EQUAL 0)
        continue()
      endif()
      get_source_file_property(alone ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        continue()
      endif()
      string(APPEND lines "${target}\t${path}\n")
      list(APPEND all_sources ${path})
      math(EXPR count "${count} + 1")
    endforeach()
    if(count GREATER 1)
      list(APPEND checked_targets ${target})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES all_sources)

  set(dir ${CMAKE_BINARY_DIR}/unity_names)
  # Rewritten only when the list changes, so that the check reruns only when a source does.
  file(WRITE ${dir}/sources.txt.new "${lines}")
  configure_file(${dir}/sources.txt.new ${dir}/sources.txt COPYONLY)
  set(script ${CMAKE_SOURCE_DIR}/cmake/check_unity_names.py)
  add_custom_command(OUTPUT ${dir}/checked
    COMMAND ${Python3_EXECUTABLE} ${script} ${dir}/sources.txt ${dir}/checked
    DEPENDS ${script} ${dir}/sources.txt ${all_sources}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Checking the sources' file-local names for the unity build"
    VERBATIM)
  add_custom_target(merrow_unity_names DEPENDS ${dir}/checked)
  foreach(target ${checked_targets})
    add_dependencies(${target} merrow_unity_names)
  endforeach()
endfunction()
