# Installation and packaging. `cmake --install build --prefix P` puts the
# programs into P/bin and their manual pages into P/share/man/man1, and
# the README, LICENSE and NEWS.md into P/share/doc/kestro; `cpack -G DEB`
# in the build folder makes a Debian package of the same, with the files
# a Debian package holds in place of LICENSE and NEWS.md (the component
# "debian", which no plain install takes).
# Included last from the top-level CMakeLists.txt: the rules look for the
# program targets defined above it.
include(GNUInstallDirs)

set(kst_man ${PROJECT_BINARY_DIR}/man)
set(kst_man1 ${CMAKE_INSTALL_MANDIR}/man1)
if(WIN32)
  # A folder to unpack anywhere: the programs, the README, the licence, NEWS.md
  # and the examples.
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
  install(FILES ${kst_man}/kstconv.1.gz DESTINATION ${kst_man1})
endif()

install(TARGETS PCMPREP RUNTIME DESTINATION ${kst_bin})
install(FILES examples/tone.wav DESTINATION ${kst_examples})
if(NOT WIN32)
  # The DOS name stays; on POSIX systems commands are typed in lower case.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links)
  file(CREATE_LINK PCMPREP ${CMAKE_CURRENT_BINARY_DIR}/links/pcmprep SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/links/pcmprep DESTINATION ${kst_bin})
  # The link has a page of its own, a link to PCMPREP's: man pcmprep finds it.
  install(FILES ${kst_man}/PCMPREP.1.gz ${kst_man}/pcmprep.1.gz DESTINATION ${kst_man1})
endif()

install(TARGETS kstdump RUNTIME DESTINATION ${kst_bin})
if(NOT WIN32)
  install(FILES ${kst_man}/kstdump.1.gz DESTINATION ${kst_man1})
endif()

install(TARGETS kst2mod RUNTIME DESTINATION ${kst_bin})
if(NOT WIN32)
  install(FILES ${kst_man}/kst2mod.1.gz DESTINATION ${kst_man1})
endif()

install(FILES README.md DESTINATION ${kst_doc})

# The licence and what each version brought. On POSIX systems they take the
# names and forms Debian looks for: the licence as the machine-readable
# copyright file, NEWS.md as changelog.gz, the upstream change log of a
# package whose own changes go to changelog.Debian.gz.
set(kst_docs ${PROJECT_BINARY_DIR}/doc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES LICENSE NEWS.md DESTINATION ${kst_doc} COMPONENT plain)
if(NOT WIN32)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE holder REGEX "^Copyright ")
  string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" KST_COPYRIGHT "${holder}")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  # The licence's own text, from its first paragraph on, as one field:
  # each line indented by a space, an empty line written as " .".
  string(FIND "${licence}" "Permission is hereby granted" start)
  if(start LESS 0)
    message(FATAL_ERROR "LICENSE: no MIT permission notice found")
  endif()
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n" "\n " KST_LICENSE_TEXT " ${licence}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${kst_docs}/copyright @ONLY)

  add_custom_command(
    OUTPUT ${kst_docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/NEWS.md ${kst_docs}/changelog
    COMMAND ${KST_GZIP} -9nf ${kst_docs}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${kst_docs}/changelog.gz)
  install(FILES ${kst_docs}/copyright ${kst_docs}/changelog.gz DESTINATION ${kst_doc}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The package of this version, the first of it: 1.3.0-1.
set(KST_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
# Who answers for the package; a release names a real address here
# (-DKST_DEB_MAINTAINER=...).
set(KST_DEB_MAINTAINER "the kestro authors <kestro@example.org>" CACHE STRING "Maintainer field of the Debian package")
if(NOT WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in ${kst_docs}/changelog.Debian @ONLY)
  add_custom_command(
    OUTPUT ${kst_docs}/changelog.Debian.gz
    COMMAND ${KST_GZIP} -9nkf ${kst_docs}/changelog.Debian
    DEPENDS ${kst_docs}/changelog.Debian
    VERBATIM)
  add_custom_target(changelog_debian ALL DEPENDS ${kst_docs}/changelog.Debian.gz)
  install(FILES ${kst_docs}/changelog.Debian.gz DESTINATION ${kst_doc} COMPONENT debian
          EXCLUDE_FROM_ALL)
  # Why the programs are linked statically, for lintian (cmake/static.cmake);
  # linked with libarchive, they hold its compression libraries too.
  if(KST_LINKED_STATIC)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides kst_overrides)
    if(KST_ARCHIVE)
      file(READ ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides-archive kst_archive_overrides)
      string(APPEND kst_overrides "${kst_archive_overrides}")
    endif()
    file(WRITE ${kst_docs}/lintian-overrides "${kst_overrides}")
    install(FILES ${kst_docs}/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kestro
            COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_PACKAGE_NAME kestro)
set(CPACK_PACKAGE_VENDOR "kestro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MOD and WAVE converters for a DOS tracker playing through a GUS")
set(CPACK_PACKAGE_DESCRIPTION "kstconv turns 4-channel ProTracker MODs into Kestro modules,
PCMPREP turns WAVE files into .GUS samples, kstdump shows and checks
a module, and kst2mod turns a module back into a MOD that any player
plays: music prepared on a modern machine for a DOS tracker that plays
through a Gravis UltraSound card.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kestro)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KST_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each generator its components, in one package: the Debian package the
# debian files, every other the plain ones.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-components.cmake)
include(CPack)
