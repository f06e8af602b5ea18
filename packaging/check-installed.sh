#!/usr/bin/env bash
# Builds the .deb in the build folder given, installs it on this machine (as root) and checks
# Orvane as a user meets it: desktop entry, AppStream data, list-file type, icons, manual pages,
# the installed orvane-cli and the installed window.
set -euo pipefail
build=${1:?usage: packaging/check-installed.sh BUILD_FOLDER}
here=$(cd "$(dirname "$0")" && pwd)
app_id=org.orvane.Orvane
failures=0
passes=0
check() {
    local what=$1
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

echo "== Building the package"
rm -f "$build"/orvane_*.deb
cmake --build "$build" --target package
deb=$(ls "$build"/orvane_*.deb)
dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
check "the package depends on the Qt libraries it links" grep -q 'libqt6widgets6' <<<"$depends"
check "the package depends on the SVG plugins" grep -q 'libqt6svg6' <<<"$depends"
check "the package depends on PCRE2 for regular expressions" grep -q 'libpcre2-8-0' <<<"$depends"

echo "== Installing $deb"
# --reinstall: a machine that has this version already gets these files, not the old ones.
DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall --no-install-recommends "$(realpath "$deb")"
for file in /usr/bin/orvane /usr/bin/orvane-cli /usr/share/doc/orvane/Orvane.html \
    /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/mime/packages/$app_id.xml /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/man/man1/orvane.1.gz /usr/share/man/man1/orvane-cli.1.gz; do
    check "$file is installed by the package" test -f "$file"
    check "$file belongs to the package" dpkg -S "$file" >/dev/null
done

echo "== Desktop entry, AppStream data, list-file type"
check "desktop-file-validate" desktop-file-validate /usr/share/applications/$app_id.desktop
check "appstreamcli validate" appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml
# The package triggers of shared-mime-info and desktop-file-utils have indexed both by now.
check ".orl is an Orvane list" grep -qx '50:application/x-orvane-list:\*\.orl' /usr/share/mime/globs2
check "Orvane opens Orvane lists" grep -qx "application/x-orvane-list=$app_id.desktop;\?" /usr/share/applications/mimeinfo.cache

echo "== Icons"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in 16 22 24 32 48 64 128 256; do
    png=/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    check "$png is a ${size}x${size} PNG" test "$(png_size "$png" 2>/dev/null)" = "${size}x${size}"
done

echo "== Manual pages"
for page in orvane orvane-cli; do
    # groff's warnings go to standard error: a page that renders cleanly gives none.
    warnings=$(MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null || echo "man $page failed")
    check "man $page renders without warnings ($warnings)" test -z "$warnings"
    check "man $page names the program" sh -c "MANWIDTH=80 man $page 2>/dev/null | grep -q '^NAME'"
done
check "man -l renders the installed file" sh -c "man -l /usr/share/man/man1/orvane-cli.1.gz 2>/dev/null | grep -q 'EXIT STATUS'"

echo "== The installed orvane-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVANE_SETTINGS_FILE=$work/settings.ini XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
mkdir "$work/files"
printf 'The cat sat.\r\nConcatenate CAT\r\n' >"$work/files/a.txt"
printf 'dog\r\n' >"$work/files/b.txt"
run_cli() {
    status=0
    (cd "$work/files" && LC_ALL=C.UTF-8 /usr/bin/orvane-cli "$@") >"$work/out" 2>"$work/err" || status=$?
}
report_has() { grep -qxF -- "$1" "$work/out"; }
run_cli find cat a.txt b.txt
check "find: status 0 when found" test "$status" = 0
check "find: nothing on standard error" test ! -s "$work/err"
for line in "Status  : (Find Text) cat" "Seaching : a.txt" "    ****** Found in line 1 @ Position 4" \
    "    ****** Found in line 2 @ Position 3" "    ****** Found in line 2 @ Position 6" \
    "Seaching : b.txt" "           Not found" "Total Text Found  : 3" "Total Files Found : 1"; do
    check "find report has '$line'" report_has "$line"
done
run_cli find -wc cat a.txt
check "find -wc: only the whole word in its case" report_has "Total Text Found  : 1"
run_cli find -E 'c[aA]t\b' a.txt
check "find -E: a regular expression, case ignored" report_has "Total Text Found  : 2"
run_cli find zebra a.txt b.txt
check "find: status 1 when nothing found" test "$status" = 1
check "find: totals of nothing" report_has "Total Text Found  : 0"
run_cli replace -b -c cat dog a.txt
check "replace: status 0" test "$status" = 0
check "replace report has its totals" report_has "Total Text Replaced  : 2"
printf 'The dog sat.\r\nCondogenate CAT\r\n' >"$work/replaced"
printf 'The cat sat.\r\nConcatenate CAT\r\n' >"$work/original"
check "replace: the file holds the new text, line breaks and all" cmp -s "$work/files/a.txt" "$work/replaced"
check "replace -b: the old file is kept as a.BAK" cmp -s "$work/files/a.BAK" "$work/original"
run_cli frobnicate
check "usage error: status 2" test "$status" = 2
check "usage error: said on standard error" grep -q "unknown command 'frobnicate'" "$work/err"
run_cli --version
check "orvane-cli --version" report_has "orvane-cli $(dpkg-query -W -f='${Version}' orvane)"

echo "== The installed window"
version=$(/usr/bin/orvane --version)
check "orvane --version answers without a display" test "$version" = "orvane $(dpkg-query -W -f='${Version}' orvane)"
help_line=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/orvane --help | grep '^Help: ' || true)
check "orvane --help names the installed help ($help_line)" test "$help_line" = "Help: /usr/share/doc/orvane/Orvane.html"
check "the window starts, shows its icon and closes" "$here/../tests/desktop/run-on-x.sh" "$here/check-window.sh" /usr/bin/orvane

echo "package: $passes passed, $failures failed"
test "$failures" = 0
