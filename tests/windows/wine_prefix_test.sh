#!/bin/sh
# wine_prefix.cmake where Wine's server goes wrong under it, with servers for
# empty prefix folders, which start in a moment (nothing here runs a Windows
# program):
#   ended     a first start whose server is ended under it (as by
#             `wineserver -k`), which says nothing itself and ends with 1:
#             the setup must fail saying that its server ended
#   persists  programs one after another, each starting as the last has
#             ended, as a test line starts them: the setup's server must
#             serve each, and run until the stop ends it
#   unreached a prefix's server that `wineserver -k` looks for where it is
#             not, as when /run/user/<uid> appears or goes after the server
#             started (Debian's Wine keeps it there only where that folder
#             exists): the stop must end it all the same. It needs a mount
#             namespace of its own, with a /run of its own.
#   preloader a Wine with no preloader beside it, which fails now and then
#             (see the script): the setup must fail at once, naming the
#             package, having started nothing
#   elsewhere a process under another root (a chroot, as a fresh root of
#             another release runs the same tests in) whose environment
#             names a prefix of the same path: it is not this prefix's, and
#             the stop passes and leaves it running. It needs root.
#
#   wine_prefix_test.sh ended|persists|unreached|preloader|elsewhere CMAKE WINESERVER SOURCE_DIR WORK
set -u
case=$1 cmake=$2 wineserver=$3 source=$4 work=$5
script=$source/wine_prefix.cmake
processes=$source/prefix_processes.sh

rm -rf "$work"
mkdir -p "$work"
# Where /run/user/<uid> is missing, Wine keeps a server's folder under /tmp
# (TMPDIR would crash Debian 13's Wine 10, see the script); the script's
# stop removes it.
unset TMPDIR
export WINEDEBUG=-all DISPLAY=
fail() { echo "FAIL: $*"; exit 1; }

# Ends what a case left running for the prefix $1.
end_all() {
  sh "$processes" "$1" | while read -r kind pid rest; do kill -KILL "$pid" 2>/dev/null; done
}

# The server's folder of a random name that Wine made for the prefix $1 under
# /tmp, if it is still there.
server_folder_left() {
  [ -f "$1/wineserver" ] || return 1
  random=$(cat "$1/wineserver")
  case $random in wine-*) [ -d "/tmp/$random" ] && echo "/tmp/$random" ;; *) return 1 ;; esac
}

# The script's stop, and its setup with the Wine $work/wine, its words in
# $work/out, for the prefix of the environment.
stop() { "$cmake" -DWINESERVER="$wineserver" -DSTOP=ON -P "$script"; }
setup() { "$cmake" -DWINE="$work/wine" -DWINESERVER="$wineserver" -P "$script" > "$work/out" 2>&1; }

# A prefix of the case's own, which is ended and stopped on every way out.
own_prefix() {
  export WINEPREFIX=$work/prefix XDG_RUNTIME_DIR=$work/runtime
  trap 'end_all "$WINEPREFIX"; stop >/dev/null 2>&1' EXIT
}

# $work/wine, a Wine whose script is the lines given, with a stand-in for its
# preloader beside it.
fake_wine() {
  printf '%s\n' '#!/bin/sh' "$@" > "$work/wine"
  chmod +x "$work/wine"
  : > "$work/wine-preloader"
}

# Fails unless the setup's words, spaces and lines run together, say each
# text given.
says() {
  out=$(tr -s ' \n' '  ' < "$work/out")
  for expected; do
    case $out in
      *"$expected"*) ;;
      *) fail "the setup's failure does not say: $expected" ;;
    esac
  done
}

case $case in
ended)
  own_prefix
  # Wine as it was seen failing: its server is ended under it, and it ends
  # with 1, printing nothing.
  fake_wine "\"$wineserver\" -k" "exit 1"
  setup && fail "the setup passed with a Wine that failed"
  cat "$work/out"
  says "\`wine cmd /c exit\` ended with 1 after" "and printed: nothing" \
       "started for it, had ended within" "Running for the prefix now: nothing"
  left=$(sh "$processes" "$WINEPREFIX")
  [ -z "$left" ] || fail "still running for the prefix: $left"
  stop || fail "the stop failed"
  folder=$(server_folder_left "$WINEPREFIX") && fail "the stop left $folder"
  ;;
persists)
  own_prefix
  command -v python3 >/dev/null || { echo "skipped: no python3 (Debian package python3)"; exit 0; }
  # The setup's first start is one such program; a server that ends with
  # its last program has ended after it, or is ending as the next comes.
  client="python3 $source/server_client.py"
  fake_wine "[ \"\$($client)\" = served ]"
  setup || { cat "$work/out"; fail "the setup failed"; }
  outcomes=$($client 10 | tr '\n' ' ')
  [ "$outcomes" = "$(printf 'served %.0s' 1 2 3 4 5 6 7 8 9 10)" ] ||
    fail "ten programs after the setup's: $outcomes, not each served"
  stop > "$work/stop.out" 2>&1 || { cat "$work/stop.out"; fail "the stop failed"; }
  left=$(sh "$processes" "$WINEPREFIX")
  [ -z "$left" ] || fail "still running for the prefix after its stop: $left"
  folder=$(server_folder_left "$WINEPREFIX") && fail "the stop left $folder"
  ;;
