#!/usr/bin/env bash
# scripts/launch end to end: the demo panel, its two v2ray nodes, the keyring, Xvfb and the
# program start; the program talks to the demo only and nothing it does leaves the machine (every
# address it connects or sends to is loopback, and it looks up no name); and once the program ends, or the script itself
# is stopped (also by Ctrl-C), nothing that the script started is left running.
#   launch_check.sh <repository> <build folder>
set -uo pipefail
repo="$1"
build="$2"
tmp="$(mktemp -d)"
failures=0
launch_pid=""
session=""

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

session_processes() { # the processes that carry the session's mark
  local file pid
  [ -n "$session" ] || return 0
  for file in $(grep -lzxF "QUORVI_LAUNCH_SESSION=$session" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${file#/proc/}"
    pid="${pid%/environ}"
    state="$(sed -E 's/^.*\) ([A-Za-z]).*$/\1/' "/proc/$pid/stat" 2>/dev/null)" || continue
    [ "$state" != Z ] && echo "$pid"
  done
  return 0
}

finish() {
  # Whatever this check leaves (after a failure) is ended by id.
  [ -n "$launch_pid" ] && kill -TERM "$launch_pid" 2>/dev/null
  sleep 1
  for pid in $(session_processes); do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap finish EXIT

until_true() { # until_true <tries of 0.1 s> <command...>
  local tries="$1"
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

program_pid() { # the program of the session (not the strace that runs it)
  local pid
  for pid in $(session_processes); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$build/bin/QuorviCloud" ] && echo "$pid"
  done
  return 0
}

count_of() { # count_of <executable path>: running processes of the session with that executable
  local pid n=0
  for pid in $(session_processes); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$1" ] && n=$((n + 1))
  done
  echo "$n"
}

check_session() { # check_session <how>: ends the session that way and checks what is left
  local how="$1"
  local trace="$tmp/trace-$how"
  rm -rf "$tmp"/quorvi-run.*
  local starter=()
  if [ "$how" = ctrl-c ]; then
    # As from a terminal: a process group of its own, and Ctrl-C not ignored (a background job of
    # this script would start with it ignored).
    starter=(setsid perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die')
  fi
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS \
    TMPDIR="$tmp" QUORVI_BUILD_DIR="$build" QUORVI_LAUNCH_TRACE="$trace" \
    "${starter[@]}" "$repo/scripts/launch" >"$tmp/launch-$how.log" 2>&1 &
  launch_pid=$!
  until_true 300 sh -c "ls -d '$tmp'/quorvi-run.* >/dev/null 2>&1" || { fail "$how: no session folder"; return; }
  session="$(ls -d "$tmp"/quorvi-run.* | head -n1)"
  # The program asks the demo for the rule-data manifest at start: it is aimed at the demo.
  if ! until_true 600 grep -q "GET /rules/manifest.json" "$session/demo.log" 2>/dev/null; then
    fail "$how: the program never reached the demo panel"
    cat "$tmp/launch-$how.log"
    return
  fi
  # Signing in to the demo through the program's own window is the desktop walk's
  # (tests/e2e/desktop).
  # The demo's keyring is unlocked: a secure-store write goes through at once, with no password
  # dialog (which would wait for ever on the Xvfb).
  if ! printf 'launch check' | DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$session/bus")" \
      timeout 10 secret-tool store --label="launch check" quorvi-launch-check "$how" 2>"$tmp/keyring-$how.log"; then
    local said
    said="$(cat "$tmp/keyring-$how.log")"
    fail "$how: the demo's keyring does not take a secret without a prompt (secret-tool: ${said:-no answer within 10 s})"
  fi
  [ "$(count_of "$(readlink -f "$(command -v v2ray)")")" = 2 ] || fail "$how: not two v2ray nodes"
  [ "$(count_of "$build/bin/demo_panel")" = 1 ] || fail "$how: no demo panel"
  grep -q "runs on the Xvfb display :" "$tmp/launch-$how.log" || fail "$how: the Xvfb display is not named"

  local program
  program="$(program_pid)"
  [ -n "$program" ] || fail "$how: the program is not running"
  case "$how" in
    program-ends) kill -TERM $program ;;
    script-stopped) kill -TERM "$launch_pid" ;;
    ctrl-c) kill -INT -- "-$launch_pid" ;;
  esac
  if ! until_true 300 sh -c "! kill -0 $launch_pid 2>/dev/null"; then
    fail "$how: scripts/launch did not end"
  fi
  wait "$launch_pid" 2>/dev/null
  launch_pid=""
  local left
  left="$(session_processes)"
  if [ -n "$left" ]; then
    fail "$how: left running: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  fi
  [ ! -e "$session" ] || fail "$how: the session folder was not removed"
  # The program ends before the display it draws on.
  ! grep -q "X11 connection broke" "$tmp/launch-$how.log" || fail "$how: the display went before the program"

  grep -q "inet_addr(\"127.0.0.1\")" "$trace" || fail "$how: no loopback connection traced (is strace working?)"
  local reached
  reached="$(outside_of "$trace")"
  [ -z "$reached" ] || fail "$how: the program reached beyond loopback: $(echo $reached)"
}

# What a trace shows reaching beyond the machine, one item a line: every IPv4 and IPv6 address
# connected or sent to that is not loopback, and every name lookup through the system resolver
# (a query to port 53 on any address, since a resolver on loopback forwards it, or to
# systemd-resolved), whatever its answer. The name-service cache's socket also serves user and
# group look-ups, so a connection to it tells nothing.
outside_of() {
  local a
  for a in $(grep -ohE 'inet_addr\("[^"]*"\)|inet_pton\(AF_INET6, "[^"]*"' "$1" | sed -E 's/.*"([^"]*)".*/\1/' | sort -u); do
    case "$a" in
      127.*|::1|::ffff:127.*) ;;
      *) echo "address $a" ;;
    esac
  done
  grep -qE 'sin6?_port=htons\(53\)' "$1" && echo "a name lookup (DNS query)"
  grep -qE 'sun_path="[^"]*systemd/resolve/' "$1" && echo "a name lookup (systemd-resolved)"
  return 0
}

