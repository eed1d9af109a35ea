#!/usr/bin/env bash
# The frame store at scale, whole processes (/usr/bin/time: elapsed, user, system seconds, minor
# faults, peak KiB):
#  1. opening the 300-frame 640 x 480 video-like file of the open benchmark (loomstep-cli info)
#     beside ffmpeg's decode of it: peak memory against the frames' 352 MiB, time against ffmpeg;
#  2. a 1,800-frame 1280 x 720 animation (a minute of ffmpeg's testsrc2 at 30 fps in its fixed
#     8-bit palette, dithered): opened in the main window, stepped through with the arrow keys,
#     a brush stroke on frame 900, the preview played from there, saved (bench/store_bench), and
#     the same open/edit/save by loomstep-cli;
#  3. saving the 100-frame benchmark (scripts/bench-save.sh's frames) against another build
#     (MAIN_CLI, for example a build of main) to compare with.
# Optional: MAIN_CLI=/path/to/other/loomstep-cli.
source "$(dirname "$0")/bench-setup.sh"
cli=$dir/src/cli/loomstep-cli
t() { /usr/bin/time -f "  %e s elapsed, %U s user, %S s system, %R faults, %M KiB peak   <- $*" "$@" >/dev/null; }
echo "load: $(uptime)"

echo "1. open the 300-frame video-like file (352 MiB of frames)"
photo="${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif"
video=$dir/bench/video300.gif
[[ -f $video ]] || /usr/bin/python3 bench/make_video_like.py "$photo" "$video"
for run in 1 2 3; do
  t "$cli" info "$video"
  t ffmpeg -v error -i "$video" -f rawvideo -pix_fmt rgba -y /dev/null
done

echo "2. a 1,800-frame 1280 x 720 animation (6,328 MiB of frames)"
long=$dir/bench/long1800.gif
[[ -f $long ]] || ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v 1800 -pix_fmt rgb8 -y "$long"
ls -l "$long"
t "$cli" info "$long"
t ffmpeg -v error -i "$long" -f rawvideo -pix_fmt rgba -y /dev/null
# Editor: 100 arrow-key steps, a stroke on frame 900, 300 frames of preview, Save.
/usr/bin/time -f "  %e s elapsed, %U s user, %S s system, %R faults, %M KiB peak   <- store_bench" \
  "$dir/bench/store_bench" "$long" "$work/long-saved.gif" 100 900 300
t "$cli" edit "$long" --invert --frames 900 -o "$work/long-edited.gif"

echo "3. save the 100-frame benchmark"
mkdir -p "$work/frames"
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 100 "$work/frames/f%03d.png"
for run in 1 2 3; do
  t "$cli" save "$work"/frames/*.png -o "$work/ours.gif" --delay 40
  [[ -n ${MAIN_CLI:-} ]] && t "$MAIN_CLI" save "$work"/frames/*.png -o "$work/main.gif" --delay 40
done
[[ -n ${MAIN_CLI:-} ]] && cmp "$work/ours.gif" "$work/main.gif" && echo "  the same bytes as the other build"
exit 0
