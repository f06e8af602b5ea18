#!/bin/sh
# What the Windows build needs, on Debian 12 (as root, or through sudo): MinGW-w64 with posix
# threads, Wine to run the result, and PCRE2 built for Windows from Debian's own source package
# into PREFIX (default: build-win-deps), where cmake/mingw-w64-x86_64.cmake finds it.
#   tools/windows-deps.sh [PREFIX]
set -e
cd "$(dirname "$0")/.."
PREFIX=$(realpath -m "${1:-build-win-deps}")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES="g++-mingw-w64-x86-64-posix wine64 cmake make dpkg-dev"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

[ -f "$PREFIX/lib/pkgconfig/libpcre2-8.pc" ] && exit 0
# The source of the very PCRE2 the Linux build links, from Debian's source archive, through a
# list of our own so that the machine's apt sources stay as they are.
work=$(mktemp -d)
chmod 755 "$work"  # apt fetches the source as its own user
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src http://deb.debian.org/debian $suite main" >"$work/sources.list"
apt_src="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=- -o Dir::State::Lists=$work/lists"
apt-get $apt_src update -qq
(cd "$work" && apt-get $apt_src source -qq pcre2 >/dev/null)
src=$(find "$work" -maxdepth 1 -type d -name 'pcre2-*' | head -n 1)
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
cmake --install "$work/build" >/dev/null
