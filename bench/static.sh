#!/usr/bin/env bash
# Static or shared C and C++ runtime: builds the programs both ways
# (-DKST_STATIC=ON and OFF) and times each pair side by side in rounds
# (bench/rounds.cpp) on the examples, where start-up is most of the work.
# Prints a Markdown table of median wall times and the programs' sizes.
#   bash bench/static.sh
#   RUNS=400 BUILD=build-static-bench bash bench/static.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build-static-bench}
[[ $build = /* ]] || build=$root/$build
runs=${RUNS:-300}

for kind in static shared; do
    flag=ON
    [ $kind = static ] || flag=OFF
    echo "building $kind in $build/$kind" >&2
    cmake -S "$root" -B "$build/$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKST_DOS=OFF \
        -DKST_STATIC=$flag >/dev/null
    cmake --build "$build/$kind" -j "$(nproc)" --target kstconv PCMPREP kstdump kst2mod rounds >/dev/null
done
# A program that did not come out as asked would make the table a lie.
file "$build/static/kstconv" | grep -q 'statically linked' || { echo "static build is not static" >&2; exit 1; }
file "$build/shared/kstconv" | grep -q 'dynamically linked' || { echo "shared build is not shared" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kststatic.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cp "$root/examples/tune.mod" "$root/examples/tone.wav" "$tmp/"
cd "$tmp"
"$build/static/kstconv" tune.mod >/dev/null

# Each output is removed before every run, so that each run writes it anew.
rounds=$build/static/rounds
"$rounds" kstconv.csv "$runs" 10 "rm -f tune.KST" \
    static "$build/static/kstconv -q tune.mod" shared "$build/shared/kstconv -q tune.mod"
"$rounds" pcmprep.csv "$runs" 10 "rm -f tone.GUS" \
    static "$build/static/PCMPREP -q tone.wav" shared "$build/shared/PCMPREP -q tone.wav"
"$build/static/kstconv" tune.mod >/dev/null
"$rounds" kstdump.csv "$runs" 10 true \
    static "$build/static/kstdump tune.KST" shared "$build/shared/kstdump tune.KST"
"$rounds" kst2mod.csv "$runs" 10 "rm -f back.mod" \
    static "$build/static/kst2mod -o back.mod tune.KST" shared "$build/shared/kst2mod -o back.mod tune.KST"

ms() { awk -F, -v l="$2" '$1 == l { printf "%.2f", $4 * 1000 }' "$1"; }
kib() { echo $(( $(stat -c %s "$1") / 1024 )); }
echo "| program | static, median ms | shared, median ms | static, KiB | shared, KiB |"
echo "|---|---:|---:|---:|---:|"
for p in kstconv:kstconv PCMPREP:pcmprep kstdump:kstdump kst2mod:kst2mod; do
    bin=${p%%:*} csv=${p##*:}.csv
    echo "| $bin | $(ms $csv static) | $(ms $csv shared) | $(kib "$build/static/$bin") | $(kib "$build/shared/$bin") |"
done
echo
echo "$runs rounds after 10 warm-up rounds, on $(nproc) processors; sizes unstripped."
