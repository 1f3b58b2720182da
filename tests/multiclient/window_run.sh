#!/bin/sh
# The real window under Xvfb, driven from outside by synthetic input, its pictures taken from
# outside the program: what a player sees, where a player sees it.
#   window_run.sh GAME OUTDIR      (the pictures stay in OUTDIR)
# Exits 77 (skipped) when Xvfb or the picture tools are missing.
set -u
game=$1
out=$2
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "window run: $tool missing (bash scripts/setup)"; exit 77; }
done
[ -x /usr/bin/convert ] || { echo "window run: ImageMagick's convert missing"; exit 77; }
mkdir -p "$out"
rm -f "$out"/*.png
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT

# Inside the X server: the game, then pictures and input from outside.
inner=$(cat <<'EOF'
set -u
game=$1; out=$2; docs=$3
# The colour of one pixel as #RRGGBB.
pixel() { /usr/bin/convert "$1" -depth 8 -crop "1x1+$2+$3" +repage txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }
shot() { import -window root "$out/$1.png" 2>/dev/null; }
# Polls for a picture whose pixel at (x, y) is (or, with "!", is not) the colour given; at most
# 15 s of wall time, as the machine may be busy.
waitpixel() {
  name=$1 x=$2 y=$3 want=$4 i=0
  while [ $i -lt 150 ]; do
    shot "$name"
    got=$(pixel "$out/$name.png" "$x" "$y")
    case $want in
      !*) [ "$got" != "${want#!}" ] && [ -n "$got" ] && return 0 ;;
      *) [ "$got" = "$want" ] && return 0 ;;
    esac
    sleep 0.1
    i=$((i + 1))
  done
  echo "window run: $name: pixel ($x, $y) is $got, wanted $want"
  return 1
}
# Under the sanitizers, leaks are checked by the headless tests: the real window's system libraries
# (D-Bus, the GL driver) keep allocations of their own at exit.
env -u SDL_VIDEODRIVER ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" KOLVANE_DOCUMENTS_DIR=$docs SDL_AUDIODRIVER=dummy KOLVANE_WEB_PORT=9 KOLVANE_HUB_PORT=9 "$game" >"$out/game.log" 2>&1 &
pid=$!
fail=0
# The start-up picture: the window shows something other than the cleared screen in its middle.
waitpixel startup 512 384 '!#000000' || fail=1
startup=$(pixel "$out/startup.png" 512 384)
# 4000 ms later the sign-in screen replaces it.
waitpixel signin 512 384 "!$startup" || fail=1
# Synthetic input: a click and typed text arrive as a touch and text input; the game keeps running.
xdotool mousemove 512 420 click 1
xdotool type --delay 20 "kolvane"
sleep 0.5
shot after-input
kill -0 $pid 2>/dev/null || { echo "window run: the game ended after the input"; fail=1; }
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 0 ] || { echo "window run: the game exited $code on SIGTERM"; fail=1; }
exit $fail
EOF
)
xvfb-run -a -s "-screen 0 1024x768x24" sh -c "$inner" sh "$game" "$out" "$docs"
code=$?
ls "$out"
[ $code -eq 0 ] || cat "$out/game.log"
exit $code
