#!/bin/bash
# Start-up: how long the window takes to take input, and orvane-cli to report on one small file,
# each beside a peer measured in the same run. Run from anywhere:
#   bench/startup.sh [--runs N] [--build-dir DIR] [--against DIR]
# --against DIR also times DIR/app/orvane (another build, of an older commit say) in the same
# interleaved runs. Needs xvfb-run, openbox, xprop (tools/install-deps.sh), hyperfine and rg.
#
# The window: startup_probe starts the program on Xvfb under openbox and types three keys as soon
# as the window manager has given the window the focus, as a user would once the window is there;
# the figure is the time from the start until the keys show in Find Text (the probe watches the
# pixels they changed when it was calibrated). Its peer, the floor Qt itself sets, is bare_window:
# a main window with one line edit. Every run starts with the settings a first run left.
# orvane-cli: one small file, report through a pipe; for so small a run the whole report goes out
# at its end, so the time to the first report line is the time of the run. Peer: rg on the file.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"

if [ -z "${ORVANE_STARTUP_ON_X:-}" ]; then
    RUNS=15 AGAINST=''
    bench_options --runs --build-dir --against -- "$@"
    bench_need xvfb-run openbox xprop hyperfine rg python3 bc
    if [ -n "$AGAINST" ] && [ ! -x "$AGAINST/app/orvane" ]; then
        echo "no app/orvane in $AGAINST" >&2
        exit 2
    fi
    bench_build orvane orvane-cli startup_probe bare_window
    bench_results startup
    export ORVANE_STARTUP_ON_X=1 RUNS BUILD_DIR CLI AGAINST OUT
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0"
fi

exec > >(tee "$OUT/summary.txt")
work="$(mktemp -d)"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -rf "$work"' EXIT
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
# The programs' settings and state, apart from the user's.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"

probe="$BUILD_DIR/bench/window/startup_probe"
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
field() { local v="${1##*$2 }"; echo "${v%% ms*}"; }   # "mapped 81.2 ms  ..." -> 81.2

# Each program is calibrated once (that first run also leaves the settings behind), then timed
# in turns; typed, mapped and cpu gather each run's figures by program.
declare -A title command typed mapped cpu
programs=(orvane bare)
title[orvane]="Orvane"; command[orvane]="$BUILD_DIR/app/orvane"
title[bare]="Bare Qt window"; command[bare]="$BUILD_DIR/bench/window/bare_window"
if [ -n "$AGAINST" ]; then
    programs+=(against)
    title[against]="Orvane"; command[against]="$AGAINST/app/orvane"
fi
for p in "${programs[@]}"; do
    "$probe" --calibrate "$work/$p.ref" "${title[$p]}" "${command[$p]}" 2>/dev/null
done
# add FIGURES PROGRAM VALUE: a number from the probe's line, or the end of the bench.
add() {
    [[ "$3" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "startup_probe said: $line" >&2; exit 1; }
    local -n figures="$1"
    figures[$2]+=" $3"
}
for _ in $(seq "$RUNS"); do
    for p in "${programs[@]}"; do
        line=$("$probe" "$work/$p.ref" "${title[$p]}" "${command[$p]}" 2>/dev/null)
        echo "  $p: $line"
        add typed "$p" "$(field "$line" typed)"
        add mapped "$p" "$(field "$line" mapped)"
        add cpu "$p" "$(field "$line" cpu)"
    done
done
# shellcheck disable=SC2086  # the figures split at blanks on purpose
med() { local -n figures="$1"; median ${figures[$2]}; }

# orvane-cli on one small file, against rg.
printf 'a first line\nthe needle is here\nand a last one\n' > "$work/small.txt"
hyperfine -N --warmup 20 --runs $((RUNS * 20)) --output=pipe --export-json "$OUT/cli.json" \
    -n orvane-cli "$CLI find -e utf-8 needle $work/small.txt" \
    -n rg "rg -F -n --column needle $work/small.txt" > "$OUT/cli.txt"
read -r cli_ms rg_ms < <(python3 -c '
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
print(*("%.2f" % (statistics.median(x["times"]) * 1000) for x in r))' "$OUT/cli.json")

echo "medians of $RUNS runs (the window) and $((RUNS * 20)) runs (orvane-cli), on Xvfb with openbox"
keys=$(med typed orvane); bare_keys=$(med typed bare)
printf '%-44s %8.1f ms   bare Qt window %7.1f ms   ratio %s   (goal < 150 ms)\n' \
    "window: keys show in Find Text" "$keys" "$bare_keys" "$(ratio "$keys" "$bare_keys")"
printf '%-44s %8.1f ms   bare Qt window %7.1f ms   ratio %s\n' \
    "window: mapped" "$(med mapped orvane)" "$(med mapped bare)" "$(ratio "$(med mapped orvane)" "$(med mapped bare)")"
printf '%-44s %8.1f ms   bare Qt window %7.1f ms   ratio %s\n' \
    "window: processor time until the keys show" "$(med cpu orvane)" "$(med cpu bare)" "$(ratio "$(med cpu orvane)" "$(med cpu bare)")"
if [ -n "$AGAINST" ]; then
    printf '%-44s %8.1f ms   this build / it: %s\n' "window of --against: keys show in Find Text" \
        "$(med typed against)" "$(ratio "$keys" "$(med typed against)")"
    printf '%-44s %8.1f ms   this build / it: %s\n' "window of --against: processor time" \
        "$(med cpu against)" "$(ratio "$(med cpu orvane)" "$(med cpu against)")"
fi
printf '%-44s %8.2f ms   rg %7.2f ms             ratio %s   (goal < 5 ms)\n' \
    "orvane-cli find, one small file" "$cli_ms" "$rg_ms" "$(ratio "$cli_ms" "$rg_ms")"
# bench/table.sh gathers these: name|orvane|peer|unit|goal of the ratio
if [ -n "${TABLE_OUT:-}" ]; then
    echo "window takes keys / bare Qt|$keys|$bare_keys| ms|" >> "$TABLE_OUT"
    echo "CLI, one file / rg|$cli_ms|$rg_ms| ms|" >> "$TABLE_OUT"
fi
