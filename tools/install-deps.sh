#!/bin/sh
# Installs what building, testing and running Orvane needs on Debian 12 (as root, or through sudo).
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# strace and python3 drive the crash-consistency check; Xvfb, openbox and xprop give the window
# tests a real X server with a window manager, and xdotool real pointer input.
# qt6-svg-dev builds the SVG pictures in; libqt6svg6 carries the plugins that draw them at run
# time. dpkg-dev finds the .deb's dependencies; desktop-file-utils, appstream and man-db check
# the installed package. libpcre2-dev and pkgconf build the regular expressions in; liburing-dev
# lets a find read many small files per system call.
PACKAGES="cmake make g++ pkgconf libpcre2-dev liburing-dev qt6-base-dev qt6-qpa-plugins qt6-svg-dev libqt6svg6 fonts-liberation shared-mime-info strace python3 xvfb xauth openbox x11-utils xdotool dpkg-dev desktop-file-utils appstream man-db"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
