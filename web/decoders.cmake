# The decoders' libraries for the wasm build, from Debian's source packages at the versions the
# native build links (scripts/web unpacks them into LUMACOIL_DECODER_SOURCES), so that the
# page decodes a picture as imgcom does. They stand in for the system libraries that
# photo/loader links natively (PkgConfig::DECODERS, PNG::PNG).
#
# The libraries that build with CMake (libpng, libjpeg-turbo, libtiff, libwebp, and TIFF's
# codecs: LERC, liblzma, libzstd) are built by their own CMake files, each as a project of its
# own with this build's toolchain, static, without tools, tests, threads or SIMD (wasm has
# neither CPU detection nor the x86 assembly), and installed into one folder. zlib, giflib,
# Little CMS, libexif and JBIG-KIT are compiled here from their C files, as their Makefiles
# compile them.
include(ExternalProject)

set(LUMACOIL_DECODER_SOURCES "" CACHE PATH "The decoders' unpacked source packages (scripts/web unpacks them)")
foreach(package zlib libpng1.6 libjpeg-turbo tiff libwebp giflib lcms2 libexif jbigkit lerc xz-utils libzstd)
  if(NOT EXISTS "${LUMACOIL_DECODER_SOURCES}/${package}")
    message(FATAL_ERROR "LUMACOIL_DECODER_SOURCES must hold ${package}'s unpacked source package (scripts/web does)")
  endif()
endforeach()

