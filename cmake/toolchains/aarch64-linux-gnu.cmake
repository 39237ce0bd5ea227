# Cross-builds the Linux programs for arm64 with Debian's cross compiler (package
# g++-aarch64-linux-gnu) and runs what the build runs through qemu-aarch64-static (package
# qemu-user-static), where it is installed. The package this tree makes is
# konsola_<version>_arm64.deb.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(cross_triple aarch64-linux-gnu)
set(cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
