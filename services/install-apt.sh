#!/usr/bin/env bash
# Installs the missing Debian packages of services/apt-packages.txt (with --demo, those marked "demo");
# a no-op when all are present.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
marked='.'; [ "${1:-}" = "--demo" ] && marked='#\s*demo\s*$'
mapfile -t wanted < <(grep -v '^\s*#' "$here/apt-packages.txt" | grep -E "$marked" | sed 's/#.*//; s/\s*$//; /^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Several checkouts may install at once: wait for the package lock instead of failing.
lock=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${lock[@]}" update -q
# Daemons that the tests start themselves: Debian's services for them must not start, and freshclam
# (a signature download) must never run.
quiet=(); plain=()
for pkg in "${missing[@]}"; do
  case "$pkg" in clamav*) quiet+=("$pkg") ;; *) plain+=("$pkg") ;; esac
done
[ ${#plain[@]} -eq 0 ] || $SUDO apt-get "${lock[@]}" install -y -q --no-install-recommends "${plain[@]}"
[ ${#quiet[@]} -eq 0 ] || $SUDO bash "$here/install-quiet.sh" "${lock[@]}" -- "${quiet[@]}"
