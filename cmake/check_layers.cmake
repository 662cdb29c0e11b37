# The layers of the sources, and the check that keeps them, by the #include lines.
#
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
#       follows every include of every source in the table below, through the headers it
#       reaches, and fails naming each file, include and chain that breaks the table;
#   cmake -DPRINT_TABLE=ON -P check_layers.cmake
#       prints the table as Markdown, as the design document (docs/design.md) shows it;
#   cmake -DDESIGN_DOC=<file> -P check_layers.cmake
#       fails unless the document holds that Markdown between the marker lines.
cmake_minimum_required(VERSION 3.25)

# The allowed edges, the one place they are written. Each row: a layer's name, the files it
# holds, the layers it may include, and whether it may include POSIX headers.
# - Files: a folder ends in "/"; "*" stands for any part of a name. A file belongs to the first
#   row it matches, so a layer carved out of a folder comes before the folder's own row.
#   A folder with "*" (tools/*/) makes each of its subfolders a layer of its own, with the
#   row's rules: one tool may not include another.
# - May include: read as its closure, a layer may also reach what those layers may; "*" is
#   anything; "-" is nothing of the project. A layer may always include its own files.
# - POSIX: whether the layer may see an operating-system header, even through another
#   layer's header. The picture layers reach the host only through dos/'s interface, so
#   they build for any host, the browser's included.
# A layer whose files do not exist (yet) is skipped.
set(layer_table
  # layer            | files                      | may include                      | POSIX
  "viewer            | viewer/                    | -                                | no"
  "codec             | codec/                     | viewer                           | no"
  "hostio-cleanup    | hostio/cleanup/            | -                                | yes"
  "hostio            | hostio/                    | hostio-cleanup                   | yes"
  "dos               | dos/                       | hostio-cleanup                   | yes"
  "core              | core/                      | codec dos                        | no"
  "bmp               | bmp/                       | core                             | no"
  "profiles          | profiles/                  | bmp                              | no"
  # photo/'s rooms, each over the ones it builds on; the remap's vocabulary (indices, targets)
  # is a row of its own, so that quality may speak of indices without reaching the remaps.
  # The loader's reading of a file (the tools') apart from its decoding (the page's too).
  "photo-files       | photo/loader/file_bytes*   | photo-loader hostio              | no"
  "photo-loader      | photo/loader/              | photo-remap-terms photo-frame    | no"
  # Arithmetic that gives the same bits in every build, under the rooms that need it.
  "photo-maths       | photo/maths/               | -                                | no"
  "photo-frame       | photo/frame/               | codec photo-maths                | no"
  "photo-palette     | photo/palette/             | photo-frame                      | no"
  "photo-colour      | photo/colour/              | photo-palette                    | no"
  "photo-remap-terms | photo/remap/vocabulary.hpp | photo-palette                    | no"
  "photo-quality     | photo/quality/             | photo-remap-terms photo-colour   | no"
  "photo-remap       | photo/remap/               | photo-remap-terms photo-quality  | no"
  "photo-output      | photo/output/              | photo-remap-terms                | no"
  "photo-search      | photo/search/              | photo-remap photo-output         | no"
  "photo-names       | photo/names/               | -                                | no"
  # A file of photo/ outside its rooms belongs to none: it may include nothing of them.
  "photo             | photo/                     | codec                            | no"
  "pc                | pc/                        | codec                            | yes"
  "tools             | tools/*/                   | profiles photo-files photo-search photo-names pc | yes"
  "web               | web/                       | codec profiles dos photo-loader photo-search photo-names | no"
  "tests             | tests/                     | *                                | yes"
  "fuzz              | fuzz/                      | *                                | yes"
  "bench             | bench/                     | *                                | yes")

