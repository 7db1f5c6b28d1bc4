# cmake -DVERSION=1.2.3 -DPROGRAMS=a;b -DPAGES=a.1;b.1 -DDOS=A.EXE;B.EXE
#       -DCPACK=CPackConfig.cmake -DNEWS=NEWS.md -DREADME=README.md -P version_check.cmake
# Everything that names the version must name the project's: each banner
# (--version of the host programs, the banner text inside the DOS
# programs), each manual page's header, the package, the newest version in
# NEWS.md, and the package's name and the banners in the README.
set(wrong "")

foreach(prog IN LISTS PROGRAMS)
  get_filename_component(name ${prog} NAME_WE)
  execute_process(COMMAND ${prog} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^${name} ${VERSION}[ \n]")
    list(APPEND wrong "${name} --version: '${out}${err}' (status ${rc})")
  endif()
endforeach()

foreach(exe IN LISTS DOS)
  # KSTCONV.EXE calls itself kstconv, as the host program does; kst2mod
  # has a digit in its name.
  get_filename_component(name ${exe} NAME_WE)
  string(TOLOWER ${name} name)
  file(STRINGS ${exe} lines REGEX "^[A-Za-z][A-Za-z0-9]* [0-9]+\\.[0-9]+\\.[0-9]+ - ")
  set(banner "")
  foreach(line IN LISTS lines)
    string(TOLOWER "${line}" low)
    if(low MATCHES "^${name} ")
      set(banner "${line}")
    endif()
  endforeach()
  if(NOT banner MATCHES "^[A-Za-z][A-Za-z0-9]* ${VERSION} - ")
    list(APPEND wrong "${exe}: banner '${banner}'")
  endif()
endforeach()

foreach(page IN LISTS PAGES)
  file(STRINGS ${page} th REGEX "^\\.TH ")
  if(NOT th MATCHES "\"kestro ${VERSION}\"")
    list(APPEND wrong "${page}: header '${th}'")
  endif()
endforeach()

file(STRINGS ${CPACK} pkg REGEX "^set\\(CPACK_PACKAGE_VERSION ")
if(NOT pkg STREQUAL "set(CPACK_PACKAGE_VERSION \"${VERSION}\")")
  list(APPEND wrong "package: '${pkg}'")
endif()

# Changes not yet released gather under "## Unreleased", above the newest
# version's entry.
file(STRINGS ${NEWS} heads REGEX "^## ")
list(REMOVE_ITEM heads "## Unreleased")
list(GET heads 0 newest)
if(NOT newest STREQUAL "## ${VERSION}")
  list(APPEND wrong "NEWS.md: the newest entry is '${newest}'")
endif()

# The package's name and the banners the README shows.
file(STRINGS ${README} named REGEX "kestro_[0-9.]+[-_]|(kstconv|PCMPREP|kstdump|kst2mod) [0-9]+\\.[0-9]+\\.[0-9]+")
foreach(line IN LISTS named)
  if(NOT line MATCHES "kestro_${VERSION}[-_]|(kstconv|PCMPREP|kstdump|kst2mod) ${VERSION}")
    list(APPEND wrong "README.md: '${line}'")
  endif()
endforeach()

if(wrong)
  list(JOIN wrong "\n  " wrong)
  message(FATAL_ERROR "not version ${VERSION}:\n  ${wrong}")
endif()
