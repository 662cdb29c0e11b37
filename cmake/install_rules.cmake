# What `cmake --install` and the Debian package put on a machine: every program that this
# build made, its man page, and the documents.
include(GNUInstallDirs)

# Debian wants man pages compressed with the highest level and no time stamp (gzip -9n). A
# machine without gzip installs them as they are.
find_program(LUMACOIL_GZIP gzip)

set(man_pages)
foreach(program pixcom dibcom comshot imgcom)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${program} is installed but has no man page: ${page}")
  endif()
  if(LUMACOIL_GZIP)
    set(compressed ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${LUMACOIL_GZIP} -9 -n -c ${page} > ${compressed}
      DEPENDS ${page} VERBATIM)
    list(APPEND man_pages ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(lumacoil_man_pages ALL DEPENDS ${man_pages})

# /usr/share/lumacoil/dos: PIXCOM.COM and DIBCOM.COM, when the build is told where the DOS
# build left them (scripts/package runs scripts/dos --build and passes build-dos), and the
# README.TXT in DOS form that goes with them (packaging/dos/README.TXT, with CR LF endings).
set(LUMACOIL_DOS_PROGRAMS "" CACHE PATH "Folder of PIXCOM.COM and DIBCOM.COM to install (the DOS build's)")
if(LUMACOIL_DOS_PROGRAMS)
  set(dos_readme ${PROJECT_BINARY_DIR}/packaging/dos/README.TXT)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT ${dos_readme} @ONLY NEWLINE_STYLE DOS)
  install(FILES ${LUMACOIL_DOS_PROGRAMS}/PIXCOM.COM ${LUMACOIL_DOS_PROGRAMS}/DIBCOM.COM ${dos_readme}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lumacoil/dos)
endif()

# /usr/share/doc/lumacoil: the README, the licence, and Debian's copyright file, which names
# the licence that Debian keeps in /usr/share/common-licenses.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages the README links to, beside it as in the source tree, so that its links hold.
file(GLOB documents ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A package without a Debian revision is a native one; its changelog is changelog.gz.
if(LUMACOIL_GZIP)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${LUMACOIL_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(lumacoil_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
