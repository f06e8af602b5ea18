#!/usr/bin/env bash
# orvane-cli.exe under Wine against orvane-cli on Linux: on copies of the same fixtures each
# case must give the same report (date lines aside, "\" read as "/"), the same exit status and
# the same files afterwards. Then what only Windows has: the read-only attribute, names that
# differ only in letter case.
#   tests/windows/wine-cli.sh LINUX_ORVANE_CLI WINDOWS_ORVANE_CLI_EXE
set -u
linux=$(realpath "$1")
windows=$(realpath "$2")
wine=${WINE:-$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)}

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# Wine reads the command line in the locale's encoding; the Linux program takes its texts so.
export LC_ALL=C.UTF-8
# Never the user's own preferences or undo journal: on Linux a settings file that is not there
# and a state folder of ours; on Windows the fresh prefix's empty registry and profile.
linux_env=(env ORVANE_SETTINGS_FILE="$work/settings.ini" XDG_STATE_HOME="$work/state")
cleanup() {
    "${wine%/*}/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
"$wine" wineboot -i >/dev/null 2>&1

passed=0
failed=0
fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}

# Paths longer than Windows' old limit of 260 characters, and ones outside ASCII.
long="deep"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do
    long="$long/a-folder-name-of-some-length"
done

fixture() {
    mkdir -p "$1/sub/inner" "$1/$long" "$1/dossier-é"
    cd "$1" || exit 2
    printf 'The cat sat.\nConcatenate CAT\n' >a.txt
    printf 'dog\n' >b.txt
    printf 'cat\r\ncat cat\r\n' >crlf.txt
    printf 'cat\rcat' >cr.txt
    printf 'cat\0cat\n' >zero.txt
    printf "cat's e-cat cat. (cat) catcat concat cat\n" >words.txt
    printf 'caf\xe9 CAF\xc9\n' >latin1.txt
    printf 'café CAFÉ cat\n' >utf8.txt
    printf '\xff\xfec\0a\0t\0 \0C\0a\0t\0\n\0' >utf16.txt
    printf 'cat\n' >sub/c.txt
    printf 'cat\n' >sub/inner/d.md
    printf 'a cat in a long path\n' >"$long/long.txt"
    printf 'naïve cat\n' >"dossier-é/naïve-ß.txt"
    yes 'a line with a cat' | head -n 300000 >big.txt
    # Large, with few hits: saved in a batch with the small files instead of on its own.
    { printf 'cat\n'; yes 'a line without one' | head -n 300000; printf 'the last cat\n'; } >few.txt
    printf 'ORL File Format\r\na.txt\r\ngone.txt\r\nb.txt\r\n' >list.orl
    # A path past what either system takes (Linux 4,096 bytes, Windows 32,767 units).
    { printf 'ORL File Format\r\n'; for _ in $(seq 140); do printf '%0240d/' 0; done; printf 'x.txt\r\nb.txt\r\n'; } >toolong.orl
    printf 'cat\n' >ro.txt
    # Names Windows' path rules would read as another file or a device, made by another system.
    mkdir odd
    printf 'cat\n' >odd/b.txt
    printf 'cat dot\n' >odd/b.txt.
    printf 'cat space\n' >"odd/c.txt "
    printf 'cat aux\n' >odd/aux.txt
    printf 'cat com\n' >odd/com1.log
    printf 'cat nul\n' >odd/NUL
    cd - >/dev/null || exit 2
}

report() {
    # The date lines, and how Windows writes the paths it makes: "\" between names, the drive
    # before them.
    grep -a -v -e '^Report Log' | tr '\\' '/' | sed 's#^Restored : [A-Z]:/#Restored : /#'
}

