# kstconv's core, for the host build (CMakeLists.txt here) and the DOS one
# (dos/CMakeLists.txt): one list of its sources.
set(kstcore_sources
    ${CMAKE_CURRENT_LIST_DIR}/modread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/modprobe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/st15.cpp
    ${CMAKE_CURRENT_LIST_DIR}/moddecode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/place.cpp
    ${CMAKE_CURRENT_LIST_DIR}/translate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tracks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/modwrite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/retune.cpp
    ${CMAKE_CURRENT_LIST_DIR}/messages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/convertmod.cpp)
