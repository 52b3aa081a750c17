#!/usr/bin/env bash
# Walks the flic command through the sample files: inspects and checks each one, exports pages
# and a postage stamp, then builds a new animation from exported pages and edits it. Everything
# goes to build/demo/ (or $DEMO_DIR).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
samples="$(realpath "${FLIC_SAMPLES_DIR:-$root/../shared/samples}")"
demo="${DEMO_DIR:-$build/demo}"
flic="$build/flic"

if [ ! -x "$flic" ]; then
  echo "demo: $flic is missing; run 'make' first" >&2
  exit 1
fi

run() {
  echo
  echo "\$ flic $*"
  "$flic" "$@"
}

# A step whose output is long: the whole of it goes to a file, the start is shown.
run_head() {
  local keep="$1"
  shift
  echo
  echo "\$ flic $*    (first lines; all of it in $keep)"
  "$flic" "$@" >"$keep"
  head -n 16 "$keep"
  echo "   ..."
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

rm -rf "$demo"
mkdir -p "$demo"
echo "flic demo: samples from $samples, results in $demo"

echo
echo "== 1. Every sample: what the module reports, the records, and a full decode"
for file in "$samples"/*.flc "$samples"/*.fli "$samples"/*.FLI; do
  [ -e "$file" ] || continue
  run_head "$demo/info-$(basename "$file").txt" info "$file"
  run check "$file" --time
done

echo
echo "== 2. Malformed files are refused with a message, never a crash"
for file in "$samples"/bad/*; do
  run check "$file" || true
done

echo
echo "== 3. Pages and postage stamps as PNGs"
run export "$samples/pillow_2422.flc" "$demo/pillow_2422"
run export "$samples/pillow_a.fli" "$demo/pillow_a" --pages 1-12
run stamp "$samples/pillow_2422.flc" "$demo/pillow_2422-stamp.png"
run stamp "$samples/maxr_saveload.flc" "$demo/maxr-stamp.png"
run_refused stamp "$samples/animpro_ANN2.FLI" "$demo/no-stamp.png"

echo
echo "== 4. A new animation from exported pages, then edited page by page"
pages="$demo/pillow_2422"
anim="$demo/remix.flc"
run create "$anim" "$pages/page-0001.png" "$pages/page-0002.png" "$pages/page-0003.png" \
  --stamp --speed 70
run append "$anim" "$pages/page-0010.png"
run insert "$anim" 2 "$demo/pillow_a/page-0012.png"
run replace "$anim" 3 "$pages/page-0020.png"
run delete "$anim" 1
run info "$anim"
run check "$anim"
run export "$anim" "$demo/remix"
echo
echo "(page 1 carried the stamp; deleting it took the stamp along)"
run_refused stamp "$anim" "$demo/remix-stamp.png"

echo
echo "== 5. A differently sized page is scaled by the module"
run export "$samples/maxr_saveload.flc" "$demo/maxr" --pages 1-1
run append "$anim" "$demo/maxr/page-0001.png"
run check "$anim"

echo
echo "demo: done; see $demo"
