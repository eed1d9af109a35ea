#!/usr/bin/env bash
# The screen recorder under Xvfb, on a moving 1280 x 720 test pattern (ffmpeg's testsrc2 played
# full-size by ffplay), in one run:
#  1. 30 fps for 20 s: pictures taken on time (within half an interval of their tick), the
#     delivered rate and the largest gap; the recorder's CPU time (user + system, whole process)
#     beside ffmpeg's x11grab of the same area and rate into lossless x264 (libx264rgb, ultrafast,
#     qp 0) and into nothing (raw capture to /dev/null); then Stop to a usable document.
#  2. 60 s of a mostly still screen (the pattern changes once a second): peak memory.
# Other work on the machine shows in the figures: the load is printed first.
source "$(dirname "$0")/bench-setup.sh"
cmake --build "$dir" --target record_bench >/dev/null
bench=$dir/bench/record_bench
seconds=${SECONDS_RECORDED:-20}
still=${SECONDS_STILL:-60}

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
player=
play() {  # play RATE: the pattern full-screen at RATE pictures a second
  [[ -n $player ]] && { kill "$player"; wait "$player" 2>/dev/null || true; }
  SDL_AUDIODRIVER=dummy ffplay -loglevel quiet -an -noborder -left 0 -top 0 -x 1280 -y 720 \
    -f lavfi -i "testsrc2=size=1280x720:rate=$1" >/dev/null 2>&1 &
  player=$!
  sleep 2
}
trap '[[ -n $player ]] && kill $player; kill $xvfb; rm -rf "$work"' EXIT
fmt='%e %U %S %M'
cpu() { awk '{ printf "%.2f s CPU (%.2f user + %.2f system), %.3f s per second recorded, peak %.0f MB", $2 + $3, $2, $3, ($2 + $3) / '"$2"', $4 / 1024 }' "$1"; }

echo "load: $(uptime)"
play 30
echo "== 30 fps, ${seconds} s, 1280 x 720 moving pattern =="
/usr/bin/time -f "$fmt" -o "$work/ours.time" "$bench" 0,0,1280,720 30 "$seconds" | tee "$work/ours.out"
# The recorder's own CPU is up to Stop; the whole process also made the document frames.
ours_cpu=$(awk '/^recording CPU/ { print $3 }' "$work/ours.out")
awk -v c="$ours_cpu" -v s="$seconds" '{ printf "loomstep recorder:       %.2f s CPU until Stop, %.3f s per second recorded (whole process with the document: %.2f s CPU, peak %.0f MB)\n", c, c / s, $2 + $3, $4 / 1024 }' "$work/ours.time"
/usr/bin/time -f "$fmt" -o "$work/x264.time" ffmpeg -v error -y -f x11grab -framerate 30 -video_size 1280x720 -i "$DISPLAY" \
  -t "$seconds" -c:v libx264rgb -preset ultrafast -qp 0 "$work/out.mkv"
echo "ffmpeg x11grab x264rgb:  $(cpu "$work/x264.time" "$seconds")"
/usr/bin/time -f "$fmt" -o "$work/raw.time" ffmpeg -v error -y -f x11grab -framerate 30 -video_size 1280x720 -i "$DISPLAY" \
  -t "$seconds" -f rawvideo /dev/null
echo "ffmpeg x11grab raw:      $(cpu "$work/raw.time" "$seconds")"
awk -v a="$ours_cpu" -v b="$(awk '{ print $2 + $3 }' "$work/x264.time")" \
  'BEGIN { printf "CPU ratio recorder / ffmpeg x264rgb: %.2f\n", a / b }'

play 1
echo "== ${still} s of a mostly still screen (one change a second), 30 fps, recording only =="
/usr/bin/time -f "$fmt" -o "$work/still.time" "$bench" 0,0,1280,720 30 "$still" --no-document
awk '{ printf "peak memory %.0f MB, %.2f s CPU\n", $4 / 1024, $2 + $3 }' "$work/still.time"
