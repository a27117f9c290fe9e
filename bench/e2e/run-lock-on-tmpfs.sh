#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the window's transfer benchmark with /run/lock on a tmpfs of its own,
# as a Debian system has it (/run is a tmpfs there). The serial link's open
# writes a lock file for the device there and syncs it to its file system,
# which on a disk costs milliseconds a read that an installed system does
# not pay. The mount is private to the benchmark's mount namespace.
# Needs root (or an unprivileged user namespace): unshare -m.
# Usage: bench/e2e/run-lock-on-tmpfs.sh BUILD_DIR [benchmark options]
set -e
build=${1:?usage: run-lock-on-tmpfs.sh BUILD_DIR [benchmark options]}
shift
exec unshare -m sh -c '
    mount -t tmpfs -o mode=1777 tmpfs /run/lock
    exec "$0" "$@"
' "$build/bench/e2e/bench_window_transfers" "$@"
