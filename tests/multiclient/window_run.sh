#!/bin/sh
# The real window under Xvfb, driven from outside by synthetic input, its pictures taken from
# outside the program and held against the headless pictures of the same moments: what a player
# sees, where a player sees it.
#   window_run.sh GAME CLIENT OUTDIR [auto|gpu]    (the pictures stay in OUTDIR)
# auto: the renderer the game chooses, which on Xvfb's software GL must be SDL's software one;
# gpu: the accelerated renderer, forced (KOLVANE_RENDERER=gpu).
# Exits 77 (skipped) when Xvfb or the picture tools are missing.
set -u
game=$1
client=$2
out=$3
path=${4:-auto}
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "window run: $tool missing (bash scripts/setup)"; exit 77; }
done
for tool in convert compare; do
  [ -x /usr/bin/$tool ] || { echo "window run: ImageMagick's $tool missing"; exit 77; }
done
mkdir -p "$out"
rm -f "$out"/*.png
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
mkdir "$docs/game" "$docs/client"

# The same moments headless: the start-up picture, the sign-in links, the register form.
KOLVANE_WEB_PORT=9 KOLVANE_HUB_PORT=9 "$client" --seed 1 --documents "$docs/client" - >"$out/client.log" 2>&1 <<EOF
at 1000
png $out/headless-startup.png
waittext 10000 Register
wait 500
png $out/headless-signin.png
taptext Register
waittext 5000 Register for the game!
wait 500
png $out/headless-register.png
EOF
[ $? -eq 0 ] || { echo "window run: the headless pictures failed"; cat "$out/client.log"; exit 1; }

# Inside the X server: the game, then pictures and input from outside. The screen is larger than
# the window, so that the window can be stretched.
inner=$(cat <<'EOF'
set -u
game=$1; out=$2; docs=$3; path=$4
# The window's place on the screen: x y width height.
geometry() { xdotool getwindowgeometry --shell "$wid" | awk -F= '$1 ~ /^(X|Y|WIDTH|HEIGHT)$/ { printf "%s ", $2 }'; }
# The whole screen from outside, then the window's part of it.
shot() {
  import -window root "$out/screen.png" 2>/dev/null
  set -- "$1" $(geometry)
  /usr/bin/convert "$out/screen.png" -crop "${4}x${5}+${2}+${3}" +repage "$out/$1.png" 2>/dev/null
}
# Normalised root-mean-square difference of two pictures of one size, 0 to 1.
difference() { /usr/bin/compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && a < b) }'; }
# Polls (at most 15 s of wall time: the machine may be busy) for a window picture that, brought
# to the content area's 1024 x 768, differs from the headless picture by less than the tolerance.
# Same renderer and size: only rounding; the GL renderer places pictures at fractions of a pixel;
# stretched and brought back, edges soften.
waitmatch() {
  name=$1 reference=$2 tolerance=$3 d=
  end=$(($(date +%s) + 15))
  while [ "$(date +%s)" -le $end ]; do
    shot "$name"
    /usr/bin/convert "$out/$name.png" -resize '1024x768!' "$out/$name-content.png"
    d=$(difference "$out/$name-content.png" "$reference")
    below "$d" "$tolerance" && { echo "window run: $name matches the headless picture ($d)"; return 0; }
    sleep 0.1
  done
  echo "window run: $name differs from $(basename "$reference") by $d (tolerance $tolerance)"
  return 1
}
# Under the sanitizers, leaks are checked by the headless tests: the real window's system libraries
# (D-Bus, the GL driver) keep allocations of their own at exit.
env -u SDL_VIDEODRIVER KOLVANE_RENDERER=$path ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" KOLVANE_DOCUMENTS_DIR=$docs/game SDL_AUDIODRIVER=dummy KOLVANE_WEB_PORT=9 KOLVANE_HUB_PORT=9 "$game" >"$out/game.log" 2>&1 &
pid=$!
wid=
i=0
while [ -z "$wid" ] && [ $i -lt 100 ]; do
  wid=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -1)
  [ -n "$wid" ] || sleep 0.1
  i=$((i + 1))
done
[ -n "$wid" ] || { echo "window run: no window"; kill -TERM $pid; exit 1; }
fail=0
case $path in
  auto) want='platform: renderer software: OpenGL draws in software' ;;
  *) want='platform: renderer opengl' ;;
esac
grep -q "^$want" "$out/game.log" || { echo "window run: wanted \"$want\" in the log"; fail=1; }
waitmatch startup "$out/headless-startup.png" 0.01 || fail=1
waitmatch signin "$out/headless-signin.png" 0.01 || fail=1
# Synthetic input: a click off the links and typed text arrive as a touch and text input; the
# game keeps running.
xdotool mousemove --window "$wid" 512 420 click 1
xdotool type --delay 20 "kolvane"
sleep 0.5
shot after-input
kill -0 $pid 2>/dev/null || { echo "window run: the game ended after the input"; fail=1; }
# Stretched unevenly (twice as wide, 1.3 times as high), the window shows the same picture over
# all of it, and a click lands on what is drawn under the pointer.
xdotool windowmove --sync "$wid" 0 0 windowsize --sync "$wid" 2048 1000
waitmatch stretched "$out/headless-signin.png" 0.05 || fail=1
# Smoothed: twice as wide without smoothing, every second column would repeat the one before.
/usr/bin/convert "$out/stretched.png" -sample '50%x100%' -sample '200%x100%' "$out/columns-repeated.png"
smooth=$(difference "$out/stretched.png" "$out/columns-repeated.png")
below 0.004 "$smooth" || { echo "window run: the stretch is not smoothed (columns repeat: $smooth)"; fail=1; }
# "Register" is at (100..290, 300..360) in the content area.
xdotool mousemove --window "$wid" $((190 * 2)) $((330 * 1000 / 768)) click 1
waitmatch register "$out/headless-register.png" 0.05 || fail=1
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 0 ] || { echo "window run: the game exited $code on SIGTERM"; fail=1; }
exit $fail
EOF
)
xvfb-run -a -s "-screen 0 2048x1200x24" sh -c "$inner" sh "$game" "$out" "$docs" "$path"
code=$?
ls "$out"
[ $code -eq 0 ] || cat "$out/game.log"
exit $code
