#!/usr/bin/env bash
# Runs the sample (the area written afresh, quillfen with /NC) in an 80 x 25 tmux pane and prints
# the screen as text (capture-pane -p): first the last picture seen while the run was busy (the
# title still on the top border), then the screen at the end, where the statistics have scrolled
# the main window up. With -e the colours are kept as escape sequences. It builds through
# scripts/sample.sh, so QF_JOBS bounds the build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
colours=()
[ "${1:-}" = "-e" ] && colours=(-e)
./scripts/sample.sh --new --prepare >/dev/null
socket="quillfen-capture-$$"
scratch=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
printf 'set -g status off\nset -g default-terminal screen\n' >"$scratch/tmux.conf"
tmux -L "$socket" -f "$scratch/tmux.conf" new-session -d -x 80 -y 25 \
  "cd sample-area && GTPATH='C:\\GT' ../build/bin/quillfen /NC /STATS; touch '$scratch/done'; sleep 600"
busy=""
SECONDS=0
while [ ! -e "$scratch/done" ]; do
  if [ "$SECONDS" -gt 300 ]; then
    echo "capture_screen.sh: the run did not end within 300 s" >&2
    break
  fi
  frame=$(tmux -L "$socket" capture-pane -p "${colours[@]}")
  case "$(head -n 1 <<<"$frame")" in
    *"Quillfen 1.5 ]"*) busy=$frame ;;
  esac
done
if [ -n "$busy" ]; then
  echo "--- while the run is busy ---"
  printf '%s\n' "$busy"
  echo "--- at the end ---"
fi
tmux -L "$socket" capture-pane -p "${colours[@]}"
