#!/usr/bin/env bash
# Whether the fuzzers' oracles find faults: in a scratch copy of the tree,
# one small fault at a time is planted in a place an oracle guards, the
# fuzzers are built with the `fuzz` preset, and the target that guards it
# runs from its seeds for at most PLANTED_SECONDS (120). Only a crash counts
# (a timeout, a memory limit or a slow input says nothing of the oracle),
# and only one the unplanted build does not crash on too: each target is
# also run unplanted, as a control, which must find nothing
# (PLANTED_CONTROLS=0 leaves the controls out). One line per fault, found
# or not, with the oracle's message; a fault that does not apply, whose
# substitution perl cannot run, or that does not build gets its own line and
# the others still run. Exits 0 only when every fault was found and every
# control was clean. The tree itself is never touched.
#   fuzz/planted.sh            every fault
#   fuzz/planted.sh mulaw ...  those named
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${PLANTED_SECONDS:-120}
jobs=${PLANTED_JOBS:-6}
controls=${PLANTED_CONTROLS:-1}

# name | target | file | perl substitution (must change the file). The
# anchors are the guarded expressions themselves, so that edits around them
# leave the faults planting.
faults=(
    '24bit|pcmprep|sample-converter/wavedecode.h|s/static_cast<std::uint32_t>\(p\[0\] \| p\[1\] << 8\) << 8 \|/static_cast<std::uint32_t>(p[1] << 8) << 8 |/'
    'mulaw|pcmprep|sample-converter/wavedecode.h|s/\+ 0x84\) << \(\(u/+ 0x80) << ((u/'
    'mean|pcmprep|sample-converter/wavedecode.h|s/n \* \(8388608u \+ 128u\)/n * (8388608u + 127u)/'
    'fallback|pcmprep|sample-converter/wavedecode.h|s/bin.size\(\) \/ frame < bout.size\(\) \/ 2 \? bin.size\(\) \/ frame : bout.size\(\) \/ 2/bin.size() \/ frame < bout.size() ? bin.size() \/ frame : bout.size()/'
    'carry|pcmprep|sample-converter/wavedecode.h|s/detail::lay\(from.data\(\), form, to.data\(\), n, prev\)/detail::lay(from.data(), form, to.data(), n, 0)/'
    'pairs|pcmprep|sample-converter/pairrule.h|s/for \(; t \+ 1 < n; t \+= 2\)/for (; t + 3 < n; t += 2)/'
    'cell|kst2mod|module-format/eventcell.h|s/\? mod::fx::porta_slide : mod::fx::vibrato_slide/? mod::fx::porta_slide : mod::fx::vibrato/'
    'event|kstconv|module-converter/translate.h|s/if \(e.lowparam == 0\) e.effects = 0;/if (e.lowparam == 1) e.effects = 0;/'
    # The walk: an overlap with the sample just before is missed; sample 31
    # refused in a track.
    'overlap|kst2mod|module-reader/kstwalk.cpp|s/for \(int j = 1; j < n; \+\+j\)/for (int j = 1; j < n - 1; ++j)/'
    'sample31|kst2mod|module-reader/kstwalk.cpp|s/if \(e\[1\] > max_sample\)/if (e[1] >= max_sample)/'
    'repeat64|kstdump|module-reader/kstwalk.cpp|s/if \(row \+ k > rows\)/if (row + k >= rows)/'
    # The placement: a bank's last byte given out; bank 3 closed.
    'lastbyte|kstconv|module-converter/place.cpp|s/if \(cursors.at\[i\] \+ s.length < bank\)/if (cursors.at[i] + s.length <= bank)/'
    'bank3|kstconv|module-converter/place.cpp|s/if \(k < banks - 1 && cursors.at\[i\] < bank\)/if (k < banks \&\& cursors.at[i] < bank)/'
    # The Soundtracker reading: a byte past the 4 cells of the opening row.
    'opening|kstconv|module-converter/st15.cpp|s/n == s.first_order && i < mod::row_bytes/n == s.first_order \&\& i <= mod::row_bytes/'
    # The exporter: a one-word loop kept without its warning.
    'oneword|kst2mod|module-exporter/modexport.cpp|s/const bool kept = loop && end - start > 2;/const bool kept = loop \&\& end - start >= 2;/'
    # The unique names: one character too many before the '~'; a device's
    # name given out.
    'tilde|names|platform/outname.h|s/const std::size_t room = num.size\(\) < 7 \? 7 - num.size\(\) : 0;/const std::size_t room = num.size() < 8 ? 8 - num.size() : 0;/'
    'device|names|platform/outname.h|s/if \(is_device\(\{out.data\(\), len\}\)\) continue;/if (is_device({out.data(), len}) \&\& n > 0) continue;/'
    # The cells' losses: a tone portamento of 1 counted as one of 0.
    'porta0|kstconv|module-converter/moddecode.cpp|s/if \(cl.effect == mod::fx::tone_porta && cl.param == 0 && count\[portas\]\+\+ == 0\)/if (cl.effect == mod::fx::tone_porta \&\& cl.param <= 1 \&\& count[portas]++ == 0)/'
    # An edition's effects: a later Soundtracker's speed read with a bit too
    # many.
    'stspeed|kstconv|module-converter/translate.cpp|s/if \(c.effect == fx::set_speed\) c.param &= 0x0F;/if (c.effect == fx::set_speed) c.param \&= 0x1F;/'
    # The retune: a loop held more than 3 cents off its finetune's ratio.
    'retune|kstconv|module-converter/retune.cpp|s/\/ 1000 \* 1776\);/\/ 1000 * 17760);/'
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
# The unplanted targets, for the controls and to rerun what a plant found.
mkdir -p "$scratch/control"
cp build-fuzz/fuzz/fuzz_* "$scratch/control/"

# run TARGET NAME: the target from its seeds, its artifacts under
# found-NAME-; the log in log-NAME.
run() {
    local target=$1 name=$2 corpus=$scratch/corpus-$2 dict=()
    rm -rf "$corpus" "$scratch/found-$name-"*
    mkdir -p "$corpus"
    if [ -x "build-fuzz/fuzz/seeds_$target" ]; then "build-fuzz/fuzz/seeds_$target" "$corpus"; fi
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
    "${3:-build-fuzz/fuzz/fuzz_$target}" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
        -timeout=10 -seed=1 -artifact_prefix="$scratch/found-$name-" >"$scratch/log-$name" 2>&1 || true
}

# The oracle's message in a log, or the sanitizer's, or libFuzzer's.
reason() {
    grep -m1 -E "^fuzz_$1: " "$2" || grep -m1 -E "runtime error:|ERROR: AddressSanitizer" "$2" ||
        grep -m1 -E "ERROR: libFuzzer" "$2" || echo "no reason in the log"
}

failed=0
start=$SECONDS
targets=()
for f in "${faults[@]}"; do
    IFS='|' read -r name target file subst <<<"$f"
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    printf '%s\n' "${targets[@]}" | grep -qx "$target" || targets+=("$target")
    where="$name ($file, fuzz_$target)"
    cp "$file" "$scratch/pristine"
    if ! perl -pi -e "$subst" "$file" 2>"$scratch/perl-$name"; then
        echo "planted: $where: the substitution does not run: $(head -1 "$scratch/perl-$name")"
        cp "$scratch/pristine" "$file"
        failed=1
        continue
    fi
    if cmp -s "$file" "$scratch/pristine"; then
        echo "planted: $where: the substitution matched nothing"
        failed=1
        continue
    fi
    if ! cmake --build --preset fuzz -j "$jobs" --target "fuzz_$target" >"$scratch/build-$name" 2>&1; then
        echo "planted: $where: does not build: $(grep -m1 'error' "$scratch/build-$name" || true)"
        cp "$scratch/pristine" "$file"
        failed=1
        continue
    fi
    t0=$SECONDS
    run "$target" "$name"
    found=""
    for a in "$scratch/found-$name-crash-"*; do
        [ -e "$a" ] || continue
        # A crash of the unplanted build too is no finding of this fault.
        if "$scratch/control/fuzz_$target" "$a" >"$scratch/rerun-$name" 2>&1; then
            found=$a
            break
        fi
    done
    if [ -n "$found" ]; then
        echo "planted: $where: found in $((SECONDS - t0)) s: $(reason "$target" "$scratch/log-$name")"
    elif compgen -G "$scratch/found-$name-crash-*" >/dev/null; then
        echo "planted: $where: NOT found: the unplanted build crashes on the input too: $(reason "$target" "$scratch/rerun-$name")"
        failed=1
    else
        echo "planted: $where: NOT found in $seconds s"
        failed=1
    fi
    cp "$scratch/pristine" "$file"
done
echo "planted: $((SECONDS - start)) s for the faults, after the build"

if [ "$controls" = 1 ]; then
    for target in "${targets[@]}"; do
        t0=$SECONDS
        run "$target" "control-$target" "$scratch/control/fuzz_$target"
        if compgen -G "$scratch/found-control-$target-*" >/dev/null; then
            echo "planted: control fuzz_$target: FOUND something unplanted in $((SECONDS - t0)) s: $(reason "$target" "$scratch/log-control-$target")"
            failed=1
        else
            echo "planted: control fuzz_$target: nothing in $seconds s"
        fi
    done
fi
exit $failed
