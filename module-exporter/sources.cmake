# kst2mod's core, for the host build and the DOS one.
set(modexport_sources ${CMAKE_CURRENT_LIST_DIR}/modexport.cpp)
