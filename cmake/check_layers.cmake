# The layers of the sources, checked by their #include lines:
#   codec/, core/, bmp/, viewer/, photo/
#                                 run on any host through dos/: no POSIX header, and nothing of
#                                 the emulated PC (pc/), the programs (tools/) or the tests;
#   viewer/                       the viewer's bytes alone: nothing of codec/, core/ or bmp/;
#   codec/                        the format over plain memory: nothing of dos/, core/, bmp/,
#                                 photo/ or hostio/, so that every front end can build on it alone;
#   core/                         below bmp/ and photo/: the BMP import plugs into the run
#                                 sequence from above;
#   dos/                          the DOS services: nothing of pictures (codec/, core/, bmp/,
#                                 viewer/, photo/), nor of pc/, tools/ or the tests.
#   hostio/                       the host files of the project's own tools: POSIX, and
#                                 nothing of the project (dos/ builds on it, not it on dos/);
#   web/                          the browser page: the libraries, PIXCOM's and DIBCOM's
#                                 profiles and imgcom's size limits, nothing of pc/, the tests,
#                                 hostio/, comshot, imgcom or libvips.
# A directory that does not exist (yet) is skipped.
#
# cmake -DSOURCE_DIR=<tree> -P check_layers.cmake   fails, naming each file, line and include
# that breaks a rule.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P check_layers.cmake")
endif()

# POSIX and other operating-system headers: the C library's own (<cstdio>, <cerrno>) are
# standard C++ and allowed; these are not. <csignal> is left to dos/, which owns Ctrl-C.
set(os_headers
  "unistd\\.h" "fcntl\\.h" "signal\\.h" "csignal" "dirent\\.h" "pthread\\.h" "termios\\.h"
  "poll\\.h" "dlfcn\\.h" "pwd\\.h" "grp\\.h" "spawn\\.h" "sched\\.h" "semaphore\\.h" "strings\\.h"
  "libgen\\.h" "glob\\.h" "fnmatch\\.h" "syslog\\.h" "utime\\.h" "netdb\\.h" "ftw\\.h" "aio\\.h"
  "mqueue\\.h" "wordexp\\.h" "sys/[^>]*" "netinet/[^>]*" "arpa/[^>]*" "net/[^>]*" "linux/[^>]*"
  "windows\\.h" "io\\.h")
list(JOIN os_headers "|" os_alternatives)
set(os_rule "<(${os_alternatives})>")
set(no_tools_pc_tests "\"(\\.\\./)*(pc|tools|tests)/")

set(rules
  # directory | forbidden include (a regex on the text after #include) | why
  "codec|${os_rule}|a POSIX header in a layer that reaches the host only through dos/"
  "core|${os_rule}|a POSIX header in a layer that reaches the host only through dos/"
  "bmp|${os_rule}|a POSIX header in a layer that reaches the host only through dos/"
  "viewer|${os_rule}|a POSIX header in a layer that reaches the host only through dos/"
  "photo|${os_rule}|a POSIX header in a layer that reaches the host only through dos/"
  "codec|${no_tools_pc_tests}|the emulated PC, a program or a test in the shared logic"
  "core|${no_tools_pc_tests}|the emulated PC, a program or a test in the shared logic"
  "bmp|${no_tools_pc_tests}|the emulated PC, a program or a test in the shared logic"
  "viewer|${no_tools_pc_tests}|the emulated PC, a program or a test in the shared logic"
  "photo|${no_tools_pc_tests}|the emulated PC, a program or a test in the shared logic"
  "viewer|\"(\\.\\./)*(codec|core|bmp|photo|dos|hostio)/|the viewer's bytes depend on nothing else"
  "codec|\"(\\.\\./)*(dos|core|bmp|photo|hostio)/|the format depends on the viewer's bytes alone"
  "core|\"(\\.\\./)*(bmp|photo)/|a layer above the run sequence in the shared logic"
  "dos|\"(\\.\\./)*(codec|core|bmp|viewer|photo)/|pictures in the DOS services"
  "dos|${no_tools_pc_tests}|the emulated PC, a program or a test in the DOS services"
  "hostio|\"(\\.\\./)*(core|codec|bmp|viewer|photo|dos|pc|tools|tests|web)/|the host files depend on nothing of the project"
  "web|\"(\\.\\./)*(pc|tests|hostio)/|the emulated PC, a test or the tools' host files in the browser page"
  "web|\"(\\.\\./)*tools/(comshot|imgcom)/|a modern tool's own code in the browser page"
  "web|\"(\\.\\./)*photo/loader/(preview|decode_cost)|libvips' side of photo/ in the browser page")

set(violations 0)
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  # The regex itself holds "|": the first part is the directory, the last the reason.
  list(GET parts 0 dir)
  list(POP_BACK parts why)
  list(REMOVE_AT parts 0)
  list(JOIN parts "|" forbidden)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${dir})
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.hpp ${SOURCE_DIR}/${dir}/*.cpp
       ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cc)
  foreach(source ${sources})
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" included "${line}")
      string(REGEX REPLACE "[ \t]*//.*$" "" included "${included}")
      if(included MATCHES "^(${forbidden})")
        # One line each, unwrapped, so that it can be found by file and include.
        message(NOTICE "layer check: ${source}: #include ${included}: ${why}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) break the layers")
endif()
message(STATUS "The layers hold in ${SOURCE_DIR}")
