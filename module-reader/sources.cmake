# The shared reader, for the host build and the DOS one.
set(kstwalk_sources ${CMAKE_CURRENT_LIST_DIR}/kstwalk.cpp)
