#!/bin/sh
# Inputs a second of each fuzz target on one core: one engine process per target, one after the
# other, from the committed corpus and the samples, for FUZZ_SECONDS (30) each, a fixed seed.
#   scripts/fuzz-rates.sh [fuzz build folder...]   (default build/fuzz, made by `make fuzz`)
# With several folders (say, the fuzz build of an older commit's tree, <tree>/build/fuzz), they
# take turns, each from its own tree's corpus, so that their rates come from the same minutes of
# a shared machine.
set -eu
SECONDS_EACH=${FUZZ_SECONDS:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
samples="$root/../shared/samples"
[ $# -gt 0 ] || set -- "$root/build/fuzz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in load_fuzz stamp_fuzz save_fuzz delete_fuzz; do
  for build in "$@"; do
    rm -rf "$work/corpus" && mkdir -p "$work/corpus"
    # Each build's own corpus: an older one may still fail on inputs added since.
    cp "$build/../../fuzz/corpus/$target"/* "$work/corpus/"
    cp "$samples"/*.fl? "$samples"/*.FL? "$samples"/bad/* "$work/corpus/" 2>/dev/null || true
    rate=$(cd "$work" && ASAN_OPTIONS=allocator_may_return_null=1 "$build/$target" -seed=1 \
      -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -artifact_prefix="$work/" corpus 2>&1 |
      sed -n 's/.*DONE.*exec\/s: \([0-9]*\).*/\1/p')
    printf '%-12s %-40s %s inputs a second\n' "$target" "$build" "${rate:-?}"
  done
done
