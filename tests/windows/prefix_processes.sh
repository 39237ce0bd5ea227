#!/bin/sh
# What runs for the Wine prefix PREFIX: every process whose environment names
# it (WINEPREFIX), as Wine's server and the programs it runs inherit it, one a
# line:
#   server <pid> <the folder it serves from>
#   program <pid> <its command line>
# The caller and the processes that started it, whose environment names the
# prefix too, are left out, and so is a process that has ended but is not yet
# reaped. So is a process under another root (a chroot), whose prefix of the
# same name is another folder.
#
#   prefix_processes.sh PREFIX
prefix=$1
callers=" "
pid=$$
while [ -n "$pid" ] && [ "$pid" != 0 ]; do
  callers="$callers$pid "
  pid=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
done
root=$(stat -L -c %d:%i /)
for environ in $(grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null); do
  dir=${environ%/environ}
  pid=${dir#/proc/}
  case $callers in
    *" $pid "*) continue ;;
  esac
  [ "$(stat -L -c %d:%i "$dir/root" 2>/dev/null)" = "$root" ] || continue
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "$dir/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ] || continue
  exe=$(readlink "$dir/exe" 2>/dev/null) || continue
  case ${exe##*/} in
    wineserver|wineserver32|wineserver64)
      printf 'server %s %s\n' "$pid" "$(readlink "$dir/cwd" 2>/dev/null)" ;;
    *)
      printf 'program %s %s\n' "$pid" "$(tr '\0' ' ' < "$dir/cmdline" 2>/dev/null)" ;;
  esac
done