# A command under the trace the launch uses.
traced() { # traced <trace file> <command...>
  local out="$1"
  shift
  strace -f -qq -s 0 -e trace=connect,sendto,sendmsg,sendmmsg -o "$out" "$@" >/dev/null 2>&1
}

# The check first proves itself on what it must catch, with nothing leaving the machine: a name
# looked up through the system's resolver (aimed at loopback, where nothing answers) and a
# datagram socket aimed at a documentation address (connected, never sent on).
planted_checks() {
  local planted="$tmp/planted"
  mkdir -p "$planted"
  if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v getent >/dev/null; then
    echo "nameserver 127.0.0.1" >"$planted/resolv.conf"
    unshare -m --propagation private sh -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' sh \
      "$planted/resolv.conf" strace -f -qq -s 0 -e trace=connect,sendto,sendmsg,sendmmsg -o "$planted/lookup" \
      timeout 5 getent ahosts planted-lookup.invalid >/dev/null 2>&1 || true
  fi
  # Where the resolver's file cannot be put in place (a root without one), a lookup's own datagram.
  if [ ! -s "$planted/lookup" ]; then
    traced "$planted/lookup" python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.connect(("127.0.0.1", 53))'
  fi
  traced "$planted/address" python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.connect(("192.0.2.1", 9))'
  local what found
  for what in lookup address; do
    found="$(outside_of "$planted/$what")"
    if [ -z "$found" ]; then
      fail "the trace check misses a planted $what"
    else
      echo "planted $what caught: $(echo $found)"
    fi
  done
}

for tool in strace v2ray Xvfb dbus-daemon gnome-keyring-daemon secret-tool timeout setsid perl python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
planted_checks
check_session program-ends
check_session script-stopped
check_session ctrl-c

if [ "$failures" -eq 0 ]; then
  echo "launch check passed"
  exit 0
fi
exit 1
