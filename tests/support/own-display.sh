#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, started for it and stopped when it ends.
# Usage: own-display.sh <command...>
#
# CTest starts every display-bound test through this, so each test process has the display to itself: no other
# test's window takes the input focus, the front or the pointer from its windows, however many run at once.
# The server picks a free display number itself (-displayfd), so parallel starts never race for one.
set -u

coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null; }
server=$XVFB_PID
stop() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
trap 'stop; exit 143' TERM
trap 'stop; exit 130' INT
trap 'stop; exit 129' HUP

# The server writes its display number once it accepts connections.
if ! read -r -t 60 number <&"${XVFB[0]}" || [ -z "$number" ]; then
  echo "own-display: Xvfb did not start" >&2
  stop
  exit 1
fi

# The server's process is named to the test, which may want to tell the machine's load from its program's.
DISPLAY=":$number" PLEXO_TEST_XSERVER_PID=$server "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; stop; exit 143' TERM
trap 'kill -INT "$child" 2>/dev/null; wait "$child"; stop; exit 130' INT
wait "$child"
rc=$?
stop
exit "$rc"
