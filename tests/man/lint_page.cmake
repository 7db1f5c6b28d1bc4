# cmake -DGROFF=... -DPAGE=file.1 -P lint_page.cmake
# groff exits 0 on warnings, so any text it prints fails the check.
execute_process(COMMAND ${GROFF} -ww -z -man -Tutf8 ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff reports:\n${out}${err}")
endif()
