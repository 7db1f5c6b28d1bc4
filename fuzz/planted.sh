#!/usr/bin/env bash
# Whether the fuzzers' oracles find faults: in a scratch copy of the tree,
# one small fault at a time is planted in a place an oracle guards, the
# fuzzers are built with the `fuzz` preset, and the target that guards it
# runs from its seeds for at most PLANTED_SECONDS (120). One line per
# fault, found or not; exits 0 only when every one was found. The tree
# itself is never touched.
#   fuzz/planted.sh            every fault
#   fuzz/planted.sh mulaw ...  those named
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${PLANTED_SECONDS:-120}
jobs=${PLANTED_JOBS:-6}

# name | target | file | perl substitution (must change the file)
faults=(
    '24bit|pcmprep|sample-converter/wavedecode.h|s/static_cast<std::uint32_t>\(p\[0\] \| p\[1\] << 8\) << 8 \|/static_cast<std::uint32_t>(p[1] << 8) << 8 |/'
    'mulaw|pcmprep|sample-converter/wavedecode.h|s/\+ 0x84\) << \(\(u/+ 0x80) << ((u/'
    'mean|pcmprep|sample-converter/wavedecode.h|s/n \* \(8388608u \+ 128u\)/n * (8388608u + 127u)/'
    'fallback|pcmprep|sample-converter/wavedecode.h|s/bin.size\(\) \/ frame < bout.size\(\) \/ 2 \? bin.size\(\) \/ frame : bout.size\(\) \/ 2/bin.size() \/ frame < bout.size() ? bin.size() \/ frame : bout.size()/'
    'carry|pcmprep|sample-converter/wavedecode.h|s/detail::lay\(from.data\(\), form, to.data\(\), n, prev\)/detail::lay(from.data(), form, to.data(), n, 0)/'
    'pairs|pcmprep|sample-converter/pairrule.h|s/for \(; t \+ 1 < n; t \+= 2\)/for (; t + 3 < n; t += 2)/'
    'cell|kst2mod|module-format/eventcell.h|s/\? mod::fx::porta_slide : mod::fx::vibrato_slide/? mod::fx::porta_slide : mod::fx::vibrato/'
    'event|kstconv|module-converter/translate.h|s/if \(e.lowparam == 0\) e.effects = 0;/if (e.lowparam == 1) e.effects = 0;/'
)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree"
# The files git knows, as they stand in the working tree.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
cd "$tree"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null

missed=0
start=$SECONDS
for f in "${faults[@]}"; do
    IFS='|' read -r name target file subst <<<"$f"
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    cp "$file" "$scratch/pristine"
    perl -pi -e "$subst" "$file"
    if cmp -s "$file" "$scratch/pristine"; then
        echo "planted: $name: the substitution matched nothing in $file"
        missed=1
        continue
    fi
    cmake --build --preset fuzz -j "$jobs" --target "fuzz_$target" >/dev/null
    corpus=$scratch/corpus-$name
    rm -rf "$corpus" "$scratch"/found-*
    mkdir -p "$corpus"
    "build-fuzz/fuzz/seeds_$target" "$corpus"
    dict=()
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
    t0=$SECONDS
    "build-fuzz/fuzz/fuzz_$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
        -seed=1 -artifact_prefix="$scratch/found-" >"$scratch/log-$name" 2>&1 || true
    if compgen -G "$scratch/found-*" >/dev/null; then
        why=$(grep -m1 -E "^fuzz_$target: |ERROR: " "$scratch/log-$name" || true)
        echo "planted: $name ($file, fuzz_$target): found in $((SECONDS - t0)) s: $why"
    else
        echo "planted: $name ($file, fuzz_$target): NOT found in $seconds s"
        missed=1
    fi
    cp "$scratch/pristine" "$file"
done
echo "planted: $((SECONDS - start)) s for the faults, after the build"
exit $missed
