#!/bin/sh
# Whole-process time and peak memory of the flic tool on the hostile-image set, with ffmpeg
# decoding the many-frames GIF as the same-run reference:
#   bench/hostile/measure.sh [FLIC] [OUTDIR]
set -u
FLIC=${1:-build/flic}
OUT=${2:-$(mktemp -d)}
python3 "$(dirname "$0")/make_hostile_images.py" "$OUT" >/dev/null
python3 - "$OUT/small.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
raw = b"".join(b"\0" + bytes(4) for _ in range(2))
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 2, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
measure() {
    name=$1
    shift
    /usr/bin/time -f "$name: %e s, %M KB peak, exit %x" "$@" >/dev/null 2>"$OUT/err" </dev/null
    tail -1 "$OUT/err"
    grep -m1 "flic:" "$OUT/err" | cut -c1-150
}
for f in huge-sides.png huge-rgb.png huge-screen.gif many-frames-2048.gif; do
    rm -f "$OUT/out.flc"
    measure "create from $f" "$FLIC" create "$OUT/out.flc" "$OUT/$f"
done
cp "$OUT/huge-picture.flc" "$OUT/target.flc"
measure "append to huge-picture.flc" "$FLIC" append "$OUT/target.flc" "$OUT/small.png"
measure "ffmpeg decodes many-frames-2048.gif" ffmpeg -v error -i "$OUT/many-frames-2048.gif" -f null -