set(decoders_prefix ${PROJECT_BINARY_DIR}/decoders)
file(MAKE_DIRECTORY ${decoders_prefix}/include)
# Optimised for speed where photos spend their decoding time (JPEG, PNG and zlib's inflate),
# for size elsewhere: the page's download is what every visitor pays.
set(decoders_for_size -DCMAKE_C_FLAGS_RELEASE=-Os\ -DNDEBUG)
set(decoders_common_args
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${decoders_prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_FIND_ROOT_PATH=${decoders_prefix}
  -DCMAKE_PREFIX_PATH=${decoders_prefix}
  # CMake's check_type_size misreads emscripten's objects: wasm32's sizes, given.
  -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
  -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4)
set(jpeg_library ${decoders_prefix}/lib/libjpeg.a)
set(png_library ${decoders_prefix}/lib/libpng16.a)
set(tiff_library ${decoders_prefix}/lib/libtiff.a)
set(webp_library ${decoders_prefix}/lib/libwebp.a)
set(webpdemux_library ${decoders_prefix}/lib/libwebpdemux.a)
set(lerc_library ${decoders_prefix}/lib/libLerc.a)
set(lzma_library ${decoders_prefix}/lib/liblzma.a)
set(zstd_library ${decoders_prefix}/lib/libzstd.a)

# zlib's CMake file names the Windows resource file that Debian's source leaves out: its C
# files, as its Makefile builds them.
set(zlib ${LUMACOIL_DECODER_SOURCES}/zlib)
add_library(lumacoil_zlib STATIC ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c
            ${zlib}/infback.c ${zlib}/inffast.c ${zlib}/inflate.c ${zlib}/inftrees.c ${zlib}/trees.c
            ${zlib}/uncompr.c ${zlib}/zutil.c)
target_include_directories(lumacoil_zlib SYSTEM PUBLIC ${zlib})
set(zlib_library $<TARGET_FILE:lumacoil_zlib>)
set(zlib_args -DZLIB_LIBRARY=${zlib_library} -DZLIB_INCLUDE_DIR=${zlib})

ExternalProject_Add(decoder_jpeg
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/libjpeg-turbo
  CMAKE_ARGS ${decoders_common_args} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF
             -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  BUILD_BYPRODUCTS ${jpeg_library}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a ${jpeg_library}
          COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/jpeglib.h <SOURCE_DIR>/jmorecfg.h <SOURCE_DIR>/jerror.h
                  <BINARY_DIR>/jconfig.h ${decoders_prefix}/include)
set(jpeg_args -DJPEG_LIBRARY=${jpeg_library} -DJPEG_INCLUDE_DIR=${decoders_prefix}/include)

ExternalProject_Add(decoder_png
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/libpng1.6
  DEPENDS lumacoil_zlib
  CMAKE_ARGS ${decoders_common_args} ${zlib_args} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF
             -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
  BUILD_BYPRODUCTS ${png_library})

# TIFF's codecs beside zlib and JPEG, as Debian's libtiff has them: JBIG (JBIG-KIT, compiled
# here from its C files), LERC, LZMA, ZSTD and WebP.
set(jbigkit ${LUMACOIL_DECODER_SOURCES}/jbigkit/libjbig)
add_library(lumacoil_jbig STATIC ${jbigkit}/jbig.c ${jbigkit}/jbig_ar.c)
target_include_directories(lumacoil_jbig SYSTEM PUBLIC ${jbigkit})
set(jbig_args -DJBIG_LIBRARY=$<TARGET_FILE:lumacoil_jbig> -DJBIG_INCLUDE_DIR=${jbigkit})

ExternalProject_Add(decoder_lerc
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/lerc
  CMAKE_ARGS ${decoders_common_args} ${decoders_for_size} -DCMAKE_CXX_FLAGS_RELEASE=-Os\ -DNDEBUG
  BUILD_BYPRODUCTS ${lerc_library})
set(lerc_args -DLERC_LIBRARY=${lerc_library} -DLERC_INCLUDE_DIR=${decoders_prefix}/include)

# liblzma's CMake file asks for threads: emscripten's C library has them without a flag, as
# stubs, which its single-threaded decoder (the one libtiff uses) never calls. Its test of
# byte order misreads emscripten's objects as check_type_size does: wasm32's, given.
ExternalProject_Add(decoder_lzma
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/xz-utils
  CMAKE_ARGS ${decoders_common_args} ${decoders_for_size} -DCMAKE_C_BYTE_ORDER=LITTLE_ENDIAN
             -DCREATE_XZ_SYMLINKS=OFF -DCREATE_LZMA_SYMLINKS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target liblzma
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/liblzma.a ${lzma_library}
          COMMAND ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/src/liblzma/api ${decoders_prefix}/include
  BUILD_BYPRODUCTS ${lzma_library})
set(lzma_args -DLIBLZMA_LIBRARY=${lzma_library} -DLIBLZMA_INCLUDE_DIR=${decoders_prefix}/include
              -DLIBLZMA_HAS_AUTO_DECODER=TRUE -DLIBLZMA_HAS_EASY_ENCODER=TRUE -DLIBLZMA_HAS_LZMA_PRESET=TRUE)

ExternalProject_Add(decoder_zstd
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/libzstd/build/cmake
  CMAKE_ARGS ${decoders_common_args} ${decoders_for_size} -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON
             -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
  BUILD_BYPRODUCTS ${zstd_library})
set(zstd_args -DZSTD_LIBRARY=${zstd_library} -DZSTD_INCLUDE_DIR=${decoders_prefix}/include
              -DZSTD_HAVE_DECOMPRESS_STREAM=TRUE)

ExternalProject_Add(decoder_webp
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/libwebp
  CMAKE_ARGS ${decoders_common_args} ${decoders_for_size} -DWEBP_ENABLE_SIMD=OFF -DWEBP_USE_THREAD=OFF -DWEBP_BUILD_ANIM_UTILS=OFF
             -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF
             -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
             -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
  BUILD_BYPRODUCTS ${webp_library} ${webpdemux_library})

set(webp_args -DWebP_LIBRARY=${webp_library} -DWebP_INCLUDE_DIR=${decoders_prefix}/include)

ExternalProject_Add(decoder_tiff
  SOURCE_DIR ${LUMACOIL_DECODER_SOURCES}/tiff
  DEPENDS lumacoil_zlib decoder_jpeg lumacoil_jbig decoder_lerc decoder_lzma decoder_zstd decoder_webp
  # Every codec of Debian's libtiff but libdeflate's Deflate, which zlib reads to the same pixels.
  CMAKE_ARGS ${decoders_common_args} ${decoders_for_size} ${zlib_args} ${jpeg_args} ${jbig_args} ${lerc_args}
             ${lzma_args} ${zstd_args} ${webp_args} -Dtiff-tools=OFF -Dtiff-tests=OFF
             -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djbig=ON
             -Dlerc=ON -Dlzma=ON -Dzstd=ON -Dwebp=ON -Dlibdeflate=OFF -Djpeg12=OFF -Dld-version-script=OFF
  BUILD_BYPRODUCTS ${tiff_library})

# The static libraries the build made, by the names photo/loader links.
function(lumacoil_imported_decoder name library step)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${library})
  target_include_directories(${name} SYSTEM INTERFACE ${decoders_prefix}/include)
  add_dependencies(${name} ${step})
