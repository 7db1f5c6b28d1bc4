# cmake -DBUILD=<build folder> -DOUT=<scratch folder> -P install_check.cmake
# A plain install holds the programs, their pages and the documents under
# their own names, and none of the files only a Debian package holds.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
set(wrong "")
foreach(want bin/kstconv bin/PCMPREP bin/kstdump bin/kst2mod share/doc/kestro/LICENSE
             share/doc/kestro/NEWS.md share/doc/kestro/README.md share/man/man1/kstconv.1.gz)
  if(NOT EXISTS ${OUT}/${want})
    list(APPEND wrong "missing: ${want}")
  endif()
endforeach()
foreach(debian share/doc/kestro/copyright share/doc/kestro/changelog.gz
               share/doc/kestro/changelog.Debian.gz share/lintian)
  if(EXISTS ${OUT}/${debian})
    list(APPEND wrong "Debian's only: ${debian}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
if(wrong)
  list(JOIN wrong "\n  " said)
  message(FATAL_ERROR "cmake --install:\n  ${said}")
endif()
