# Cross-builds the Linux programs for armhf with Debian's cross compiler (package
# g++-arm-linux-gnueabihf) and runs what the build runs through qemu-arm-static (package
# qemu-user-static), where it is installed. The package this tree makes is
# konsola_<version>_armhf.deb.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(cross_triple arm-linux-gnueabihf)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)

# Debian's cross libraries live in /usr/<triple>; nothing of the build
# machine's own libraries or packages may be found.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_USER NAMES qemu-arm-static qemu-arm)
if(QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_USER} -L /usr/${cross_triple})
endif()
