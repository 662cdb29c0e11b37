enable_language(C)
# libimagequant for the wasm build, from Debian's source package: scripts/web unpacks it and
# names its folder in LUMACOIL_IMAGEQUANT_SOURCE. It stands in for the system library that
# photo/ links natively (PkgConfig::IMAGEQUANT).
set(LUMACOIL_IMAGEQUANT_SOURCE "" CACHE PATH "libimagequant's C sources (Debian's source package, unpacked)")
if(NOT EXISTS "${LUMACOIL_IMAGEQUANT_SOURCE}/libimagequant.h")
  message(FATAL_ERROR "LUMACOIL_IMAGEQUANT_SOURCE must name libimagequant's unpacked sources (scripts/web does)")
endif()


# libimagequant's own C code, built as its Makefile builds it, without OpenMP.
add_library(lumacoil_imagequant STATIC
  ${LUMACOIL_IMAGEQUANT_SOURCE}/blur.c
  ${LUMACOIL_IMAGEQUANT_SOURCE}/kmeans.c
  ${LUMACOIL_IMAGEQUANT_SOURCE}/libimagequant.c
  ${LUMACOIL_IMAGEQUANT_SOURCE}/mediancut.c
  ${LUMACOIL_IMAGEQUANT_SOURCE}/mempool.c
  ${LUMACOIL_IMAGEQUANT_SOURCE}/nearest.c
  ${LUMACOIL_IMAGEQUANT_SOURCE}/pam.c
  ${CMAKE_CURRENT_LIST_DIR}/stable_qsort.c)
set_target_properties(lumacoil_imagequant PROPERTIES LINKER_LANGUAGE C C_STANDARD 99)
# Its SSE code path, as on amd64 (emscripten maps those intrinsics onto wasm SIMD, exactly), so
# that its palettes are the native build's to the bit.
target_compile_options(lumacoil_imagequant PRIVATE -O3 -fno-math-errno -funroll-loops -fomit-frame-pointer -msse)
# Its run-time check for SSE asks the CPU unless the target is amd64, which wasm's emulation
# stands in for: __amd64 (a name only that check reads) says so.
target_compile_definitions(lumacoil_imagequant PRIVATE USE_SSE=1 __amd64=1)
# Its sorts, stable as glibc's (see ${CMAKE_CURRENT_LIST_DIR}/stable_qsort.c): the palette's by
# popularity, median cut's channels by variance and the nearest-colour tree's points by
# distance, where equals are common and their order decides the palette.
set_source_files_properties(${LUMACOIL_IMAGEQUANT_SOURCE}/libimagequant.c ${LUMACOIL_IMAGEQUANT_SOURCE}/mediancut.c
                            ${LUMACOIL_IMAGEQUANT_SOURCE}/nearest.c PROPERTIES
                            COMPILE_DEFINITIONS qsort=lumacoil_stable_qsort)
target_include_directories(lumacoil_imagequant SYSTEM PUBLIC ${LUMACOIL_IMAGEQUANT_SOURCE})

add_library(PkgConfig::IMAGEQUANT ALIAS lumacoil_imagequant)