endfunction()
lumacoil_imported_decoder(lumacoil_jpeg ${jpeg_library} decoder_jpeg)
lumacoil_imported_decoder(lumacoil_png ${png_library} decoder_png)
lumacoil_imported_decoder(lumacoil_tiff ${tiff_library} decoder_tiff)
lumacoil_imported_decoder(lumacoil_webp ${webp_library} decoder_webp)
lumacoil_imported_decoder(lumacoil_webpdemux ${webpdemux_library} decoder_webp)
lumacoil_imported_decoder(lumacoil_lerc ${lerc_library} decoder_lerc)
lumacoil_imported_decoder(lumacoil_lzma ${lzma_library} decoder_lzma)
lumacoil_imported_decoder(lumacoil_zstd ${zstd_library} decoder_zstd)
target_link_libraries(lumacoil_png INTERFACE lumacoil_zlib)
target_link_libraries(lumacoil_tiff INTERFACE lumacoil_jpeg lumacoil_zlib lumacoil_jbig lumacoil_lerc lumacoil_lzma
                      lumacoil_zstd lumacoil_webp)
target_link_libraries(lumacoil_webpdemux INTERFACE lumacoil_webp)

set(giflib ${LUMACOIL_DECODER_SOURCES}/giflib)
add_library(lumacoil_gif STATIC ${giflib}/dgif_lib.c ${giflib}/gif_err.c ${giflib}/gifalloc.c ${giflib}/gif_hash.c
            ${giflib}/openbsd-reallocarray.c)
target_include_directories(lumacoil_gif SYSTEM PUBLIC ${giflib})

set(lcms2 ${LUMACOIL_DECODER_SOURCES}/lcms2)
file(GLOB lcms2_sources ${lcms2}/src/*.c)
add_library(lumacoil_lcms2 STATIC ${lcms2_sources})
target_include_directories(lumacoil_lcms2 SYSTEM PUBLIC ${lcms2}/include)

# libexif without translations. Its configure script writes two headers: config.h (here it
# says only that) and libexif/_stdint.h, which names the C library's <stdint.h>.
set(libexif ${LUMACOIL_DECODER_SOURCES}/libexif)
set(libexif_config ${PROJECT_BINARY_DIR}/libexif-config)
file(GLOB_RECURSE libexif_sources ${libexif}/libexif/*.c)
file(WRITE ${libexif_config}/config.h "/* libexif without NLS */\n#define GETTEXT_PACKAGE \"libexif-12\"\n")
file(WRITE ${libexif_config}/libexif/_stdint.h "#include <stdint.h>\n")
add_library(lumacoil_exif STATIC ${libexif_sources})
target_include_directories(lumacoil_exif PRIVATE ${libexif}/libexif)
target_include_directories(lumacoil_exif SYSTEM PUBLIC ${libexif_config} ${libexif})

foreach(library lumacoil_zlib lumacoil_gif lumacoil_lcms2 lumacoil_exif lumacoil_jbig)
  set_target_properties(${library} PROPERTIES LINKER_LANGUAGE C C_STANDARD 99)
  target_compile_options(${library} PRIVATE -w)
endforeach()
target_compile_options(lumacoil_zlib PRIVATE -O2)
foreach(library lumacoil_gif lumacoil_lcms2 lumacoil_exif lumacoil_jbig)
  target_compile_options(${library} PRIVATE -Os)
endforeach()

add_library(lumacoil_decoders INTERFACE)
target_link_libraries(lumacoil_decoders INTERFACE lumacoil_jpeg lumacoil_tiff lumacoil_webpdemux lumacoil_webp
                      lumacoil_gif lumacoil_lcms2 lumacoil_exif)
add_library(PkgConfig::DECODERS ALIAS lumacoil_decoders)
add_library(PNG::PNG ALIAS lumacoil_png)
