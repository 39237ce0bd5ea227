# Cross-builds the Linux programs for armhf with Debian's cross compiler (package
# g++-arm-linux-gnueabihf) and runs what the build runs through qemu-arm-static (package
# qemu-user-static), where it is installed. The package this tree makes is
# konsola_<version>_armhf.deb.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_triple arm-linux-gnueabihf)
set(cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
