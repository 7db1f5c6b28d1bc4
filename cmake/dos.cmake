# The DOS programs (dos/) as part of this build, through their own toolchain
# (cmake/dos-i386.cmake), where clang++ and the 32-bit library headers
# (g++-multilib) are there: `make test` then runs them in DOSBox too.
# -DKST_DOS=OFF leaves them out; `make dos` builds them alone.
set(_probe ${CMAKE_BINARY_DIR}/CMakeFiles/dos-probe.cpp)
file(WRITE ${_probe} "#include <array>\n#include <span>\n#include <string_view>\n")
find_program(KST_CLANGXX NAMES clang++)
set(_dos_ok OFF)
if(KST_CLANGXX AND NOT CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${KST_CLANGXX} -m16 -march=i386 -ffreestanding -std=c++20 -fsyntax-only
                          ${_probe} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(_dos_ok ON)
  endif()
endif()
option(KST_DOS "Build the DOS programs (clang++, g++-multilib) and test them in DOSBox" ${_dos_ok})

set(KST_DOS_BIN "")
if(KST_DOS)
  include(ExternalProject)
  set(KST_DOS_BIN ${CMAKE_BINARY_DIR}/dos)
  ExternalProject_Add(
    dos_programs
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/dos
    BINARY_DIR ${KST_DOS_BIN}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos-i386.cmake
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${KST_DOS_BIN}/KSTCONV.EXE ${KST_DOS_BIN}/PCMPREP.EXE ${KST_DOS_BIN}/KST2MOD.EXE
                     ${KST_DOS_BIN}/KSTDUMP.EXE
                     ${KST_DOS_BIN}/TESTRUN.EXE ${KST_DOS_BIN}/UD2TEST.EXE)
endif()
