#!/bin/bash
# Several processes on one file: pairs of edits started 0 to 5 ms apart on a 12.9 MB file (both
# kept?), and exports of a 41-page file beside a loop of appends and deletes (any of two
# versions?):   bench/shared/measure.sh [FLIC] [PAIRS] [EXPORTS]
set -u
FLIC=$(realpath "${1:-build/flic}")
PAIRS=${2:-150}
EXPORTS=${3:-108}
DIR=$(mktemp -d)
HERE=$(dirname "$0")
python3 "$HERE/make_noise_flc.py" "$DIR/big.flc" 200
python3 "$HERE/make_noise_flc.py" "$DIR/v0.flc" 41

edit() {  # KIND IMAGE
    case $1 in
        append) "$FLIC" append "$DIR/p.flc" "$DIR/$2.png" ;;
        delete) "$FLIC" delete "$DIR/p.flc" 1 ;;
        insert) "$FLIC" insert "$DIR/p.flc" 2 "$DIR/$2.png" ;;
        replace) "$FLIC" replace "$DIR/p.flc" 1 "$DIR/$2.png" ;;
    esac >/dev/null 2>&1
}
md5s() { (cd "$1" && md5sum page-*.png | awk '{print $1}'); }
"$FLIC" export "$DIR/big.flc" "$DIR/ref" --pages 1-2 >/dev/null
cp "$DIR/a.png" "$DIR/x.png"

kinds=("append:append:202" "append:delete:200" "insert:replace:201")
both=0
for i in $(seq 1 "$PAIRS"); do
    cp "$DIR/big.flc" "$DIR/p.flc"
    IFS=: read -r a b want <<<"${kinds[$((i % 3))]}"
    edit "$a" a & first=$!
    sleep "0.00$((RANDOM % 6))"
    edit "$b" b & second=$!
    wait $first; s1=$?
    wait $second; s2=$?
    pages=$("$FLIC" info "$DIR/p.flc" --json 2>/dev/null | grep -o '"pages": [0-9]*' | grep -o '[0-9]*$')
    kept=0
    if [ "$s1$s2" = 00 ] && [ "$pages" = "$want" ]; then
        kept=1
        if [ "$a" = insert ]; then
            # page 1 is b.png, page 2 is a.png
            rm -rf "$DIR/pp"
            "$FLIC" export "$DIR/p.flc" "$DIR/pp" --pages 1-2 >/dev/null 2>&1
            "$FLIC" create "$DIR/ab.flc" "$DIR/b.png" "$DIR/a.png" >/dev/null 2>&1
            rm -rf "$DIR/abp"
            "$FLIC" export "$DIR/ab.flc" "$DIR/abp" >/dev/null 2>&1
            [ "$(md5s "$DIR/pp" | cut -c1-8)" = "$(md5s "$DIR/abp" | cut -c1-8)" ] || kept=0
        fi
    fi
    both=$((both + kept))
done
echo "pairs of edits that keep both: $both of $PAIRS"

cp "$DIR/v0.flc" "$DIR/v1.flc"
"$FLIC" append "$DIR/v1.flc" "$DIR/a.png" >/dev/null
"$FLIC" export "$DIR/v0.flc" "$DIR/r0" >/dev/null
"$FLIC" export "$DIR/v1.flc" "$DIR/r1" >/dev/null
md5s "$DIR/r0" >"$DIR/r0.txt"
md5s "$DIR/r1" >"$DIR/r1.txt"
cp "$DIR/v0.flc" "$DIR/e.flc"
(while [ ! -e "$DIR/stop" ]; do
    "$FLIC" append "$DIR/e.flc" "$DIR/a.png" >/dev/null 2>&1
    "$FLIC" delete "$DIR/e.flc" 42 >/dev/null 2>&1
done) &
loop=$!
whole=0 mixed=0 failed=0
for i in $(seq 1 "$EXPORTS"); do
    rm -rf "$DIR/ex"
    if "$FLIC" export "$DIR/e.flc" "$DIR/ex" >/dev/null 2>&1; then
        md5s "$DIR/ex" >"$DIR/got.txt"
        if cmp -s "$DIR/got.txt" "$DIR/r0.txt" || cmp -s "$DIR/got.txt" "$DIR/r1.txt"; then
            whole=$((whole + 1))
        else
            mixed=$((mixed + 1))
        fi
    else
        failed=$((failed + 1))
    fi
done
touch "$DIR/stop"
wait $loop
echo "exports beside edits: $whole whole, $mixed exit 0 with a mix, $failed failed"
rm -rf "$DIR"
