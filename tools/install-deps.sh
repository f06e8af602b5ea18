#!/bin/sh
# Installs what building, testing and running Orvane needs on Debian 12 (as root, or through sudo).
set -e
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# strace and python3 drive the crash-consistency check.
PACKAGES="cmake make g++ qt6-base-dev fonts-liberation shared-mime-info strace python3"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
