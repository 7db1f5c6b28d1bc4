# DOS real-mode programs for a 386 or later, in the small model (code in one
# 64 KiB segment, data and stack in another): clang++ emits 32-bit
# instructions with 16-bit defaults (-m16), GNU ld lays the image out behind
# a 32-byte MZ header with no relocations (dos/dos.ld), objcopy makes it
# flat.
#   cmake -S dos -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
# Needs clang++ and, for the 32-bit library headers, g++-multilib.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(CMAKE_CXX_COMPILER NAMES clang++ REQUIRED)
find_program(KST_DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(CMAKE_OBJCOPY NAMES objcopy REQUIRED)
find_program(CMAKE_OBJDUMP NAMES objdump REQUIRED)

# Debian's clang picks i686 (cmov) unless told; nothing may need a runtime
# library, since libgcc cannot be linked into -m16 code: no 64-bit division,
# no floating point, no exceptions, no static-init guards.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic -fno-pie \
-fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
-ffunction-sections -fdata-sections -fno-builtin-printf -DKST_FOR_DOS=1")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")

# The compiler checks cannot link a program without the startup stub.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Linked by ld itself: the compiler driver would add the host's crt files.
# The ELF file is objcopy's input alone, and its segments' permissions
# mean nothing to DOS: ld need not warn about them.
# <LINK_FLAGS> carries the linker script (see dos/CMakeLists.txt).
set(CMAKE_CXX_LINK_EXECUTABLE
    "${KST_DOS_LD} -m elf_i386 --gc-sections --no-warn-rwx-segments -nostdlib <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
