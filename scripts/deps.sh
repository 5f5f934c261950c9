#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
needed=(cmake g++ make libzip-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
        zip unzip arc nomarch tmux python3 faketime strace fusefat dosfstools
        dpkg-dev man-db groff-base lintian systemd)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q </dev/null
  $sudo_cmd apt-get install -y -q "${missing[@]}" </dev/null
fi
