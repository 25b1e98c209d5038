#!/usr/bin/env bash
# report-screenshot.sh HTML PNG [WIDTH HEIGHT]: renders a report page as a browser shows it, with
# its images beside it, into a PNG of the given size (1000 x 2600 by default). For a person to look
# at a report without a display; CI does not run it. Installs the headless browser when missing.
set -euo pipefail

[ $# -eq 2 ] || [ $# -eq 4 ] || { echo "usage: $0 HTML PNG [WIDTH HEIGHT]" >&2; exit 2; }
html=$(realpath -e "$1")
png=$(realpath -m "$2")
width=${3:-1000}
height=${4:-2600}

if ! command -v chromium >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends chromium
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# The sandbox needs user namespaces, which root and many containers do not get.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium --headless --disable-gpu "${sandbox[@]}" --user-data-dir="$profile" --hide-scrollbars \
  --window-size="$width,$height" --screenshot="$png" "file://$html" 2>/dev/null
[ -s "$png" ] || { echo "no picture was written to $png" >&2; exit 1; }
echo "$png"
