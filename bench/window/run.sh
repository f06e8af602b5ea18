#!/bin/bash
# A find run with a million hit lines in the window (window_bench) against orvane-cli on the same
# files; then what showing progress costs, in both. Run from anywhere:
#   bench/window/run.sh [--runs N] [--build-dir DIR] [--against DIR] [--no-progress-cost] [--offscreen]
# --against DIR also times the window_bench already built in DIR (another build, of an older
# commit say) in the same interleaved runs, for a before and after in one table.
# Needs xvfb-run (package xvfb) unless --offscreen is given.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$(dirname "$0")/../lib/common.sh"
RUNS=5 AGAINST='' PROGRESS_COST=1 PLATFORM=xvfb
bench_options --runs --build-dir --against --no-progress-cost --offscreen -- "$@"
bench_need python3 bc script
[ "$PLATFORM" = offscreen ] || bench_need xvfb-run
if [ -n "$AGAINST" ] && [ ! -x "$AGAINST/bench/window/window_bench" ]; then
    echo "no window_bench in $AGAINST/bench/window" >&2
    exit 2
fi

bench_build orvane-cli window_bench
bench_results window
exec > >(tee "$LOG")

# 100 files of 10,000 lines, every line one hit: 1,000,000 hit lines.
corpus="$BUILD_DIR/corpus-window"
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

# Seconds one command takes, its output to a file.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
row() { printf '%-46s %6.3f s\n' "$1" "$2"; }

report="$BUILD_DIR/window-bench-report.txt"
cli() { "$CLI" find "$@" "${files[@]}" > "$report"; }
# On a terminal (script's pseudo-terminal), where the progress line is drawn; -q turns it off.
cli_tty() { script -qec "$(printf '%q ' "$CLI" find "$@" "${files[@]}") > $(printf '%q' "$report")" /dev/null; }
bench_of() { echo "${window_build:-$BUILD_DIR}/bench/window/window_bench"; }
window() {
    if [ "$PLATFORM" = offscreen ]; then
        QT_QPA_PLATFORM=offscreen "$(bench_of)" "$@" "${files[@]}" 2>/dev/null
    else
        xvfb-run -a -s "-screen 0 1280x900x24" "$(bench_of)" "$@" "${files[@]}" 2>/dev/null
    fi
}
# longest NAME LINE: raises the variable NAME to the longest time between two repaints of the
# log that a window_bench line gives ("... longest gap 31 ms").
longest() {
    local g="${2##*longest gap }"
    g="${g%% ms*}"
    [[ "$g" =~ ^[0-9]+$ ]] || { echo "window_bench said: $2" >&2; exit 1; }
    local -n most="$1"
    if (( g > most )); then most=$g; fi
}

# 1. A million hit lines: the window against the command line. The window must also go on
# repainting its log: the longest time between two repaints (from Find to the first, between
# any two, from the last to the end of the run) is the most of every run's.
declare -a t_cli t_win t_old
gap=0; old_gap=0
for _ in $(seq "$RUNS"); do
    t_cli+=("$(seconds cli cat)")
    w=$(window cat); echo "  window: $w"; t_win+=("${w%% s*}")
    longest gap "$w"
    if [ -n "$AGAINST" ]; then
        w=$(window_build="$AGAINST" window cat); echo "  window of $AGAINST: $w"; t_old+=("${w%% s*}")
        longest old_gap "$w"
    fi
done
cli_m=$(median "${t_cli[@]}"); win_m=$(median "${t_win[@]}")
echo "$(wc -l < "$report") report lines; medians of $RUNS runs, window on $PLATFORM"
row "orvane-cli, report to a file" "$cli_m"
row "window, Find to controls enabled" "$win_m"
if [ -n "$AGAINST" ]; then
    old_m=$(median "${t_old[@]}")
    row "window of --against" "$old_m"
    echo "window of --against / orvane-cli: $(ratio "$old_m" "$cli_m")   longest time between repaints: $old_gap ms"
fi
echo "window / orvane-cli: $(ratio "$win_m" "$cli_m")   (goal <= 1.25)"
echo "window, longest time between repaints: $gap ms   (goal <= 50)"
# bench/table.sh gathers these: name|orvane|peer|unit|goal of the ratio
if [ -n "${TABLE_OUT:-}" ]; then
    echo "1M hit lines / CLI|$(echo "$win_m * 1000" | bc -l)|$(echo "$cli_m * 1000" | bc -l)| ms|1.25" >> "$TABLE_OUT"
    echo "repaint gap / 50 ms|$gap|50| ms|1.0" >> "$TABLE_OUT"
fi
[ "$PROGRESS_COST" = 1 ] || exit 0

# 2. What showing progress costs, on a run long enough to show it for a while: 25,000 small files,
# one hit each, listed ten times over (250,000 entries). Names relative to the corpus, read from
# a list, so that no command line has to hold them.
many="$BUILD_DIR/corpus-progress"
if [ ! -f "$many/p24999.txt" ]; then
    mkdir -p "$many"
    python3 - "$many" <<'PY'
import sys, os
filler = b"lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * 70
for f in range(25000):
    with open(os.path.join(sys.argv[1], f"p{f:05}.txt"), "wb") as out:
        out.write(filler + b"a needle in the hay\n" + filler)
PY
fi
cd "$many"
(for _ in $(seq 10); do ls p*.txt; done) > list.txt
cat p*.txt > /dev/null
files=(--files-from list.txt)
declare -a t_tty t_quiet t_strip t_bare
for _ in $(seq "$RUNS"); do
    t_tty+=("$(seconds cli_tty needle)")
    t_quiet+=("$(seconds cli_tty -q needle)")
    files=(@list.txt)
    w=$(window needle); t_strip+=("${w%% s*}")
    w=$(window --no-progress needle); t_bare+=("${w%% s*}")
    files=(--files-from list.txt)
done
tty_m=$(median "${t_tty[@]}"); quiet_m=$(median "${t_quiet[@]}")
strip_m=$(median "${t_strip[@]}"); bare_m=$(median "${t_bare[@]}")
echo "$(wc -l < list.txt) entries, one hit each; medians of $RUNS runs"
row "orvane-cli on a terminal, progress line" "$tty_m"
row "orvane-cli on a terminal, -q" "$quiet_m"
row "window, status strip" "$strip_m"
row "window, status strip hidden" "$bare_m"
echo "progress cost, orvane-cli (line / -q):  $(ratio "$tty_m" "$quiet_m")   (goal < 1.05)"
echo "progress cost, window (strip / hidden): $(ratio "$strip_m" "$bare_m")   (goal < 1.05)"
