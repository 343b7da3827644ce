#!/usr/bin/env bash
# Runs the host's Windows code (built with mingw-w64) under wine: the single-instance hand-over
# between two processes, the retries against a first instance without its window, the entry
# arguments, the UTF-8 conversion, the version resource and the host's end after its loop. Meant to run inside xvfb-run.
# Usage: run_wine_checks.sh <wine> <prefix> <probe.exe> <work folder>
set -uo pipefail
wine=$1 probe=$3 work=$4
export WINEPREFIX=$2 WINEDEBUG=-all LANG=C.UTF-8
wineserver="$(dirname "$wine")/wineserver"
rm -rf "$work" && mkdir -p "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Waits (up to a minute) until the file holds the word.
wait_for() { for _ in $(seq 1 600); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
expect_line() { # file, exact line
  grep -qxF "$2" "$1" || fail "$1: expected '$2', got: $(tr '\n' '|' < "$1")"
}

# A wine server of this prefix left from an earlier run may belong to another display.
"$wineserver" -k 2>/dev/null

# 1. Two processes: the second start hands over once and exits 0; the first gets one show.
"$wine" "$probe" first "$(winpath "$work/stop-first")" > "$work/first.out" 2> "$work/first.err" &
first=$!
if wait_for "$work/first.out" '^ready$'; then
  "$wine" "$probe" second > "$work/second.out" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "second start exited with $rc"
  expect_line "$work/second.out" "role=second tries=1 delivered=1"
else
  fail "first instance never became ready: $(cat "$work/first.out" "$work/first.err")"
fi
touch "$work/stop-first"
wait $first || fail "first instance exited with $?"
expect_line "$work/first.out" "shows=1"

# 2. A first instance that holds the mutex but has no window yet: every try fails, the second
#    start still ends with 0.
"$wine" "$probe" mutex-only "$(winpath "$work/stop-mutex")" > "$work/mutex.out" 2>&1 &
holder=$!
if wait_for "$work/mutex.out" '^ready$'; then
  "$wine" "$probe" second-quick > "$work/quick.out" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "second start without a window exited with $rc"
  expect_line "$work/quick.out" "role=second tries=3 delivered=0"
else
  fail "mutex holder never became ready"
fi
touch "$work/stop-mutex"
wait $holder

# 3. The entry arguments: split as Windows splits a command line, converted to UTF-8.
"$wine" "$probe" args a "b c" "曜禾" > "$work/args.out" 2>&1
expect_line "$work/args.out" "[args][a][b c][曜禾]"
"$wine" "$probe" utf8 > "$work/utf8.out" 2>&1
for line in "null:" "empty:" "ascii: 61 20 62" "chinese: e6 9b 9c e7 a6 be" "pair: f0 9f 98 80" "unpaired:" "low-alone:"; do
  expect_line "$work/utf8.out" "$line"
done

# 4. The version resource: its company and product names make the application-support folder.
"$wine" "$probe" version > "$work/version.out" 2>&1
[ "$(cat "$work/version.out")" = "$(printf '%s\n' "icon group 101: 9 images" "曜禾云加速" "曜禾云加速 · 溪棠专版" "曜禾云加速 · 溪棠专版" "1.0.1+2010" "1.0.1+2010" QuorviCloud QuorviCloud.exe)" ] ||
  fail "version resource: $(tr '\n' '|' < "$work/version.out")"

# 5. The host's end after its message loop: COM left, the message-only window gone, the mutex
#    free; doing it again changes nothing.
"$wine" "$probe" host-end > "$work/host-end.out" 2>&1
[ "$(cat "$work/host-end.out")" = "$(printf '%s\n' "running: com=1 window=1 mutex=1" "after the loop: com=0 window=0 mutex=0" "released twice: com=0 window=0 mutex=0")" ] ||
  fail "host end: $(tr '\n' '|' < "$work/host-end.out")"

"$wineserver" -w
if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all wine checks passed"
