#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the scale search benchmark in a network namespace of its own where no
# address answers: only 127.0.0.20 is local, and every other address of
# 127.0.0.0/24 is routed into the loopback device, which drops the packets
# (a 127.x destination that is not local). Nothing leaves the namespace.
# Needs root (or an unprivileged user namespace): unshare -n.
# Usage: bench/link/silent-network.sh BUILD_DIR [benchmark options]
set -e
build=${1:?usage: silent-network.sh BUILD_DIR [benchmark options]}
shift
exec unshare -n sh -c '
    ip link set lo up
    ip addr del 127.0.0.1/8 dev lo
    ip addr add 127.0.0.20/32 dev lo
    ip route add 127.0.0.0/24 dev lo src 127.0.0.20
    VELMORA_SILENT_NETWORK=1 exec "$0" "$@"
' "$build/bench/link/bench_scale_search" "$@"
