#!/usr/bin/env bash
# Installs Debian packages without starting their services and with freshclam set to manual, so that
# no signature download is tried. Usage: install-quiet.sh <apt options> -- <packages>
set -euo pipefail
opts=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
shift
export DEBIAN_FRONTEND=noninteractive
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 755 "$policy"
  own_policy=1
fi
restore() { [ -z "$own_policy" ] || rm -f "$policy"; }
trap restore EXIT
echo 'clamav-freshclam clamav-freshclam/autoupdate_freshclam select manual' | debconf-set-selections
apt-get "${opts[@]}" install -y -q --no-install-recommends "$@"
