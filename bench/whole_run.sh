#!/usr/bin/env bash
# One whole run over a fresh copy of a benchmark mail area, by quillfen or by a shell script that
# does the same work with the public archivers. Both copy the area first, so both pay the same.
#
#   whole_run.sh quillfen AREA WORK   quillfen over WORK (a copy of AREA), as a sysop runs it
#   whole_run.sh terminal AREA WORK   the same on a pseudo-terminal of 80 x 25, the full-screen
#                                     display drawn; prints the bytes the terminal received
#   whole_run.sh plain    AREA WORK   the same with no terminal, through the same steps
#   whole_run.sh infozip  AREA WORK   per bag: unzip the messages, read the comment, sed -i the
#                                     route lines, zip -z -m them back with the comment
#   whole_run.sh arc      AREA WORK   the same with Debian's arc (x, sed -i, m)
#
# quillfen is the plain build's (build/bin) unless QF_BIN names another folder.
set -euo pipefail
mode=$1 area=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
bin=${QF_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}
rm -rf "$work"
cp -a "$area" "$work"
cd "$work"
# The route of every benchmark message names this system as the next one: it is completed with
# this system's entry and the destination, as quillfen's update does.
route_update='s|^\(  Route: .*\)\r$|\1m14 10/300\r|'
case "$mode" in
  quillfen)
    # (What the archivers say on standard error goes where the scripts' output goes: nowhere.)
    GTPATH='C:\GT' "$bin/quillfen" >/dev/null 2>&1
    ;;
  terminal | plain)
    flag=$([ "$mode" = plain ] && echo --plain || true)
    python3 "$here/terminal_bytes.py" $flag --env 'GTPATH=C:\GT' -- "$bin/quillfen"
    ;;
  infozip)
    for bag in "$PWD"/MAILOUT/B0*.*; do
      tmp=$(mktemp -d "$PWD/MAILOUT/H.XXXX")
      unzip -qq -o "$bag" 'M*.*' -d "$tmp"
      comment=$(unzip -zq "$bag")
      sed -i "$route_update" "$tmp"/M*.*
      printf '%s\n' "$comment" | zip -qq -z -m -j "$bag" "$tmp"/M*.*
      rmdir "$tmp"
    done
    ;;
  arc)
    for bag in "$PWD"/MAILOUT/B0*.*; do
      tmp=$(mktemp -d "$PWD/MAILOUT/H.XXXX")
      (cd "$tmp" && arc x "$bag" </dev/null >/dev/null)
      sed -i "$route_update" "$tmp"/M*.*
      (cd "$tmp" && arc m "$bag" M*.* </dev/null >/dev/null)
      rmdir "$tmp"
    done
    ;;
  *)
    echo "whole_run.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