# Operating-system headers. The C library's own (<cstdio>, <cerrno>) are standard C++ and
# allowed everywhere; these are not. <csignal> belongs to the host layers, which own Ctrl-C.
set(os_headers
  "unistd\\.h" "fcntl\\.h" "signal\\.h" "csignal" "dirent\\.h" "pthread\\.h" "termios\\.h"
  "poll\\.h" "dlfcn\\.h" "pwd\\.h" "grp\\.h" "spawn\\.h" "sched\\.h" "semaphore\\.h" "strings\\.h"
  "libgen\\.h" "glob\\.h" "fnmatch\\.h" "syslog\\.h" "utime\\.h" "netdb\\.h" "ftw\\.h" "aio\\.h"
  "mqueue\\.h" "wordexp\\.h" "sys/[^>]*" "netinet/[^>]*" "arpa/[^>]*" "net/[^>]*" "linux/[^>]*"
  "windows\\.h" "io\\.h")
list(JOIN os_headers "|" os_alternatives)
set(os_header_rule "^<(${os_alternatives})>$")

# --- The table, read -------------------------------------------------------------------------

set(layers "")
foreach(row IN LISTS layer_table)
  string(REPLACE "|" ";" cells "${row}")
  list(TRANSFORM cells STRIP)
  list(GET cells 0 layer)
  list(GET cells 1 files)
  list(GET cells 2 allowed)
  list(GET cells 3 posix)
  list(APPEND layers ${layer})
  set(files_of_${layer} "${files}")
  set(posix_of_${layer} "${posix}")
  if(allowed STREQUAL "-")
    set(allowed "")
  endif()
  string(REPLACE " " ";" allowed "${allowed}")
  set(may_include_${layer} "${allowed}")
  # The files' pattern as a regular expression whose first group is the layer's home: the
  # folder matched, or the whole pattern for a layer of single files.
  string(REPLACE "." "\\." regex "${files}")
  string(REPLACE "*" "[^/]*" regex "${regex}")
  if(files MATCHES "/$")
    set(regex_of_${layer} "^(${regex})")
  else()
    set(regex_of_${layer} "^(${regex})$")
  endif()
  # Where to look for the layer's files: the pattern up to its first "*".
  string(REGEX REPLACE "[^/]*\\*.*$" "" root "${files}")
  set(root_of_${layer} "${root}")
endforeach()

foreach(layer IN LISTS layers)
  foreach(allowed IN LISTS may_include_${layer})
    if(NOT allowed STREQUAL "*" AND NOT allowed IN_LIST layers)
      message(FATAL_ERROR "layer table: ${layer} may include ${allowed}, which is no layer")
    endif()
  endforeach()
endforeach()

# The closure: each layer may reach what the layers it may include may reach.
foreach(layer IN LISTS layers)
  set(reach_of_${layer} "${may_include_${layer}}")
endforeach()
set(growing TRUE)
while(growing)
  set(growing FALSE)
  foreach(layer IN LISTS layers)
    set(reach "${reach_of_${layer}}")
    foreach(step IN LISTS reach_of_${layer})
      if(NOT step STREQUAL "*")
        list(APPEND reach ${reach_of_${step}})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES reach)
    list(LENGTH reach after)
    list(LENGTH reach_of_${layer} before)
    if(after GREATER before)
      set(reach_of_${layer} "${reach}")
      set(growing TRUE)
    endif()
  endforeach()
endwhile()

