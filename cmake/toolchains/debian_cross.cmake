# What both Linux cross toolchain files share: Debian's cross compiler for
# cross_triple, its libraries alone, and qemu's user emulator cross_qemu
# (package qemu-user-static, under either of its names) to run what the
# build runs, where it is installed. Set CMAKE_SYSTEM_PROCESSOR,
# cross_triple and cross_qemu first.
set(CMAKE_SYSTEM_NAME Linux)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)

# Debian's cross libraries live in /usr/<triple>; nothing of the build
# machine's own libraries or packages may be found.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_USER NAMES ${cross_qemu}-static ${cross_qemu})
if(QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_USER} -L /usr/${cross_triple})
endif()
