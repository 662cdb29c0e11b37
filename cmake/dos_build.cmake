# The DOS build (the "dos" preset; scripts/dos runs it): PIXCOM.COM and DIBCOM.COM in the
# build folder, from the same codec/, core/, bmp/ and dos/ as the Linux tools, on the DOS host
# and the freestanding start in dos/freestanding/.
enable_language(ASM)
add_subdirectory(dos)
add_subdirectory(viewer)
add_subdirectory(codec)
add_subdirectory(core)
add_subdirectory(bmp)

set(lumacoil_dos_script ${PROJECT_SOURCE_DIR}/dos/freestanding/dos.ld)
foreach(tool PIXCOM DIBCOM)
  string(TOLOWER ${tool} folder)
  add_executable(${folder}_com ${PROJECT_SOURCE_DIR}/tools/${folder}/dos_main.cpp)
  target_link_libraries(${folder}_com PRIVATE lumacoil_bmp lumacoil_core lumacoil_dos_start lumacoil_warnings)
  target_link_options(${folder}_com PRIVATE -Wl,-T,${lumacoil_dos_script} -Wl,-Map,${CMAKE_BINARY_DIR}/${tool}.map)
  set_target_properties(${folder}_com PROPERTIES OUTPUT_NAME ${tool} SUFFIX ".COM"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINK_DEPENDS ${lumacoil_dos_script})
endforeach()

# HOLD.COM, the DOS test stage's helper (tests/dosbox/): a run with less memory free, timed,
# or with Ctrl-C or a critical error at a given DOS call.
add_executable(hold_com ${PROJECT_SOURCE_DIR}/tests/dosbox/hold.cpp
               ${PROJECT_SOURCE_DIR}/tests/dosbox/dos_call_hook.S)
target_link_libraries(hold_com PRIVATE lumacoil_dos_start lumacoil_warnings)
target_link_options(hold_com PRIVATE -Wl,-T,${lumacoil_dos_script})
set_target_properties(hold_com PROPERTIES OUTPUT_NAME HOLD SUFFIX ".COM"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test LINK_DEPENDS ${lumacoil_dos_script})
