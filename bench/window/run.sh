#!/bin/bash
# A find run with a million hit lines: in the window (window_bench) against orvane-cli on the
# same files. Run from anywhere:
#   bench/window/run.sh [--runs N] [--build-dir DIR] [--offscreen]
# Needs xvfb-run (package xvfb) unless --offscreen is given.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
runs=5
build="$repo/build-bench"
platform=xvfb
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --build-dir) build="$2"; shift 2 ;;
        --offscreen) platform=offscreen; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvane-cli window_bench -j2 >/dev/null

# 100 files of 10,000 lines, every line one hit: 1,000,000 hit lines.
corpus="$build/corpus-window"
if [ ! -f "$corpus/f099.txt" ]; then
    mkdir -p "$corpus"
    python3 - "$corpus" <<'PY'
import sys, os
line = b"the cat sat on the mat while the dog slept in the sun\n"
for f in range(100):
    with open(os.path.join(sys.argv[1], f"f{f:03}.txt"), "wb") as out:
        out.write(line * 10000)
PY
fi
files=("$corpus"/f*.txt)
cat "${files[@]}" > /dev/null   # page cache

cli_times=()
for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$build/cli/orvane-cli" find cat "${files[@]}" > "$build/window-bench-report.txt" || true
    end=$(date +%s.%N)
    cli_times+=("$(echo "$end - $start" | bc -l)")
done
echo "orvane-cli (report to a file):"
printf '  %.3f s\n' "${cli_times[@]}"
echo "  $(wc -l < "$build/window-bench-report.txt") report lines"

echo "window ($platform): time from Find to the controls enabled again"
for _ in $(seq "$runs"); do
    if [ "$platform" = offscreen ]; then
        QT_QPA_PLATFORM=offscreen "$build/bench/window/window_bench" cat "${files[@]}" 2>/dev/null
    else
        xvfb-run -a -s "-screen 0 1280x900x24" "$build/bench/window/window_bench" cat "${files[@]}" 2>/dev/null
    fi
done
