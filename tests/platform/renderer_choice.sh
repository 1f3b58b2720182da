#!/bin/sh
# The window's renderer on each kind of display, in real windows under Xvfb (its GL is Mesa's
# software one): the match demo measures itself for a second and names its renderer, which must be
# the one expected and the one the log names. A display that gives no renderer ends the program
# with 1, not a crash.
#   renderer_choice.sh MATCH_DEMO OUT_DIR
# Exits 77 (skipped) when Xvfb is missing.
set -u
demo=$1
out=$2
command -v Xvfb >/dev/null 2>&1 || { echo "renderer choice: Xvfb missing (bash scripts/setup)"; exit 77; }
mkdir -p "$out"
rm -rf "${out:?}"/*

# The displays: 24 bits (SDL's software renderer puts its pixels straight to it), 30 bits (it
# cannot: SDL knows no 30-bit pixel format), either without GL.
xpids=
for d in d24 d30 d24nogl d30nogl; do
  case $d in
    d24) screen="-screen 0 1280x1024x24" ;;
    d30) screen="-screen 0 1280x1024x30" ;;
    d24nogl) screen="-screen 0 1280x1024x24 -extension GLX" ;;
    d30nogl) screen="-screen 0 1280x1024x30 -extension GLX" ;;
  esac
  # shellcheck disable=SC2086
  Xvfb -displayfd 3 $screen -nolisten tcp 3>"$out/$d.display" 2>/dev/null &
  xpids="$xpids $!"
done
trap 'kill $xpids 2>/dev/null' EXIT
for d in d24 d30 d24nogl d30nogl; do
  i=0
  while [ ! -s "$out/$d.display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -s "$out/$d.display" ] || { echo "renderer choice: Xvfb for $d did not start"; exit 1; }
done

# name | display | environment | renderer expected (none: the program ends with 1)
cases='auto|d24||software
gpu|d24|KOLVANE_RENDERER=gpu|opengl
auto-sdl-driver-gl|d24|SDL_RENDER_DRIVER=opengl|software
software-sdl-driver-gles|d24|SDL_RENDER_DRIVER=opengles2 KOLVANE_RENDERER=software|software
gpu-sdl-driver-software|d24|SDL_RENDER_DRIVER=software KOLVANE_RENDERER=gpu|software
auto-30-bits|d30||opengl
software-30-bits|d30|KOLVANE_RENDERER=software|opengl
auto-no-gl|d24nogl||software
auto-30-bits-no-gl|d30nogl||none'

# Every case at once, each in its own process.
runs=
while IFS='|' read -r name display environment want; do
  # shellcheck disable=SC2086
  (env -u SDL_VIDEODRIVER -u KOLVANE_RENDERER -u SDL_RENDER_DRIVER DISPLAY=:"$(cat "$out/$display.display")" \
     SDL_AUDIODRIVER=dummy KOLVANE_DOCUMENTS_DIR="$out/$name.docs" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
     $environment timeout 120 "$demo" --bots 7 --measure 1 >"$out/$name.out" 2>"$out/$name.log"
   echo $? >"$out/$name.code") &
  runs="$runs $!"
done <<EOF
$cases
EOF
# shellcheck disable=SC2086
wait $runs

fail=0
bad() { echo "renderer choice: $name: $*"; sed 's/^/  log: /' "$out/$name.log"; fail=1; ok=; }
while IFS='|' read -r name display environment want; do
  ok=1
  code=$(cat "$out/$name.code" 2>/dev/null)
  # "renderer NAME: CPU of a core, N presents a second over S s"
  got=$(sed -n 's/^renderer \([^:]*\): .*/\1/p' "$out/$name.out")
  logged=$(sed -n 's/^platform: renderer \([^: ]*\).*/\1/p' "$out/$name.log" | head -1)
  presents=$(sed -n 's/.* \([0-9.]*\) presents a second.*/\1/p' "$out/$name.out")
  if [ "$want" = none ]; then
    [ "$code" = 1 ] || bad "wanted exit code 1 (no renderer), got ${code:-none}"
    grep -q '^platform: no renderer' "$out/$name.log" || bad "wanted \"platform: no renderer\" in the log"
    [ -z "$ok" ] || echo "renderer choice: $name: no renderer, ended with 1"
    continue
  fi
  [ "$code" = 0 ] || { bad "exit code ${code:-none}"; continue; }
  [ "$got" = "$want" ] || bad "renderer ${got:-none}, wanted $want"
  [ "$logged" = "$got" ] || bad "the log names renderer ${logged:-none}, the window has ${got:-none}"
  # Paced by the frame clock, vsync or not: 60 presents a second, and a few more in a second in
  # which late frames catch up (at most 100 ms of them), never a loop that presents at will.
  awk -v p="${presents:-999}" 'BEGIN { exit !(p <= 67) }' || bad "$presents presents a second"
  [ -z "$ok" ] || echo "renderer choice: $name: $got ($(grep -m1 '^platform: renderer' "$out/$name.log"))"
done <<EOF
$cases
EOF
exit $fail
