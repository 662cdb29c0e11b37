#!/usr/bin/env bash
# scripts/apt-get-waiting waits while another program holds a lock of the package manager, and
# goes on when it is given back. The locks are those of a package manager of its own in a
# temporary folder (APT_CONFIG), so that the machine's own apt is never touched or held.
#   tests/scripts/apt_lock_test.sh SOURCE_DIR
set -euo pipefail
# Skipped (77) on a machine without apt.
command -v apt-get >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1 || exit 77
source_dir=$(cd "$1" && pwd)
waiting=$source_dir/scripts/apt-get-waiting

work=$(mktemp -d "${TMPDIR:-/tmp}/apt_lock_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fake=$work/apt
mkdir -p "$fake/dpkg/updates" "$fake/lists/partial" "$fake/cache/archives/partial" "$fake/parts" \
         "$fake/state" "$fake/log"
touch "$fake/dpkg/status"
cat >"$fake/apt.conf" <<CONF
Dir::State "$fake/state";
Dir::State::status "$fake/dpkg/status";
Dir::State::Lists "$fake/lists";
Dir::Cache "$fake/cache";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$fake/parts";
Dir::Log "$fake/log";
CONF
export APT_CONFIG=$fake/apt.conf
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Holds the fcntl locks apt takes on the files named, from "held" on until its input closes.
hold_locks() {
  coproc HOLDER { python3 -c '
import fcntl, os, sys
fds = [os.open(p, os.O_RDWR | os.O_CREAT, 0o640) for p in sys.argv[1:]]
for fd in fds: fcntl.lockf(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()' "$@"; }
  read -r line <&"${HOLDER[0]}"
  [ "$line" = held ] || fail "the locks were not taken"
}
release_locks() { exec {HOLDER[1]}>&-; wait "$HOLDER_PID"; }

# Blocks until FILE holds PATTERN or PID has ended, whichever comes first.
await_output() {
  local file=$1 pattern=$2 pid=$3
  until grep -q "$pattern" "$file" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
}

# case NAME LOCK-FILE PATTERN-WHILE-WAITING ARGUMENT...: with LOCK-FILE held, the command waits
# (PATTERN appears in its output while it still runs), then succeeds once the lock is given back.
case_waits() {
  local name=$1 lock=$2 pattern=$3; shift 3
  local out=$work/$name.out
  hold_locks "$lock"
  "$waiting" "$@" >"$out" 2>&1 &
  local pid=$!
  await_output "$out" "$pattern" "$pid"
  kill -0 "$pid" 2>/dev/null || fail "$name: ended while the lock was held: $(cat "$out")"
  release_locks
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit code $status after the lock was given back: $(cat "$out")"
  grep -q "$pattern" "$out" || fail "$name: never said it waited: $(cat "$out")"
  echo "ok: $name"
}

# The fake lock is a real one: apt-get alone fails at once while it is held.
hold_locks "$fake/lists/lock"
if LC_ALL=C apt-get update >"$work/bare.out" 2>&1; then fail "apt-get update ran with its lock held"; fi
grep -q 'Could not get lock' "$work/bare.out" || fail "apt-get failed otherwise: $(cat "$work/bare.out")"
release_locks
echo "ok: apt-get alone fails while the lock is held"

case_waits update-waits-for-the-lists-lock "$fake/lists/lock" 'waiting' update
case_waits install-waits-for-the-frontend-lock "$fake/dpkg/lock-frontend" 'Waiting for cache lock' install -y
case_waits install-waits-for-the-dpkg-lock "$fake/dpkg/lock" 'Waiting for cache lock' install -y

# scripts/setup itself: with the lists' lock held it waits, then goes on to the install. A dpkg
# of its own on PATH says one package is missing; the fake apt has no lists, so the install
# then fails to find it, which shows it got that far. Only as root: elsewhere it would ask sudo.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/bin"
  printf '#!/bin/sh\n[ "$2" = libgtest-dev ] && exit 1\nexec /usr/bin/dpkg "$@"\n' >"$work/bin/dpkg"
  chmod +x "$work/bin/dpkg"
  hold_locks "$fake/lists/lock"
  PATH="$work/bin:$PATH" "$source_dir/scripts/setup" >"$work/setup.out" 2>&1 &
  setup_pid=$!
  await_output "$work/setup.out" 'waiting' "$setup_pid"
  kill -0 "$setup_pid" 2>/dev/null || fail "scripts/setup ended while the lock was held: $(cat "$work/setup.out")"
  release_locks
  wait "$setup_pid" || true
  grep -q 'Unable to locate package libgtest-dev' "$work/setup.out" ||
    fail "scripts/setup did not go on to the install: $(cat "$work/setup.out")"
  echo "ok: scripts/setup waits for the lock, then installs"
fi

# A lock held past the time allowed: the run fails and says so.
hold_locks "$fake/lists/lock"
if LUMACOIL_APT_LOCK_TIMEOUT=1 "$waiting" update >"$work/late.out" 2>&1; then
  fail "update succeeded with its lock held throughout"
fi
grep -q 'still held after 1 s' "$work/late.out" || fail "no word of the lock held too long: $(cat "$work/late.out")"
release_locks
echo "ok: a lock held past the time allowed fails the run"

[ "$failures" -eq 0 ]
