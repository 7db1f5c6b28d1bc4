# libarchive, through which the host programs read the members of zip, LHA,
# 7z and tar files and gzip, bzip2 and xz streams as files of their own.
# Without it (the Windows cross-build, a machine that lacks it, or
# -DKST_NO_ARCHIVE=ON) such a file is named by its first bytes and refused,
# as the DOS programs do.
option(KST_NO_ARCHIVE "Build without libarchive: packed files are named, not read" OFF)
set(KST_ARCHIVE OFF)
if(NOT KST_NO_ARCHIVE)
  find_path(KST_ARCHIVE_INCLUDE archive.h)
  find_library(KST_ARCHIVE_LIBRARY archive)
  if(KST_ARCHIVE_INCLUDE AND KST_ARCHIVE_LIBRARY)
    set(KST_ARCHIVE ON)
  endif()
endif()
if(KST_ARCHIVE)
  message(STATUS "libarchive: ${KST_ARCHIVE_LIBRARY}; zip, LHA, 7z, tar, gzip, bzip2 and xz files are read")
elseif(KST_NO_ARCHIVE)
  message(STATUS "libarchive: not used (KST_NO_ARCHIVE); packed files are named and refused")
else()
  message(STATUS "libarchive: not found (apt-get install libarchive-dev); packed files are named and refused")
endif()

# What a static program needs beside libarchive.a for the formats it reads
# (host/unpack.cpp asks for no more, so neither libxml2 nor libacl is
# pulled in).
set(KST_ARCHIVE_STATIC_LIBS archive nettle lzma zstd bz2 z)
