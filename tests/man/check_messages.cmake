# cmake -DGROFF=... -DPAGE=file.1 "-DSOURCES=a.cpp;b.cpp" -P check_messages.cmake
# Every fixed text of a program's messages must stand in its manual page:
# each string literal of two words or more in the sources is looked up in
# the page as a reader sees it. A message added to the code without its
# explanation in DIAGNOSTICS fails here.
execute_process(COMMAND ${GROFF} -man -Tascii -rLL=5000n -P-c -P-b -P-u ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PAGE}: groff failed: ${err}")
endif()
string(REGEX REPLACE "[ \t\n]+" " " page "${page}")

set(missing "")
foreach(src IN LISTS SOURCES)
  file(READ ${src} code)
  string(REGEX REPLACE "//[^\n]*" "" code "${code}")
  string(REGEX REPLACE "#include[^\n]*" "" code "${code}")
  # A program's help is its summary, not a message the page explains: what
  # it does, its statuses and each option's words.
  string(REGEX REPLACE "\\.(about|exits|help) = (\"([^\"\\\\]|\\\\.)*\"[ \t\n]*)+" "" code "${code}")
  # The DOS usage line is the DOS programs' own, which README.TXT shows.
  string(REGEX REPLACE "\\.dos_usage = \"[^\"]*\"" "" code "${code}")
  # Character literals such as '"' would pair up the wrong quotes.
  string(REGEX REPLACE "'([^'\\\\]|\\\\.)'" "" code "${code}")
  # ';' and brackets mean something to CMake lists: park them meanwhile.
  string(REPLACE ";" "<semicolon>" code "${code}")
  string(REPLACE "[" "<lbracket>" code "${code}")
  string(REPLACE "]" "<rbracket>" code "${code}")
  string(REGEX MATCHALL "\"([^\"\\\\]|\\\\.)*\"" literals "${code}")
  foreach(lit IN LISTS literals)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" text "${lit}")
    string(REPLACE "<semicolon>" ";" text "${text}")
    string(REPLACE "<lbracket>" "[" text "${text}")
    string(REPLACE "<rbracket>" "]" text "${text}")
    string(REPLACE "\\n" "" text "${text}")
    string(REPLACE "\\\"" "\"" text "${text}")
    # printf formats are not texts a reader sees.
    if(text MATCHES "%")
      continue()
    endif()
    # Only the words count: the punctuation around a placeholder is cut off.
    string(REGEX REPLACE "^[^A-Za-z0-9]+" "" text "${text}")
    string(REGEX REPLACE "[^A-Za-z0-9]+$" "" text "${text}")
    if(NOT text MATCHES "[A-Za-z0-9][^A-Za-z0-9]* [^A-Za-z0-9]*[A-Za-z0-9]")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" " " text "${text}")
    string(FIND "${page}" "${text}" at)
    if(at EQUAL -1)
      list(APPEND missing "${src}: ${text}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "${PAGE} does not explain these texts:\n  ${lines}")
endif()
