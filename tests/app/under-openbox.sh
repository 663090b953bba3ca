#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb) of the size given first (e.g. 1366x768), with the openbox
# window manager framing, placing and stacking its windows as on a practice's computer. Any further arguments are
# the program and its own arguments. Where Xvfb or openbox cannot start, the run fails: a test of what a window
# manager decides proves nothing without one.
set -u

size=${1:?screen size, e.g. 1366x768}
shift
[[ $# -gt 0 ]] || { echo "no test program given" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-openbox.XXXXXX")
xvfb_pid=
wm_pid=
finish() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAILED: $*" >&2
  [[ -s $work/xvfb.log ]] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
  [[ -s $work/openbox.log ]] && sed 's/^/  openbox: /' "$work/openbox.log" >&2
  exit 1
}

# Waits for a file to be written, up to the 60 s a slow machine may take for a step (tests/fixtures/Timing.h); false
# when it was not.
waitfor() {
  for _ in $(seq 600); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/install-deps.sh installs it)"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps.sh installs it)"

# The server and the window manager run without what the test programs preload.
preload=${LD_PRELOAD-}
unset LD_PRELOAD

# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
waitfor "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

# openbox runs its start-up command once it manages the screen.
HOME="$work" openbox --sm-disable --startup "touch $work/managed-x" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 600); do
  [[ -e $work/managed-x ]] && break
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -e $work/managed-x ]] || fail "openbox did not start on $DISPLAY"

[[ -n $preload ]] && export LD_PRELOAD="$preload"
export QT_QPA_PLATFORM=xcb
export QUORVEL_TEST_WINDOW_MANAGER=openbox
"$@"
