# Installation and packaging. `cmake --install build --prefix P` puts the
# programs into P/bin and their manual pages into P/share/man/man1;
# `cpack -G DEB` in the build folder makes a Debian package of the same.
# Included last from the top-level CMakeLists.txt: the rules look for the
# program targets defined above it.
include(GNUInstallDirs)

set(kst_man ${PROJECT_SOURCE_DIR}/man)
if(WIN32)
  # A folder to unpack anywhere: the programs, the README and the examples.
  set(kst_bin .)
  set(kst_doc .)
else()
  set(kst_bin ${CMAKE_INSTALL_BINDIR})
  set(kst_doc ${CMAKE_INSTALL_DOCDIR})
endif()
set(kst_examples ${kst_doc}/examples)

install(TARGETS kstconv RUNTIME DESTINATION ${kst_bin})
install(FILES examples/tune.mod DESTINATION ${kst_examples})
if(NOT WIN32)
  install(FILES ${kst_man}/kstconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(TARGETS PCMPREP RUNTIME DESTINATION ${kst_bin})
install(FILES examples/tone.wav DESTINATION ${kst_examples})
if(NOT WIN32)
  # The DOS name stays; on POSIX systems commands are typed in lower case.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links)
  file(CREATE_LINK PCMPREP ${CMAKE_CURRENT_BINARY_DIR}/links/pcmprep SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/links/pcmprep DESTINATION ${kst_bin})
  install(FILES ${kst_man}/PCMPREP.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(TARGETS kstdump RUNTIME DESTINATION ${kst_bin})
if(NOT WIN32)
  install(FILES ${kst_man}/kstdump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES README.md DESTINATION ${kst_doc})

set(CPACK_PACKAGE_NAME kestro)
set(CPACK_PACKAGE_VENDOR "kestro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MOD and WAVE converters for a DOS tracker playing through a GUS")
set(CPACK_PACKAGE_DESCRIPTION "kstconv turns 4-channel ProTracker MODs into Kestro modules,
PCMPREP turns WAVE files into .GUS samples, and kstdump shows and checks
a module: music prepared on a modern machine for a DOS tracker that plays
through a Gravis UltraSound card.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kestro)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kestro maintainers <kestro@invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
