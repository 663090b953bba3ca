#!/usr/bin/env bash
# Starts quorveldesk from the build folder given as the first argument.
set -euo pipefail
build=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Няма графичен дисплей (DISPLAY): стартирайте от работния плот или под xvfb-run." >&2
  exit 1
fi
exec "$build/app/quorveldesk" "${@:2}"
