# Links the programs statically where the toolchain can. Converting a small
# song is mostly process start-up: linked statically, kstconv took 3.0 ms on
# bench/run.sh's small song instead of 6.2 ms with the shared C++ runtime.
# Sanitizer builds need the shared runtime and keep it; -DKST_STATIC=OFF too.
include(CheckCXXSourceCompiles)

option(KST_STATIC "Link kstconv, PCMPREP, kstdump and kst2mod statically" ON)

function(kst_link_static)
  if(NOT KST_STATIC OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" OR APPLE)
    return()
  endif()
  if("${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    message(STATUS "KST_STATIC: sanitizers need the shared runtime; linking dynamically")
    return()
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <string>\nint main(int c, char** v) { return std::string(v[0]).size() == static_cast<unsigned>(c); }" KST_CAN_LINK_STATIC)
  if(NOT KST_CAN_LINK_STATIC)
    message(STATUS "KST_STATIC: no static C and C++ libraries here; linking dynamically")
    return()
  endif()
  if(KST_ARCHIVE)
    # Each library's static archive must be there, libarchive's own formats'
    # among them (Debian's libzstd-dev holds libzstd.a).
    set(CMAKE_REQUIRED_LIBRARIES ${KST_ARCHIVE_STATIC_LIBS})
    check_cxx_source_compiles("#include <archive.h>\nint main() { archive* a = archive_read_new(); archive_read_support_filter_gzip(a); archive_read_support_filter_bzip2(a); archive_read_support_filter_xz(a); archive_read_support_format_7zip(a); archive_read_support_format_zip(a); archive_read_support_format_lha(a); archive_read_support_format_tar(a); return archive_read_free(a); }" KST_CAN_LINK_ARCHIVE_STATIC)
    unset(CMAKE_REQUIRED_LIBRARIES)
    if(NOT KST_CAN_LINK_ARCHIVE_STATIC)
      message(STATUS "KST_STATIC: libarchive's static libraries are not all here (${KST_ARCHIVE_STATIC_LIBS}); linking dynamically")
      return()
    endif()
  endif()
  foreach(t IN LISTS ARGN)
    target_link_options(${t} PRIVATE -static)
    if(KST_ARCHIVE)
      target_link_libraries(${t} PRIVATE ${KST_ARCHIVE_STATIC_LIBS})
    endif()
  endforeach()
  # The package explains the static programs to lintian only when they are.
  set(KST_LINKED_STATIC ON PARENT_SCOPE)
endfunction()
