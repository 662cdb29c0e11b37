# Runs the layer check on a tree that breaks the layers and fails unless it fails with exactly
# the expected lines. The tree is given once by its full path and once relative to the current
# directory, which must find the same.
#
#   cmake -DCHECK=<check_layers.cmake> -DTREE=<tree> -DEXPECTED=<file of lines> -P expect_violations.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${EXPECTED}" expected REGEX "^layer check: ")
list(LENGTH expected expected_count)

get_filename_component(parent "${TREE}" DIRECTORY)
get_filename_component(name "${TREE}" NAME)
set(failures "")
foreach(run "full|${parent}|${TREE}" "relative|${parent}|${name}")
  string(REPLACE "|" ";" run "${run}")
  list(GET run 0 how)
  list(GET run 1 directory)
  list(GET run 2 tree)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" -P "${CHECK}"
                  WORKING_DIRECTORY "${directory}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCHALL "layer check: [^\n]*" printed "${output}")
  if(status EQUAL 0)
    string(APPEND failures "the ${how} path: the check passed\n")
  endif()
  foreach(line IN LISTS expected)
    if(NOT line IN_LIST printed)
      string(APPEND failures "the ${how} path: missing: ${line}\n")
    endif()
  endforeach()
  foreach(line IN LISTS printed)
    if(NOT line IN_LIST expected)
      string(APPEND failures "the ${how} path: unexpected: ${line}\n")
    endif()
  endforeach()
  if(NOT output MATCHES "${expected_count} include\\(s\\) break the layers")
    string(APPEND failures "the ${how} path: no count of ${expected_count}:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "The check names the ${expected_count} broken includes of ${TREE}, by either path")
