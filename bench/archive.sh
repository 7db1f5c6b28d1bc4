#!/usr/bin/env bash
# An archive of SONGS MODs (the corpus's, where fetched, else the bundled
# example, each under a name of its own) converted by kstconv in one call
# against unzip -p of the same archive, in rounds, each once per round:
# median wall times, their ratio, and each one's peak resident memory, with
# the largest member's size beside it (memory must not grow with the
# archive). The table is printed; paste it into bench/RESULTS.md.
#
#   bash bench/archive.sh
#   SONGS=8000 ROUNDS=7 BUILD=build-bench CORPUS=tests/corpus/files bash bench/archive.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build-bench}
[[ $build = /* ]] || build=$root/$build
songs=${SONGS:-8000}
rounds=${ROUNDS:-7}
corpus=${CORPUS:-$root/tests/corpus/files}
for tool in unzip zip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "archive.sh: $tool is missing (apt-get install unzip zip time)" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kstconv >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/songs" "$work/out"
mapfile -t found < <(find -L "$corpus" -maxdepth 1 -iname '*.mod' 2>/dev/null | sort)
[ ${#found[@]} -gt 0 ] || found=("$root/examples/tune.mod")
for ((i = 0; i < songs; i++)); do
    cp "${found[i % ${#found[@]}]}" "$work/songs/$(printf 's%05d.mod' "$i")"
done
(cd "$work" && zip -q -r songs.zip songs)
largest=$(unzip -Zl "$work/songs.zip" | awk '$1 ~ /^-/ {print $4}' | sort -n | tail -1)

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
: >"$work/k" && : >"$work/u"
for ((r = 0; r <= rounds; r++)); do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f '%e %M' -o "$work/kt" "$build/kstconv" -q -d "$work/out" "$work/songs.zip" 2>/dev/null || true
    /usr/bin/time -f '%e %M' -o "$work/ut" unzip -p "$work/songs.zip" >/dev/null
    [ "$r" -eq 0 ] && continue # the warm-up round
    # time says first where the command ended with a status of its own.
    tail -1 "$work/kt" >>"$work/k" && tail -1 "$work/ut" >>"$work/u"
done
kt=$(cut -d' ' -f1 "$work/k" | median) && km=$(cut -d' ' -f2 "$work/k" | sort -n | tail -1)
ut=$(cut -d' ' -f1 "$work/u" | median) && um=$(cut -d' ' -f2 "$work/u" | sort -n | tail -1)
written=$(find "$work/out" -name '*.KST' | wc -l)
echo "| $songs MODs in one zip ($(du -k "$work/songs.zip" | cut -f1) KiB, largest member $largest bytes; $written modules written) | median s | peak KiB |"
echo "|---|---|---|"
echo "| \`kstconv -q -d out songs.zip\` | $kt | $km |"
echo "| \`unzip -p songs.zip\` | $ut | $um |"
awk -v k="$kt" -v u="$ut" 'BEGIN {printf "| ratio | %.2f | |\n", k / u}'