function(markdown_table out)
  set(text "| layer | its files | may include | and so may reach | POSIX headers |\n")
  string(APPEND text "|---|---|---|---|---|\n")
  foreach(layer IN LISTS layers)
    set(direct "${may_include_${layer}}")
    set(reach "${reach_of_${layer}}")
    if(direct STREQUAL "*")
      set(direct "anything")
      set(reach "anything")
    elseif(direct STREQUAL "")
      set(direct "nothing of the project")
      set(reach "nothing of the project")
    else()
      list(SORT reach)
      list(JOIN direct ", " direct)
      list(JOIN reach ", " reach)
    endif()
    string(APPEND text "| ${layer} | `${files_of_${layer}}` | ${direct} | ${reach} | ${posix_of_${layer}} |\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(PRINT_TABLE)
  markdown_table(table)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${table}")
  return()
endif()

if(DESIGN_DOC)
  # The block between these two lines of the document is the generated table, verbatim.
  set(begin_marker "<!-- The layer table, as cmake/check_layers.cmake prints it: -->")
  set(end_marker "<!-- End of the layer table. -->")
  file(READ "${DESIGN_DOC}" document)
  string(FIND "${document}" "${begin_marker}\n" begin)
  string(FIND "${document}" "\n${end_marker}" end)
  markdown_table(table)
  if(begin LESS 0 OR end LESS begin)
    message(FATAL_ERROR "${DESIGN_DOC} holds no layer table between the lines\n${begin_marker}\n"
                        "${end_marker}\nIt should hold:\n${table}")
  endif()
  string(LENGTH "${begin_marker}\n" marker_length)
  math(EXPR begin "${begin} + ${marker_length}")
  math(EXPR length "${end} + 1 - ${begin}")
  string(SUBSTRING "${document}" ${begin} ${length} shown)
  if(NOT shown STREQUAL table)
    message(FATAL_ERROR "${DESIGN_DOC} shows another layer table than the check keeps; it should "
                        "show:\n${table}")
  endif()
  message(STATUS "${DESIGN_DOC} shows the layer table the check keeps")
  return()
endif()

# --- The sources, read -----------------------------------------------------------------------

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P check_layers.cmake")
endif()
# A relative tree is taken from the current directory, as a command line means it.
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "layer check: ${SOURCE_DIR} is not a directory")
endif()

