#!/bin/sh
# Runs every benchmark program of a build folder's bench/ in turn, each in a
# process of its own, so that no family inherits another's heap or driver
# threads. Arguments after the folder go to every program (a
# --benchmark_filter that matches nothing in a program skips it).
set -e
folder=${1:?usage: run_benchmarks.sh <build folder> [benchmark arguments]}
shift
status=0
for program in "$folder"/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" "$@" || status=1
done
exit $status