# name|arguments, one case a line; "+" runs a second command after the first, on the same copy.
cases=$(cat <<'EOF'
find plain|find -q -e utf-8 cat a.txt b.txt gone.txt sub
find whole words|find -q -e utf-8 -w cat words.txt
find match case|find -q -e utf-8 -c CAT a.txt words.txt
find line breaks and NUL|find -q -e utf-8 cat crlf.txt cr.txt zero.txt
find windows-1252|find -q -e windows-1252 café latin1.txt
find utf-8 and utf-16|find -q -e utf-8 CAFÉ utf8.txt utf16.txt
find regex|find -q -e utf-8 -E c[aeiou]t a.txt words.txt
find folders|find -q -e utf-8 -r --include *.txt cat sub
find folders past 260 characters|find -q -e utf-8 -r cat deep
find list file|find -q -e utf-8 -l list.orl cat
find path too long|find -q -e utf-8 -l toolong.orl cat
find large file|find -q -e utf-8 cat big.txt
find long and non-ASCII paths|find -q -e utf-8 cat @LONG@/long.txt dossier-é/naïve-ß.txt
replace plain|replace -q -e utf-8 cat dog a.txt b.txt crlf.txt cr.txt zero.txt
replace with backups|replace -q -e utf-8 -b cat dog a.txt words.txt
replace whole words, case|replace -q -e utf-8 -w -c cat dog words.txt
replace windows-1252|replace -q -e windows-1252 café thé latin1.txt
replace utf-16|replace -q -e utf-8 cat cow utf16.txt
replace regex|replace -q -e utf-8 -E (c)a(t) $2$1 a.txt
replace large file|replace -q -e utf-8 -b cat dog big.txt
replace large file with few hits|replace -q -e utf-8 -b cat dog a.txt few.txt b.txt
replace long and non-ASCII paths|replace -q -e utf-8 -b cat dog @LONG@/long.txt dossier-é/naïve-ß.txt
replace names with trailing dots, devices' names|replace -q -e utf-8 -r cat dog odd
replace read-only|replace -q -e utf-8 -b cat dog ro.txt a.txt
replace dry run|replace -q -e utf-8 -n cat dog a.txt
replace then undo|replace -q -e utf-8 cat dog a.txt sub/c.txt+undo -q
replace then undo, long path|replace -q -e utf-8 cat dog @LONG@/long.txt+undo -q
EOF
)

run_case() {
    local name=$1 arguments=$2 program=$3 folder=$4
    local IFS=' '
    local -a words
    read -r -a words <<<"${arguments//@LONG@/$long}"
    (cd "$folder" && if [ "$program" = windows ]; then "$wine" "$windows" "${words[@]}"; else "${linux_env[@]}" "$linux" "${words[@]}"; fi)
}

while IFS='|' read -r name arguments; do
    for side in linux windows; do
        # Both in one folder, which reports may name whole.
        rm -rf "$work/$side" "$work/run"
        fixture "$work/run"
        chmod a-w "$work/run/ro.txt"
        : >"$work/$side.out"
        statuses=""
        IFS='+' read -r -a steps <<<"$arguments"
        for step in "${steps[@]}"; do
            run_case "$name" "$step" "$side" "$work/run" >>"$work/$side.out" 2>"$work/$side.err"
            statuses="$statuses $?"
        done
        echo "$statuses" >"$work/$side.status"
        mv "$work/run" "$work/$side"
    done
    ok=1
    if ! diff <(report <"$work/linux.out") <(report <"$work/windows.out") >"$work/diff"; then
        fail "$name" "the reports differ:"; head -20 "$work/diff"; ok=0
    elif ! cmp -s "$work/linux.status" "$work/windows.status"; then
        fail "$name" "exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows"; ok=0
    elif ! diff -r "$work/linux" "$work/windows" >"$work/diff"; then
        fail "$name" "the files differ:"; head -20 "$work/diff"; ok=0
    fi
    [ $ok = 1 ] && passed=$((passed + 1))
done <<<"$cases"

# Windows only.
win() { (cd "$work/only" && "$wine" "$windows" "$@"); }
expect() {  # name, condition (a command)
    if "${@:2}"; then passed=$((passed + 1)); else fail "$1" "$(grep -av '^Report Log' "$work/only.out")"; fi
}
fresh() { rm -rf "$work/only"; mkdir -p "$work/only"; }

