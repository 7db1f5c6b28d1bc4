# The driver, for the host build and the DOS one.
set(driver_sources ${CMAKE_CURRENT_LIST_DIR}/ending.cpp ${CMAKE_CURRENT_LIST_DIR}/samesong.cpp)