unreached)
  # The project's helper, which makes one in a chroot too, where / is no
  # mount point and unshare(1) fails.
  in_namespace() { PYTHONDONTWRITEBYTECODE=1 python3 "$source/../lib/mount_namespace.py" "$@"; }
  for tool in python3 mount; do
    command -v $tool >/dev/null ||
      { echo "skipped: no $tool for the mount namespace (Debian package $tool)"; exit 0; }
  done
  why=$(in_namespace --refused)
  if [ -n "$why" ]; then
    echo "skipped: no mount namespace of its own here: $why"
    exit 0
  fi
  uid=$(id -u)
  for order in run-then-gone none-then-run; do
    export WINEPREFIX=$work/$order XDG_RUNTIME_DIR=$work/$order-runtime
    mkdir -p "$WINEPREFIX" "$XDG_RUNTIME_DIR"
    in_namespace sh -c '
      order=$1 uid=$2 wineserver=$3 cmake=$4 script=$5 out=$6
      mount -t tmpfs -o mode=755 none /run && mkdir /run/user || exit 1
      [ "$order" = run-then-gone ] && mkdir -m 700 "/run/user/$uid"
      "$wineserver" -p || exit 1
      if [ "$order" = run-then-gone ]; then rm -rf "/run/user/$uid"; else mkdir -m 700 "/run/user/$uid"; fi
      # Where it looks now there is no server.
      if "$wineserver" -k; then echo "wineserver -k found the server"; exit 1; fi
      "$cmake" -DWINE=wine -DWINESERVER="$wineserver" -DSTOP=ON -P "$script" > "$out" 2>&1
    ' sh "$order" "$uid" "$wineserver" "$cmake" "$script" "$work/$order.out"
    status=$?
    cat "$work/$order.out" 2>/dev/null
    left=$(sh "$processes" "$WINEPREFIX")
    end_all "$WINEPREFIX"
    [ $status -eq 0 ] || fail "$order: the stop failed ($status)"
    [ -z "$left" ] || fail "$order: still running for the prefix after its stop: $left"
    folder=$(server_folder_left "$WINEPREFIX") && fail "$order: the stop left $folder"
    grep -q "wineserver -k did not reach the server" "$work/$order.out" ||
      fail "$order: the stop does not say which server -k did not reach"
  done
  ;;
preloader)
  own_prefix
  # A Wine that would start, and say so, were it run, with no preloader.
  fake_wine "echo started > \"$work/started\""
  rm "$work/wine-preloader"
  setup && fail "the setup passed with a Wine that has no preloader"
  cat "$work/out"
  says "Wine has no preloader beside it ($work/wine-preloader): install Debian's wine64-preloader."
  [ ! -e "$work/started" ] || fail "the setup started Wine"
  [ ! -e "$WINEPREFIX" ] || fail "the setup made the prefix"
  left=$(sh "$processes" "$WINEPREFIX")
  [ -z "$left" ] || fail "running for the prefix: $left"
  ;;
elsewhere)
  [ "$(id -u)" -eq 0 ] || { echo "skipped: it needs root, for chroot"; exit 0; }
  export WINEPREFIX=$work/prefix XDG_RUNTIME_DIR=$work/runtime
  # The other root holds sleep and the libraries it loads.
  other=$work/other-root
  sleep=$(command -v sleep)
  for file in "$sleep" $(ldd "$sleep" | grep -o '/[^ ]*'); do
    mkdir -p "$other${file%/*}" && cp "$file" "$other$file" || fail "could not copy $file"
  done
  chroot "$other" "$sleep" 60 &
  elsewhere=$!
  trap 'kill -KILL $elsewhere 2>/dev/null' EXIT
  here=$(stat -L -c %d:%i /)
  for tenth in $(seq 50); do
    [ "$(stat -L -c %d:%i "/proc/$elsewhere/root" 2>/dev/null)" = "$here" ] || break
    sleep 0.1
  done
  left=$(sh "$processes" "$WINEPREFIX")
  [ -z "$left" ] || fail "a process under another root taken for the prefix's: $left"
  stop > "$work/stop.out" 2>&1 || { cat "$work/stop.out"; fail "the stop failed"; }
  kill -0 $elsewhere 2>/dev/null || fail "the stop ended a process under another root"
  ;;
*)
  fail "no case $case"
  ;;
esac
echo "$case: passed"
