# Cross-builds the Linux programs for arm64 with Debian's cross compiler (package
# g++-aarch64-linux-gnu) and runs what the build runs through qemu-aarch64-static (package
# qemu-user-static), where it is installed. The package this tree makes is
# konsola_<version>_arm64.deb.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(cross_triple aarch64-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)

# Debian's cross libraries live in /usr/<triple>; nothing of the build
# machine's own libraries or packages may be found.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_USER NAMES qemu-aarch64-static qemu-aarch64)
if(QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_USER} -L /usr/${cross_triple})
endif()
