# kstdump's views, for the host build and the DOS one.
set(kstview_sources ${CMAKE_CURRENT_LIST_DIR}/view.cpp ${CMAKE_CURRENT_LIST_DIR}/json.cpp)
