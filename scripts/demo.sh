#!/usr/bin/env bash
# Shows the flic command at work on an animation it makes itself: 48 frames of shapes moving
# over a gradient whose colours drift, 320 x 200, with a postage stamp. The animation is built,
# edited page by page (append, insert, replace, delete), then shown as an animated GIF, a
# contact sheet, PNG pages and its stamp. Needs nothing outside the build; everything goes to
# build/demo/ (or $DEMO_DIR). With the sample files beside the repository it also walks them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
demo="${DEMO_DIR:-$build/demo}"
flic="$build/flic"
samples="${FLIC_SAMPLES_DIR:-$root/../shared/samples}"

if [ ! -x "$flic" ]; then
  echo "demo: $flic is missing; run 'make demo' (or 'make') first" >&2
  exit 1
fi

run() {
  echo
  echo "\$ flic $*"
  "$flic" "$@"
}

# A step that is expected to fail: shows the message and goes on.
run_refused() {
  echo
  echo "\$ flic $*    (expected to fail)"
  if "$flic" "$@"; then
    echo "demo: that should have failed" >&2
    exit 1
  fi
}

if [ -d "$samples" ]; then samples="$(cd "$samples" && pwd -P)"; fi
rm -rf "$demo"
mkdir -p "$demo"
# Relative names from here on keep the commands short to read.
cd "$demo"
frames="frames"
anim="demo.flc"

echo "== 1. The frames, made in code, and an animation of them with a postage stamp"
run demo-frames "$frames"
run demo-frames "$frames" --frames 3 --variant
echo
echo "\$ flic create $anim $frames/frame-0001.png ... $frames/frame-0048.png --stamp --fps 15"
"$flic" create "$anim" "$frames"/frame-*.png --stamp --fps 15
echo
echo "\$ flic info $anim    (the facts; the record table is in info.txt)"
"$flic" info "$anim" >info.txt
sed -n '1,11p' info.txt

echo
echo "== 2. Edits: each on a copy renamed over the file when complete"
run append "$anim" "$frames/extra-0001.png"
run insert "$anim" 10 "$frames/extra-0002.png"
run replace "$anim" 20 "$frames/extra-0003.png"
run delete "$anim" 30
run speed "$anim" 70
run check "$anim"

echo
echo "== 3. The animation as a GIF, a contact sheet, PNG pages and its stamp"
run gif "$anim" "demo.gif"
run sheet "$anim" "demo-sheet.png"
run export "$anim" "pages"
run stamp "$anim" "demo-stamp.png"
run info "$anim" --json
echo
echo "\$ flic gif - - --pages 1-10 < $anim | wc -c    (standard input to standard output)"
"$flic" gif - - --pages 1-10 <"$anim" | wc -c
echo
echo "\$ flic export $anim - --pages 1 --quiet > page-1.png    (one page to standard output; nothing said)"
"$flic" export "$anim" - --pages 1 --quiet >page-1.png

echo
echo "== 4. Back from the GIF: the same pictures for the same time, and the same GIF again"
run create "from-gif.flc" "demo.gif"
run gif "from-gif.flc" "from-gif.gif"
if cmp -s "demo.gif" "from-gif.gif"; then
  echo "from-gif.flc makes demo.gif again, byte for byte"
else
  echo "demo: the GIF round trip changed the animation" >&2
  exit 1
fi

echo
echo "== 5. Refusals that keep files safe"
run_refused stamp "$anim" "$anim"
run_refused export "$anim" "pages"
run_refused export "$anim" "pages.gif"
run_refused speed "$anim" 5000

if [ -d "$samples" ]; then
  echo
  echo "== 6. The sample files beside the repository"
  for file in "$samples"/*.flc "$samples"/*.fli "$samples"/*.FLI; do
    [ -e "$file" ] || continue
    run check "$file" || true
  done
  fli="$(ls "$samples"/*.FLI "$samples"/*.fli 2>/dev/null | head -n 1 || true)"
  if [ -n "$fli" ]; then
    # The samples are only read: the edits go to copies in the demo folder. An FLI file is
    # edited by writing it again as FLI; its FLC copy is edited in place by the module.
    cp "$fli" "sample.fli"
    chmod u+w "sample.fli"
    run append "sample.fli" "$frames/extra-0001.png"
    run convert "$fli" "converted.flc"
    run append "converted.flc" "$frames/extra-0001.png"
  fi
fi

echo
echo "demo: done. Results in $demo:"
echo "  animated GIF    $demo/demo.gif"
echo "  contact sheet   $demo/demo-sheet.png"
echo "  pages as PNGs   $demo/pages/"
echo "  postage stamp   $demo/demo-stamp.png"
echo "  the animation   $demo/$anim"