# The read-only attribute, set the Windows way, keeps a file from a replace, backups or not.
fresh
printf 'cat\n' >"$work/only/ro.txt"
(cd "$work/only" && "$wine" cmd /c attrib +r ro.txt) >/dev/null 2>&1
win replace -q -b cat dog ro.txt >"$work/only.out"
expect "read-only attribute" grep -qx '       -=  Read-Only File! =-' "$work/only.out"
expect "read-only attribute keeps the file" test "$(cat "$work/only/ro.txt")" = cat -a ! -e "$work/only/ro.BAK"

# notes.bak's backup name notes.BAK is its own name where case does not count: refused, kept.
fresh
printf 'cat\n' >"$work/only/notes.bak"
win replace -q -b cat dog notes.bak >"$work/only.out"
expect "backup name that is the file's own, in other letters" \
    grep -qx "       -=  Cannot Make Backup: The backup name is the file's own name =-" "$work/only.out"
expect "the file whose backup name is its own keeps its content" test "$(cat "$work/only/notes.bak")" = cat

# An earlier backup under the name in other letters is replaced, not kept beside the new one.
fresh
printf 'cat\n' >"$work/only/a.txt"
printf 'older\n' >"$work/only/A.BAK"
win replace -q -b cat dog a.txt >"$work/only.out"
backups=$(cd "$work/only" && ls | grep -ci '^a\.bak$')
expect "earlier backup in other letters replaced" test "$backups" = 1 -a "$(cat "$work/only"/[aA].BAK)" = cat

# A file another program holds without sharing delete keeps its one name: no backup, no name of
# ours beside it, whether the earlier backup is there or not.
if hold=$(x86_64-w64-mingw32-gcc -municode -O2 -o "$work/hold-file.exe" "$(dirname "$0")/hold-file.c" 2>&1); then
    for earlier in no yes; do
        fresh
        printf 'cat\n' >"$work/only/a.txt"
        [ $earlier = yes ] && printf 'older\n' >"$work/only/a.BAK"
        (cd "$work/only" && exec "$wine" "$work/hold-file.exe" a.txt 1 30 >"$work/held") &
        holder=$!
        for _ in $(seq 100); do grep -q held "$work/held" 2>/dev/null && break; sleep 0.2; done
        win replace -q -b cat dog a.txt >"$work/only.out"
        names=$(cd "$work/only" && ls -A | tr '\n' ' ')
        kill $holder 2>/dev/null; wait $holder 2>/dev/null
        expect "file held without sharing delete, earlier backup: $earlier" test "$(cat "$work/only/a.txt")" = cat \
            -a "$names" = "$([ $earlier = yes ] && echo 'a.BAK ')a.txt "
    done
else
    fail "file held by another program" "the helper does not build: $hold"
fi

# orvane-cli reads its preferences from the registry: an undo limit of 0 keeps no journal, as
# text or as the number the registry editor makes.
for type in REG_SZ REG_DWORD REG_QWORD; do
    fresh
    printf 'cat\n' >"$work/only/a.txt"
    "$wine" reg add 'HKCU\Software\Orvane\Settings' /v UndoLimit /t $type /d 0 /f >/dev/null 2>&1
    win replace -q cat dog a.txt >"$work/only.out"
    win undo -q >/dev/null 2>"$work/only.err"
    "$wine" reg delete 'HKCU\Software\Orvane' /f >/dev/null 2>&1
    expect "undo limit from the registry, $type" grep -q 'the undo journal was turned off for it' "$work/only.err"
done

# A list file written on Windows holds its paths in the ANSI code page (1252 in this locale).
fresh
mkdir -p "$work/only/dossier-é"
printf 'cat\n' >"$work/only/dossier-é/naïve-ß.txt"
printf 'ORL File Format\r\ndossier-\xe9\\na\xefve-\xdf.txt\r\n' >"$work/only/list.orl"
win find -q -e utf-8 -l list.orl cat >"$work/only.out"
expect "list file in the ANSI code page" grep -qx '    \*\*\*\*\*\* Found in line 1 @ Position 0' "$work/only.out"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
