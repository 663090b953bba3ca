#!/usr/bin/env bash
# Starts quorveldesk from the build folder given as the first argument. On the first use of this practice
# folder the setup program prepares it first (databases, the initial log-in account, the local tables and the
# control files); once the practice exists that step does nothing.
set -euo pipefail
build=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Няма графичен дисплей (DISPLAY): стартирайте от работния плот или под xvfb-run." >&2
  exit 1
fi
"$build/setup/quorvelsetup" --first-use
exec "$build/app/quorveldesk" "${@:2}"