# Which layer a file (relative to the tree) belongs to, and its home: the tool's own folder
# for tools/*/, otherwise the layer. Empty for a file of no layer.
function(layer_of file out_layer out_home)
  foreach(layer IN LISTS layers)
    if(file MATCHES "${regex_of_${layer}}")
      set(matched "${CMAKE_MATCH_1}")
      set(home "${layer}")
      if(files_of_${layer} MATCHES "\\*.*/$")
        string(REGEX REPLACE "/$" "" home "${matched}")
      endif()
      set(${out_layer} "${layer}" PARENT_SCOPE)
      set(${out_home} "${home}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out_layer} "" PARENT_SCOPE)
  set(${out_home} "" PARENT_SCOPE)
endfunction()

# Reads a file's includes once: project_includes_<file> lists the files of the tree it
# includes, text_<file>_<target> the include as written, os_includes_<file> the
# operating-system headers. Anything else (the standard library, libvips, Unicorn) is outside.
macro(read_includes file)
  if(NOT DEFINED project_includes_${file})
    set(project_includes_${file} "")
    set(os_includes_${file} "")
    get_filename_component(folder "${file}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${file}" include_lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS include_lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" written "${line}")
      string(REGEX REPLACE "//.*$" "" written "${written}")
      string(STRIP "${written}" written)
      set(target "")
      if(written MATCHES "^\"(.*)\"$")
        # As the compiler looks: next to the file, then from the top of the tree.
        foreach(candidate "${folder}/${CMAKE_MATCH_1}" "${CMAKE_MATCH_1}")
          cmake_path(NORMAL_PATH candidate)
          if(NOT candidate MATCHES "^\\.\\./" AND EXISTS "${SOURCE_DIR}/${candidate}"
             AND NOT IS_DIRECTORY "${SOURCE_DIR}/${candidate}")
            set(target "${candidate}")
            break()
          endif()
        endforeach()
      elseif(written MATCHES "${os_header_rule}")
        list(APPEND os_includes_${file} "${written}")
      elseif(written MATCHES "^<(.*)>$")
        if(EXISTS "${SOURCE_DIR}/${CMAKE_MATCH_1}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${CMAKE_MATCH_1}")
          set(target "${CMAKE_MATCH_1}")
        endif()
      endif()
      if(NOT target STREQUAL "" AND NOT target IN_LIST project_includes_${file})
        list(APPEND project_includes_${file} "${target}")
        set("text_${file}_${target}" "${written}")
      endif()
    endforeach()
  endif()
endmacro()

set(violations 0)
# Reports one violation. `path` is the include as written in the source, then each file it
# leads through, the last the forbidden one.
function(report source path rule)
  list(POP_FRONT path written)
  list(PREPEND path "#include ${written}")
  list(JOIN path " -> " path)
  # One line each, unwrapped, so that it can be found by file and include.
  message(NOTICE "layer check: ${source}: ${path}: ${rule}")
  math(EXPR violations "${violations} + 1")
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

# Checks what one source reaches. The walk goes through the headers of other layers, as the
# compiler does, and stops at a forbidden file; it does not go through the source's own
# layer, whose headers are checked as sources themselves.
function(check_source source layer home)
  set(reach "${reach_of_${layer}}")
  set(queue "${source}")
  set(seen "${source}")
  set(reported "")
  while(queue)
    list(POP_FRONT queue file)
    read_includes("${file}")
    # The chain from the source to this file: the include written in the source, then the
    # headers passed through.
    if(file STREQUAL source)
      set(chain "")
    else()
      set(chain "${chain_to_${file}}")
    endif()
    if(NOT posix_of_${layer} STREQUAL "yes")
      foreach(os_header IN LISTS os_includes_${file})
        if(chain STREQUAL "")
          set(path "${os_header}")
        else()
          set(path "${chain};${os_header}")
        endif()
        report("${source}" "${path}" "${layer} may not include a POSIX header")
      endforeach()
    endif()
    foreach(target IN LISTS project_includes_${file})
      if(target IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${target}")
      if(chain STREQUAL "")
        set(chain_to_${target} "${text_${file}_${target}}")
      else()
        set(chain_to_${target} "${chain};${target}")
      endif()
      layer_of("${target}" target_layer target_home)
      if(target_home STREQUAL home)
        continue()
      endif()
      if(target_layer STREQUAL "")
        set(rule "${layer} may not include a file of no layer")
      elseif(target_layer IN_LIST reach AND NOT target_layer STREQUAL layer)
        list(APPEND queue "${target}")
        continue()
      else()
        set(rule "${home} may not include ${target_home}")
      endif()
      report("${source}" "${chain_to_${target}}" "${rule}")
    endforeach()
  endwhile()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(layer IN LISTS layers)
  if(IS_DIRECTORY "${SOURCE_DIR}/${root_of_${layer}}")
    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
         "${SOURCE_DIR}/${root_of_${layer}}*.hpp" "${SOURCE_DIR}/${root_of_${layer}}*.cpp"
         "${SOURCE_DIR}/${root_of_${layer}}*.h" "${SOURCE_DIR}/${root_of_${layer}}*.cc"
         "${SOURCE_DIR}/${root_of_${layer}}*.c")
  elseif(NOT files_of_${layer} MATCHES "[*]|/$" AND EXISTS "${SOURCE_DIR}/${files_of_${layer}}")
    # A layer of one file (photo/remap/vocabulary.hpp): that file.
    set(sources "${files_of_${layer}}")
  else()
    continue()
  endif()
  # npm's packages (the browser page's, in web/node_modules) are installed, not the project's.
  list(FILTER sources EXCLUDE REGEX "(^|/)node_modules/")
  list(SORT sources)
  foreach(source IN LISTS sources)
    layer_of("${source}" source_layer home)
    # A file matched by an earlier row is checked there; the layers that may include
    # anything have nothing to check.
    if(NOT source_layer STREQUAL layer)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT may_include_${layer} STREQUAL "*")
      check_source("${source}" "${layer}" "${home}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "layer check: no source of any layer in ${SOURCE_DIR}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) break the layers")
endif()
message(STATUS "The layers hold in ${SOURCE_DIR} (${checked} sources)")
