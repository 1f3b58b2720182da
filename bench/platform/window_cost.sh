#!/bin/sh
# What the window costs: the match demo with 7 bots in a real window under Xvfb, for the renderer
# the game chooses and for each forced one (KOLVANE_RENDERER), RUNS times each, taking turns.
#   window_cost.sh BUILD_DIR [RUNS] [SECONDS]      (defaults: 3 runs of 15 s)
# One row a run: the renderer, the game's processor time (every thread; 1.000 is one core), its
# presents a second, the X server's processor time over the same span, and the load average of
# the machine at the end (other work on it slows a GL driver's rasteriser threads).
set -u
build=$1
runs=${2:-3}
seconds=${3:-15}
demo=$build/kolvane-match-demo
[ -x "$demo" ] || { echo "window cost: $demo missing (cmake --build $build)"; exit 1; }
command -v Xvfb >/dev/null 2>&1 || { echo "window cost: Xvfb missing (bash scripts/setup)"; exit 1; }
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
xpid=
trap 'kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

printf '%-9s %-9s %6s %10s %6s %6s  %s\n' path renderer cpu presents/s X-cpu load "the game's log"
r=1
while [ "$r" -le "$runs" ]; do
  for path in auto software gpu; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xpid=$!
    i=0
    while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    display=:$(cat "$work/display")
    env -u SDL_VIDEODRIVER DISPLAY=$display KOLVANE_RENDERER=$path SDL_AUDIODRIVER=dummy \
      KOLVANE_DOCUMENTS_DIR="$work" "$demo" --bots 7 --measure "$seconds" >"$work/out" 2>"$work/log" &
    gpid=$!
    while kill -0 $gpid 2>/dev/null && ! grep -q '^measuring' "$work/out"; do sleep 0.05; done
    x0=$(ticks $xpid)
    wait $gpid
    x1=$(ticks $xpid)
    kill $xpid
    wait $xpid 2>/dev/null
    line=$(grep '^renderer' "$work/out")
    if [ -z "$line" ]; then
      echo "window cost: $path: no figures"; cat "$work/log"
    else
      # "renderer NAME: CPU of a core, PRESENTS presents a second over WALL s"
      echo "$line" | awk -v path=$path -v x=$((x1 - x0)) -v tick="$tick" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
        -v how="$(grep -m1 '^platform: renderer' "$work/log")" '{
          wall = $(NF - 1)
          sub(":", "", $2)
          printf "%-9s %-9s %6.3f %10.1f %6.3f %6s  %s\n", path, $2, $3, $7, x / tick / wall, load, how }'
    fi
  done
  r=$((r + 1))
done
