# Installed layout and packages (cpack -G DEB, cpack -G TGZ).
include(GNUInstallDirs)

install(TARGETS kavroscan kavrocheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed where gzip is at hand, as Debian
# and most Unix systems keep them.
find_program(KAVROSCAN_GZIP gzip)
foreach(page kavroscan kavrocheck)
  set(manual ${PROJECT_SOURCE_DIR}/doc/${page}.1)
  if(KAVROSCAN_GZIP AND NOT WIN32)
    add_custom_command(OUTPUT ${page}.1.gz
      COMMAND ${KAVROSCAN_GZIP} -9 -n -c ${manual} > ${page}.1.gz
      DEPENDS ${manual} VERBATIM)
    add_custom_target(${page}_manual ALL DEPENDS ${page}.1.gz)
    set(manual ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz)
  endif()
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES samples/demo.prg samples/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/samples)
install(PROGRAMS examples/check-folder.sh examples/check-parallel.sh examples/check-zip.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(KAVROSCAN_MAINTAINER "Kavroscan developers <kavroscan@example.org>"
    CACHE STRING "Maintainer field of the packages")

set(CPACK_PACKAGE_NAME kavroscan)
set(CPACK_PACKAGE_VENDOR "The Kavroscan developers")
set(CPACK_PACKAGE_CONTACT "${KAVROSCAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find KERNAL calls in C64 programs that decide KAVRO compatibility")
set(CPACK_PACKAGE_DESCRIPTION "Kavroscan reads a Commodore 64 program file (or any file of bytes) and
reports every JSR/JMP absolute and every zero-page or absolute STA, STX,
STY, INC and DEC whose operand is a KERNAL routine, variable or vector
that decides whether the program works with KAVRO, each marked
compatible or incompatible, followed by a summary of counts.
kavrocheck does the same for whole collections: folders, D64/D71/D81 disk
images, T64 tape images, Lynx archives, PC64 files and CRT cartridges,
with one verdict per program as a table, CSV or JSON Lines.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME "kavroscan-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVROSCAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps computes the dependencies; a static build has none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
