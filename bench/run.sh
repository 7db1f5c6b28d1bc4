#!/usr/bin/env bash
# Measures kstconv, PCMPREP and kst2mod against cp (and sox) on inputs it makes
# itself in a temporary folder: median wall times and their ratios to cp,
# peak resident memory and system calls (strace -c). Prints Markdown tables and keeps
# them, with the machine they ran on, in bench/RESULTS.md. Then the same for a
# whole collection converted in one call: COLLECTION real-size songs (the
# MODs that tests/corpus/fetch.sh fetched into CORPUS, where it has) and, for
# how the time per file grows, COLLECTION_SMALL of them; WAVES one-second
# WAVEs; kstdump and kst2mod over the modules; COLLECTION_RUNS rounds after
# one warm-up.
# The collection's inputs are copies: with the defaults about 1.1 GB, and
# 1.3 GB more for the modules kstdump reads and the outputs of a run.
# COLLECTION_LINKS=1 makes them hard links, which take no room but slow cp
# down (bench/makeinputs.cpp says why).
#
#   bash bench/run.sh
#   RUNS=40 WAVE_MIB=128 BUILD=build-bench RESULTS=bench/RESULTS.md bash bench/run.sh
#   COLLECTION=8000 COLLECTION_SMALL=1000 WAVES=4000 COLLECTION_RUNS=7 \
#       CORPUS=tests/corpus/files bash bench/run.sh
#
# ONLY=forms measures the decoded WAVE forms alone (the last part) and
# prints their tables, leaving bench/RESULTS.md as it is.
#   ONLY=forms RUNS=30 bash bench/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build-bench}
[[ $build = /* ]] || build=$root/$build
runs=${RUNS:-60}
only=${ONLY:-}
case $only in "" | forms) ;; *) echo "ONLY takes forms, not $only" >&2 && exit 2 ;; esac
wave_mib=${WAVE_MIB:-128}
results=${RESULTS:-$root/bench/RESULTS.md}
[[ $results = /* ]] || results=$root/$results
collection=${COLLECTION:-8000}
collection_small=${COLLECTION_SMALL:-1000}
waves=${WAVES:-4000}
collection_runs=${COLLECTION_RUNS:-7}
collection_links=${COLLECTION_LINKS:-0}
corpus=${CORPUS:-$root/tests/corpus/files}
[[ $corpus = /* ]] || corpus=$root/$corpus

# What a fresh machine lacks, from Debian's packages.
missing=()
need() { # need PACKAGE COMMAND-OR-PATH
    [ -e "$2" ] || command -v "$2" >/dev/null 2>&1 || missing+=("$1")
}
need sox sox
need time /usr/bin/time
need strace strace
need cmake cmake
need g++ g++
need make make
need libbenchmark-dev /usr/include/benchmark/benchmark.h
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "building in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKST_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target kstconv PCMPREP kstdump kst2mod makeinputs rounds core_bench >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kstbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
echo "making inputs in $tmp" >&2
"$build/makeinputs" "$tmp" "$wave_mib"
cd "$tmp"
kstconv=$build/kstconv
pcmprep=$build/PCMPREP
kstdump=$build/kstdump
kst2mod=$build/kst2mod

# One group of rounds for a converter and its references, so that they are
# measured side by side (bench/rounds.cpp: a round runs each once), in two
# cases: replacing the output of the run before (what converting again
# does), and writing it where none exists. sync before every run, so that
# none starts while the previous run's output is still being written back.
# The group's cp runs twice in each round: how far apart the two come out
# is how finely the group can tell two commands apart.
time_group() { # time_group NAME PREPARE (LABEL COMMAND)...
    echo "$1:" >&2
    "$build/rounds" "$tmp/$1.csv" "$runs" 3 "$2" "${@:3}"
}

# A column in ms of LABEL in a group's CSV (command,mean,stddev,median,user,
# system,min,max): the median, the standard deviation, and the mean user and
# system time, as two cells.
column() { awk -F, -v l="$2" -v f="$3" '$1 == l { printf "%.2f", $f * 1000 }' "$tmp/$1.csv"; }
median() { column "$1" "$2" 4; }
spread() { column "$1" "$2" 3; }
cpu() { echo "$(column "$1" "$2" 5) | $(column "$1" "$2" 6)"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

peak_kib() { # peak resident memory of a command, KiB
    /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1
    tail -n 1 "$tmp/rss"
}
calls() { # system calls of a command and its children (strace -c)
    strace -c -f -o "$tmp/strace" "$@" >/dev/null 2>&1
    awk '$NF == "total" { print $4 }' "$tmp/strace"
}

# The targets, each with its verdict and, when missed, by how much.
verdict() { # verdict MET? TEXT MISS-TEXT
    if [ "$1" = 1 ]; then echo "- met: $2"; else echo "- MISSED: $2; $3"; fi
}
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? 1 : 0 }'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? 1 : 0 }'; }
absdiff() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; print d < 0 ? -d : d }'; }
over() { awk -v r="$1" -v t="$2" 'BEGIN { printf "%.0f%%", (r / t - 1) * 100 }'; }

# Everything before the decoded forms, unless only they are asked for.
if [ "$only" != forms ]; then

for case in replace fresh; do
    fresh() { # the prepare command: sync, and in the fresh case remove the outputs first
        if [ $case = fresh ]; then echo "sh -c 'rm -f $* && sync'"; else echo sync; fi
    }
    # dd through a 128 KiB buffer: what any program that must see every byte
    # pays for reading and writing it in user memory, before doing anything.
    # full.mod is the largest song a module carries: all its samples get a
    # place in the card's 1 MiB. big.mod is the largest MOD, whose samples
    # beyond that 1 MiB get none.
    time_group "song-$case" "$(fresh copy.mod big.KST dd.mod copy-full.mod full.KST)" \
        "cp full.mod" "cp full.mod copy-full.mod" \
        "kstconv full.mod" "$kstconv full.mod" \
        "cp full.mod (again)" "cp full.mod copy-full.mod" \
        "cp big.mod" "cp big.mod copy.mod" \
        "dd bs=128K big.mod" "dd if=big.mod of=dd.mod bs=128K status=none" \
        "kstconv big.mod" "$kstconv big.mod"
    # --retune computes every sample's bytes: against cp and the plain run.
    time_group "retune-$case" "$(fresh copy-tuned.mod tuned.KST)" \
        "cp tuned.mod" "cp tuned.mod copy-tuned.mod" \
        "kstconv tuned.mod" "$kstconv tuned.mod" \
        "kstconv --retune tuned.mod" "$kstconv --retune tuned.mod"
    time_group "small-$case" "$(fresh copy-small.mod small.KST)" \
        "cp small.mod" "cp small.mod copy-small.mod" \
        "kstconv small.mod" "$kstconv small.mod"
    time_group "wave-$case" "$(fresh copy.wav big.GUS out.raw dd.wav)" \
        "cp big.wav" "cp big.wav copy.wav" \
        "dd bs=128K big.wav" "dd if=big.wav of=dd.wav bs=128K status=none" \
        "PCMPREP big.wav" "$pcmprep big.wav" \
        "sox big.wav -t raw out.raw" "sox big.wav -t raw out.raw" \
        "cp big.wav (again)" "cp big.wav copy.wav"
done

{
    echo "## Wall time (median of $runs rounds after 3 warm-up rounds; user and system time are means)"
    echo
    echo "| output | input | command | median ms | ± σ ms | user ms | system ms | ratio to cp |"
    echo "|---|---|---|---:|---:|---:|---:|---:|"
    for case in replace fresh; do
        [ $case = replace ] && out="replaces the last run's" || out="new"
        for row in "song|full.mod (the largest song): 64 patterns, 16 x 65526-byte samples, all placed|cp full.mod|kstconv full.mod" \
            "song|big.mod: 64 patterns, 31 x 131070-byte samples|cp big.mod|dd bs=128K big.mod" \
            "song|big.mod: 64 patterns, 31 x 131070-byte samples|cp big.mod|kstconv big.mod" \
            "retune|tuned.mod: full.mod with finetunes +1 to +7|cp tuned.mod|kstconv tuned.mod" \
            "retune|tuned.mod: full.mod with finetunes +1 to +7|cp tuned.mod|kstconv --retune tuned.mod" \
            "small|small.mod: 4 patterns, 4 x 2048-byte samples|cp small.mod|kstconv small.mod" \
            "wave|big.wav: $wave_mib MiB of samples|cp big.wav|dd bs=128K big.wav" \
            "wave|big.wav: $wave_mib MiB of samples|cp big.wav|PCMPREP big.wav" \
            "wave|big.wav: $wave_mib MiB of samples|cp big.wav|sox big.wav -t raw out.raw"; do
            IFS='|' read -r g what ref cmd <<<"$row"
            c=$(median "$g-$case" "$ref")
            m=$(median "$g-$case" "$cmd")
            echo "| $out | $what | \`$ref\` | $c | $(spread "$g-$case" "$ref") | $(cpu "$g-$case" "$ref") | 1.00 |"
            echo "| $out | $what | \`$cmd\` | $m | $(spread "$g-$case" "$cmd") | $(cpu "$g-$case" "$cmd") | $(ratio "$m" "$c") |"
        done | awk '!seen[$0]++'
    done
    echo
    echo "The same cp twice in each round of a group: how far apart two runs of one"
    echo "command come out, against which the ratios above are to be read."
    echo
    echo "| output | command | median ms | the same again, ms | ratio |"
    echo "|---|---|---:|---:|---:|"
    for case in replace fresh; do
        [ $case = replace ] && out="replaces the last run's" || out="new"
        for g in "song|cp full.mod" "wave|cp big.wav"; do
            IFS='|' read -r grp ref <<<"$g"
            a=$(median "$grp-$case" "$ref")
            b=$(median "$grp-$case" "$ref (again)")
            echo "| $out | \`$ref\` | $a | $b | $(ratio "$b" "$a") |"
        done
    done
} >"$tmp/time.md"

rss_ks=$(peak_kib "$kstconv" small.mod)
rss_kf=$(peak_kib "$kstconv" full.mod)
rss_kb=$(peak_kib "$kstconv" big.mod)
rss_ps=$(peak_kib "$pcmprep" small.wav)
rss_pb=$(peak_kib "$pcmprep" big.wav)
rss_cp=$(peak_kib cp big.wav copy.wav)
rss_sox=$(peak_kib sox big.wav -t raw out.raw)
sc_ks=$(calls "$kstconv" small.mod)
sc_kf=$(calls "$kstconv" full.mod)
sc_kb=$(calls "$kstconv" big.mod)
sc_ps=$(calls "$pcmprep" small.wav)
sc_pb=$(calls "$pcmprep" big.wav)
sc_cms=$(calls cp small.mod copy-small.mod)
sc_cmf=$(calls cp full.mod copy-full.mod)
sc_cmb=$(calls cp big.mod copy.mod)
sc_cws=$(calls cp small.wav copy-small.wav)
sc_cwb=$(calls cp big.wav copy.wav)
sc_sox=$(calls sox big.wav -t raw out.raw)
{
    echo "## Peak resident memory and system calls"
    echo
    echo "| command | peak RSS KiB | system calls | cp's system calls, same input |"
    echo "|---|---:|---:|---:|"
    echo "| \`kstconv small.mod\` | $rss_ks | $sc_ks | $sc_cms |"
    echo "| \`kstconv full.mod\` (the largest song) | $rss_kf | $sc_kf | $sc_cmf |"
    echo "| \`kstconv big.mod\` | $rss_kb | $sc_kb | $sc_cmb |"
    echo "| \`PCMPREP small.wav\` (1 MiB) | $rss_ps | $sc_ps | $sc_cws |"
    echo "| \`PCMPREP big.wav\` ($wave_mib MiB) | $rss_pb | $sc_pb | $sc_cwb |"
    echo "| \`cp big.wav\` | $rss_cp | $sc_cwb | |"
    echo "| \`sox big.wav -t raw out.raw\` | $rss_sox | $sc_sox | |"
} >"$tmp/mem.md"

# Where replacing an output costs: the time in the calls that replace it,
# median of 5 runs after a sync: kstconv's rename over the old module, cp's
# truncating open and its closes.
replace_ms() { # replace_ms AWK-PATTERN COMMAND...
    local pat=$1
    shift
    for _ in 1 2 3 4 5; do
        sync
        strace -f -T -e trace=openat,close,rename,renameat,renameat2 -o "$tmp/replace" "$@" >/dev/null 2>&1
        awk "$pat"' { t = $NF; gsub(/[<>]/, "", t); s += t } END { printf "%.2f\n", s * 1000 }' "$tmp/replace"
    done | sort -g | sed -n 3p
}
rn_k=$(replace_ms '/rename/' "$kstconv" full.mod)
rn_c=$(replace_ms '/O_TRUNC/ || /^[0-9]+ +close\(/ || /^close\(/' cp full.mod copy-full.mod)

slack=64     # "a small constant" of system calls
k_max=1.2    # kstconv's time on the largest song, in times cp's
p_max=1.1    # PCMPREP's on the large WAVE
sox_min=4    # how many times faster than sox PCMPREP stays
{
    echo "## Targets"
    echo
    echo "The largest song is full.mod, whose samples all get a place in the card's"
    echo "1 MiB: what a module really carries. big.mod's 31 samples of 131070 bytes"
    echo "are the largest MOD, but only 7 of them get a place; its figures are shown"
    echo "beside, with no target."
    echo
    for case in replace fresh; do
        [ $case = replace ] && out="replacing its output" || out="writing a new output"
        k_ratio=$(ratio "$(median "song-$case" "kstconv full.mod")" "$(median "song-$case" "cp full.mod")")
        kb_ratio=$(ratio "$(median "song-$case" "kstconv big.mod")" "$(median "song-$case" "cp big.mod")")
        p_ratio=$(ratio "$(median "wave-$case" "PCMPREP big.wav")" "$(median "wave-$case" "cp big.wav")")
        p_ms=$(median "wave-$case" "PCMPREP big.wav")
        p_dd=$(ratio "$p_ms" "$(median "wave-$case" "dd bs=128K big.wav")")
        sox_ms=$(median "wave-$case" "sox big.wav -t raw out.raw")
        sox_x=$(ratio "$sox_ms" "$p_ms")
        verdict "$(le "$k_ratio" $k_max)" "kstconv on the largest song (full.mod), $out, at most $k_max times cp: $k_ratio (big.mod, no target: $kb_ratio)" \
            "over by $(over "$k_ratio" $k_max)$(
                [ $case = replace ] && echo "; the rename over the old module took $rn_k ms, cp's truncating open and closes $rn_c ms")"
        verdict "$(le "$p_ratio" $p_max)" "PCMPREP on $wave_mib MiB, $out, at most $p_max times cp: $p_ratio" \
            "over by $(over "$p_ratio" $p_max): cp copies inside the kernel, PCMPREP must read every byte into the processor once; it takes $p_dd times as long as dd through a 128 KiB buffer"
        verdict "$(ge "$sox_x" $sox_min)" "PCMPREP at least $sox_min times faster than sox, $out: $sox_x times ($p_ms ms against $sox_ms ms)" \
            "short by $(awk -v x="$sox_x" -v t=$sox_min 'BEGIN { printf "%.0f%%", (1 - x / t) * 100 }')"
    done
    for m in "kstconv|$rss_ks|$rss_kf|small and largest song" "PCMPREP|$rss_ps|$rss_pb|1 MiB and $wave_mib MiB"; do
        IFS='|' read -r prog small big what <<<"$m"
        d=$(absdiff "$big" "$small")
        verdict "$(le "$d" 256)" "$prog's peak RSS the same within 256 KiB for $what: $small and $big KiB (apart by $d)" \
            "apart by $((d - 256)) KiB more than allowed"
        verdict "$(le "$big" 4096)" "$prog's peak RSS at most 4 MiB: $big KiB" "over by $((big - 4096)) KiB"
    done
    for s in "kstconv full.mod|$sc_kf|$sc_cmf" "kstconv small.mod|$sc_ks|$sc_cms"; do
        IFS='|' read -r cmd n c <<<"$s"
        verdict "$(le "$n" $((c + slack)))" "$cmd within $slack system calls of cp's: $n against $c" \
            "over by $((n - c - slack))"
    done
    echo "- reported, no target: kstconv big.mod makes $sc_kb system calls (cp $sc_cmb), PCMPREP $sc_ps on 1 MiB and $sc_pb on $wave_mib MiB (cp $sc_cws and $sc_cwb)"
} >"$tmp/targets.md"

# A whole collection converted in one call, as people with MOD archives do:
# every song named on one command line, every output into one folder. The
# inputs are copies, each under its own 8.3 name, of a few songs in turn: the
# real MODs in the corpus folder that kstconv converts, else songs of typical
# sizes made above. The songs are copied in first, so that hard links, where
# asked for, never reach across file systems.
echo "making the collection in $tmp" >&2
collection_start=$SECONDS
mkdir songs probe out kst kst-small "mods-$collection" "mods-$collection_small" "waves-$waves"
skipped=()
for f in "$corpus"/*.[mM][oO][dD]; do
    [ -f "$f" ] || continue
    if why=$("$kstconv" -q -d probe "$f" 2>&1 >/dev/null); then
        cp "$f" songs/
    else
        skipped+=("$(basename "$f") (${why##*"$f: "})")
    fi
done
rm -rf probe
if compgen -G 'songs/*' >/dev/null; then
    songs_from="the real MODs in ${corpus#"$root"/} that kstconv converts"
else
    cp typical*.mod songs/
    songs_from="songs made by bench/makeinputs of typical sizes (no real MODs in ${corpus#"$root"/}; tests/corpus/fetch.sh fetches them)"
fi
if [ "$collection_links" = 1 ]; then
    how=--links inputs_are="hard links, each under its own 8.3 name, to a few files in turn"
else
    how=--copies inputs_are="copies, each under its own 8.3 name, of a few files in turn"
fi
"$build/makeinputs" $how "mods-$collection" "$collection" mod songs/*
"$build/makeinputs" $how "mods-$collection_small" "$collection_small" mod songs/*
"$build/makeinputs" $how "waves-$waves" "$waves" wav second.wav
# The modules that kstdump and kst2mod read, made once.
"$kstconv" -q -d kst "mods-$collection"/*.mod 2>/dev/null
"$kstconv" -q -d kst-small "mods-$collection_small"/*.mod 2>/dev/null

sizes() { # sizes DIR: the count of files in DIR, their bytes in all and on average
    find "$1" -type f -printf '%s\n' | awk '{ s += $1; n++ } END { printf "%d files, %.1f MB in all, %.1f KB on average", n, s / 1e6, s / n / 1e3 }'
}

# Every run writes fresh outputs: the one output folder, which every command
# of a group writes into, is emptied before each run, then synced.
empty="find out -mindepth 1 -delete && sync"
collection_group() { # collection_group NAME (LABEL COMMAND)...
    echo "$1:" >&2
    "$build/rounds" "$tmp/$1.csv" "$collection_runs" 1 "$empty" "${@:2}"
}
collection_group collection \
    "cp $collection MODs" "cp mods-$collection/*.mod out" \
    "kstconv $collection MODs" "$kstconv -q -d out mods-$collection/*.mod" \
    "cp $collection_small MODs" "cp mods-$collection_small/*.mod out" \
    "kstconv $collection_small MODs" "$kstconv -q -d out mods-$collection_small/*.mod" \
    "cp $collection MODs (again)" "cp mods-$collection/*.mod out"
collection_group waves \
    "cp $waves WAVEs" "cp waves-$waves/*.wav out" \
    "PCMPREP $waves WAVEs" "$pcmprep -q -d out waves-$waves/*.wav" \
    "cp $waves WAVEs (again)" "cp waves-$waves/*.wav out"
collection_group dump \
    "cp $collection modules" "cp kst/*.KST out" \
    "kstdump $collection modules" "$kstdump kst/*.KST" \
    "cp $collection modules (again)" "cp kst/*.KST out"
collection_group back \
    "cp $collection modules" "cp kst/*.KST out" \
    "kst2mod $collection modules" "$kst2mod -q -d out kst/*.KST" \
    "cp $collection_small modules" "cp kst-small/*.KST out" \
    "kst2mod $collection_small modules" "$kst2mod -q -d out kst-small/*.KST" \
    "cp $collection modules (again)" "cp kst/*.KST out"

emptied() { # emptied COMMAND...: the command, after the output folder is emptied
    find out -mindepth 1 -delete
    sync
    "$@"
}
rss_kc=$(emptied peak_kib "$kstconv" -q -d out "mods-$collection"/*.mod)
rss_kc_small=$(emptied peak_kib "$kstconv" -q -d out "mods-$collection_small"/*.mod)
rss_pc=$(emptied peak_kib "$pcmprep" -q -d out "waves-$waves"/*.wav)
rss_dc=$(peak_kib "$kstdump" kst/*.KST)
rss_bc=$(emptied peak_kib "$kst2mod" -q -d out kst/*.KST)
sc_bc=$(emptied calls "$kst2mod" -q -d out kst/*.KST)
rss_cc=$(emptied peak_kib cp "mods-$collection"/*.mod out)
sc_kc=$(emptied calls "$kstconv" -q -d out "mods-$collection"/*.mod)
sc_cc=$(emptied calls cp "mods-$collection"/*.mod out)
sc_pc=$(emptied calls "$pcmprep" -q -d out "waves-$waves"/*.wav)
sc_cw=$(emptied calls cp "waves-$waves"/*.wav out)
sc_dc=$(calls "$kstdump" kst/*.KST)
sc_cd=$(emptied calls cp kst/*.KST out)
collection_took=$((SECONDS - collection_start))
echo "the collection took $collection_took s" >&2

per_file() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.1f", t * 1000 / n }'; } # ms in all to µs a file
per_call() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.2f", c / n }'; }
{
    echo "## A whole collection in one call"
    echo
    echo "Each command converts or copies a whole collection in one call, every"
    echo "output into one folder (\`kstconv -q -d out\`, \`PCMPREP -q -d out\`, \`cp ... out\`),"
    echo "which is emptied (not made anew) and synced before each run, so that every run"
    echo "writes fresh files; what the programs print goes to /dev/null. The commands"
    echo "of a group run side by side in rounds as above: median of $collection_runs rounds after"
    echo "one warm-up round; user and system time are means."
    echo "Making the inputs and measuring all of this took $collection_took s."
    echo
    echo "Inputs: $inputs_are:"
    echo
    echo "- songs: $songs_from, $(find songs -type f | wc -l) of them: $(find songs -type f -printf '%f (%s bytes)\n' | sort | paste -sd, - | sed 's/,/, /g')"
    if [ ${#skipped[@]} -gt 0 ]; then
        echo "- left out, refused by kstconv: $(printf '%s\n' "${skipped[@]}" | paste -sd';' - | sed 's/;/; /g')"
    fi
    echo "- $collection MODs: $(sizes "mods-$collection"); $collection_small MODs: $(sizes "mods-$collection_small")"
    echo "- $waves WAVEs: one second of 16-bit mono 44100 Hz PCM each: $(sizes "waves-$waves")"
    if [ "$collection_links" = 1 ]; then
        echo "- as hard links, the many names of one inode slow cp down (bench/makeinputs.cpp)"
    fi
    echo "- $collection modules for kstdump, written once by kstconv from the $collection MODs: $(sizes kst)"
    echo
    echo "| command | files | median ms | ± σ ms | user ms | system ms | µs per file | ratio to cp |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    for row in "collection|$collection|cp $collection MODs|kstconv $collection MODs|\`cp\` MODs|\`kstconv -q -d out\` MODs" \
        "collection|$collection_small|cp $collection_small MODs|kstconv $collection_small MODs|\`cp\` MODs|\`kstconv -q -d out\` MODs" \
        "waves|$waves|cp $waves WAVEs|PCMPREP $waves WAVEs|\`cp\` WAVEs|\`PCMPREP -q -d out\` WAVEs" \
        "dump|$collection|cp $collection modules|kstdump $collection modules|\`cp\` modules|\`kstdump\` modules" \
        "back|$collection|cp $collection modules|kst2mod $collection modules|\`cp\` modules|\`kst2mod -q -d out\` modules" \
        "back|$collection_small|cp $collection_small modules|kst2mod $collection_small modules|\`cp\` modules|\`kst2mod -q -d out\` modules"; do
        IFS='|' read -r g n ref cmd refname cmdname <<<"$row"
        c=$(median "$g" "$ref")
        m=$(median "$g" "$cmd")
        echo "| $refname | $n | $c | $(spread "$g" "$ref") | $(cpu "$g" "$ref") | $(per_file "$c" "$n") | 1.00 |"
        echo "| $cmdname | $n | $m | $(spread "$g" "$cmd") | $(cpu "$g" "$cmd") | $(per_file "$m" "$n") | $(ratio "$m" "$c") |"
    done
    echo
    echo "The same cp twice in each round of a group:"
    echo
    echo "| command | files | median ms | the same again, ms | ratio |"
    echo "|---|---:|---:|---:|---:|"
    for row in "collection|$collection|cp $collection MODs|MODs" "waves|$waves|cp $waves WAVEs|WAVEs" \
        "dump|$collection|cp $collection modules|modules" "back|$collection|cp $collection modules|modules"; do
        IFS='|' read -r g n ref what <<<"$row"
        a=$(median "$g" "$ref")
        b=$(median "$g" "$ref (again)")
        echo "| \`cp\` $what | $n | $a | $b | $(ratio "$b" "$a") |"
    done
    echo
    echo "Peak resident memory (/usr/bin/time -f %M) and system calls (strace -c -f,"
    echo "the total of all calls divided by the number of files), each run once,"
    echo "writing into the emptied folder:"
    echo
    echo "| command | files | peak RSS KiB | system calls | per file |"
    echo "|---|---:|---:|---:|---:|"
    echo "| \`kstconv -q -d out\` MODs | $collection | $rss_kc | $sc_kc | $(per_call "$sc_kc" "$collection") |"
    echo "| \`kstconv -q -d out\` MODs | $collection_small | $rss_kc_small | | |"
    echo "| \`cp\` MODs | $collection | $rss_cc | $sc_cc | $(per_call "$sc_cc" "$collection") |"
    echo "| \`PCMPREP -q -d out\` WAVEs | $waves | $rss_pc | $sc_pc | $(per_call "$sc_pc" "$waves") |"
    echo "| \`cp\` WAVEs | $waves | | $sc_cw | $(per_call "$sc_cw" "$waves") |"
    echo "| \`kstdump\` modules | $collection | $rss_dc | $sc_dc | $(per_call "$sc_dc" "$collection") |"
    echo "| \`cp\` modules | $collection | | $sc_cd | $(per_call "$sc_cd" "$collection") |"
    echo "| \`kst2mod -q -d out\` modules | $collection | $rss_bc | $sc_bc | $(per_call "$sc_bc" "$collection") |"
} >"$tmp/collection.md"

c_max=1.3    # a collection converted in one call, in times cp's
kc_max=0.5   # kstconv's over the MODs, each put in place in its turn
g_max=1.25   # the time per file at the large collection, in times the small one's
rss_max=8192 # kstconv's peak RSS over the large collection, KiB
# A tool over a collection in one call: at most c_max times cp, and its
# time per file flat from the small collection to the large one.
#   collection_targets GROUP TOOL WHAT [MAX]: "TOOL N WHAT" against "cp N WHAT"
collection_targets() {
    local g=$1 tool=$2 what=$3 c_max=${4:-$c_max} t c r f s growth cg
    t=$(median "$g" "$tool $collection $what")
    c=$(median "$g" "cp $collection $what")
    r=$(ratio "$t" "$c")
    verdict "$(le "$r" $c_max)" "$tool over $collection $what in one call, at most $c_max times cp: $r ($t ms against $c ms)" \
        "over by $(over "$r" $c_max)"
    f=$(per_file "$t" "$collection")
    s=$(per_file "$(median "$g" "$tool $collection_small $what")" "$collection_small")
    growth=$(ratio "$f" "$s")
    cg=$(ratio "$(per_file "$c" "$collection")" "$(per_file "$(median "$g" "cp $collection_small $what")" "$collection_small")")
    verdict "$(le "$growth" $g_max)" "$tool's time per file at $collection $what at most $g_max times that at $collection_small: $growth ($f µs against $s µs; cp's: $cg)" \
        "over by $(over "$growth" $g_max)"
}
{
    collection_targets collection kstconv MODs $kc_max
    collection_targets back kst2mod modules
    pc_ratio=$(ratio "$(median waves "PCMPREP $waves WAVEs")" "$(median waves "cp $waves WAVEs")")
    verdict "$(le "$pc_ratio" $c_max)" "PCMPREP over $waves one-second WAVEs in one call, at most $c_max times cp: $pc_ratio" \
        "over by $(over "$pc_ratio" $c_max)"
    verdict "$(le "$rss_kc" $rss_max)" "kstconv's peak RSS over $collection MODs at most $((rss_max / 1024)) MiB: $rss_kc KiB ($rss_kc_small KiB over $collection_small)" \
        "over by $((rss_kc - rss_max)) KiB"
    echo "- reported, no target: kstdump over the $collection modules $(median dump "kstdump $collection modules") ms," \
        "$(ratio "$(median dump "kstdump $collection modules")" "$(median dump "cp $collection modules")") times cp's copy of them;" \
        "system calls per file: kstconv $(per_call "$sc_kc" "$collection") (cp $(per_call "$sc_cc" "$collection")), PCMPREP $(per_call "$sc_pc" "$waves") (cp $(per_call "$sc_cw" "$waves"))"
} >>"$tmp/targets.md"

"$build/core_bench" --benchmark_format=csv 2>/dev/null >"$tmp/core.csv"
{
    echo "## In-memory cores (core_bench, Google Benchmark)"
    echo
    echo "| benchmark | what | ns per run | MiB/s |"
    echo "|---|---|---:|---:|"
    awk -F, '
        BEGIN {
            what["\"translate_and_pack\""] = "translate_cell + pack_track, 64-pattern song (64 KiB of cells)"
            what["\"write_tracks\""] = "the same through positioned reads of a memory source"
            what["\"transform\""] = "PCMPREP pair transform over 1 MiB"
            what["\"convert\""] = "PCMPREP core, 1 MiB WAVE, memory source and sink"
        }
        $1 in what { n = $1; gsub(/"/, "", n); printf "| %s | %s | %.0f | %.0f |\n", n, what[$1], $3, $6 / 1048576 }
    ' "$tmp/core.csv"
} >"$tmp/core.md"

{
    echo "# Benchmark results"
    echo
    echo "Written by \`bash bench/run.sh\` on $(date -u +%Y-%m-%d)."
    echo
    echo "- CPU: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores"
    echo "- kernel: $(uname -sr)"
    echo "- temp dir: $(df -PT "$tmp" | awk 'NR == 2 { print $2 " on " $1 }')," \
        "mounted $(findmnt -no OPTIONS -T "$tmp" 2>/dev/null || echo '?')"
    echo "- compiler: $(c++ --version | head -n 1);" \
        "$(cp --version | head -n 1), sox $(sox --version 2>&1 | awk '{ print $NF }')"
    echo
    echo "Two cases. \"replaces\": each command replaces its output of the run before, as"
    echo "converting again does (cp truncates it, the converters rename a new file over"
    echo "it). \"new\": the outputs are removed before each run. Every run starts after a"
    echo "sync, with the inputs in the page cache. The commands of a group run in"
    echo "rounds, each once per round, in an order that turns around every round"
    echo "(bench/rounds.cpp), so that all of them meet the same drift of the machine."
    echo
    cat "$tmp/time.md"
    echo
    cat "$tmp/mem.md"
    echo
    cat "$tmp/collection.md"
    echo
    cat "$tmp/targets.md"
    if [ -f "$tmp/core.md" ]; then
        echo
        cat "$tmp/core.md"
    fi
} >"$tmp/RESULTS.md"

cat "$tmp/RESULTS.md"
cp "$tmp/RESULTS.md" "$results"
echo >&2
echo "written to $results" >&2
fi # [ "$only" != forms ]

# Decoded WAVE forms, side by side with cp in one group of rounds: 16-bit
# stereo into a .GUS half its size, 8-bit mono into one twice its size, and
# the plain form, which keeps the byte rule. The inputs are noise behind a
# 44-byte header; the 8-bit form is measured against cp of a file as large
# as its output.
le_bytes() { # le_bytes VALUE COUNT: little-endian bytes
    local i
    for ((i = 0; i < $2; i++)); do printf "\\$(printf %03o $((($1 >> (8 * i)) & 255)))"; done
}
wave_file() { # wave_file NAME CHANNELS BITS MIB
    local n=$(($4 << 20)) align=$(($2 * $3 / 8))
    {
        printf RIFF; le_bytes $((36 + n)) 4; printf 'WAVEfmt '; le_bytes 16 4; le_bytes 1 2
        le_bytes "$2" 2; le_bytes 22050 4; le_bytes $((22050 * align)) 4; le_bytes $align 2
        le_bytes "$3" 2; printf data; le_bytes $n 4
        head -c $n /dev/urandom
    } >"$1"
}
forms_mib=${FORMS_MIB:-128}
echo "making the WAVE forms in $tmp" >&2
wave_file st16.wav 2 16 "$forms_mib"
wave_file m8.wav 1 8 $((forms_mib / 2))
wave_file plain.wav 1 16 "$forms_mib"
head -c $((forms_mib << 20)) /dev/urandom >twice.bin
# Peak memory at 1 and 16 MiB too: below a step of output (1 MiB) the
# write buffer is not filled, so flat is judged from 16 MiB on.
for f in "st16 2 16" "m8 1 8" "plain 1 16"; do
    read -r name ch bits <<<"$f"
    wave_file "$name-small.wav" "$ch" "$bits" 1
    wave_file "$name-mid.wav" "$ch" "$bits" 16
done
for case in replace fresh; do
    fresh() {
        if [ $case = fresh ]; then echo "sh -c 'rm -f $* && sync'"; else echo sync; fi
    }
    time_group "forms-$case" "$(fresh copy-st16.wav st16.GUS copy-twice.bin m8.GUS copy-plain.wav plain.GUS)" \
        "cp st16.wav" "cp st16.wav copy-st16.wav" \
        "PCMPREP st16.wav" "$pcmprep st16.wav" \
        "cp twice.bin" "cp twice.bin copy-twice.bin" \
        "PCMPREP m8.wav" "$pcmprep m8.wav" \
        "cp plain.wav" "cp plain.wav copy-plain.wav" \
        "PCMPREP plain.wav" "$pcmprep plain.wav" \
        "cp st16.wav (again)" "cp st16.wav copy-st16.wav"
done
{
    echo
    echo "## Decoded WAVE forms (median of $runs rounds after 3 warm-up rounds)"
    echo
    echo "st16.wav: $forms_mib MiB of 16-bit stereo, into a $((forms_mib / 2)) MiB .GUS;" \
        "m8.wav: $((forms_mib / 2)) MiB of 8-bit mono, into a $forms_mib MiB .GUS, against cp of" \
        "twice.bin, a $forms_mib MiB file; plain.wav: $forms_mib MiB of 16-bit mono, the byte rule."
    echo
    echo "| output | command | median ms | ± σ ms | user ms | system ms | ratio to its cp |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for case in replace fresh; do
        [ $case = replace ] && out="replaces the last run's" || out="new"
        for row in "cp st16.wav|PCMPREP st16.wav" "cp twice.bin|PCMPREP m8.wav" \
            "cp plain.wav|PCMPREP plain.wav" "cp st16.wav|cp st16.wav (again)"; do
            IFS='|' read -r ref cmd <<<"$row"
            c=$(median "forms-$case" "$ref")
            m=$(median "forms-$case" "$cmd")
            echo "| $out | \`$ref\` | $c | $(spread "forms-$case" "$ref") | $(cpu "forms-$case" "$ref") | 1.00 |"
            echo "| $out | \`$cmd\` | $m | $(spread "forms-$case" "$cmd") | $(cpu "forms-$case" "$cmd") | $(ratio "$m" "$c") |"
        done | awk '!seen[$0]++'
    done
    echo
    echo "| form | peak RSS KiB, 1 MiB | 16 MiB | $forms_mib MiB |"
    echo "|---|---:|---:|---:|"
    rss_targets=""
    for f in st16 m8 plain; do
        small=$(peak_kib "$pcmprep" "$f-small.wav")
        mid=$(peak_kib "$pcmprep" "$f-mid.wav")
        big=$(peak_kib "$pcmprep" "$f.wav")
        echo "| $f.wav | $small | $mid | $big |"
        d=$(absdiff "$big" "$mid")
        most=$big
        [ "$mid" -le "$most" ] || most=$mid
        [ "$small" -le "$most" ] || most=$small
        rss_targets+="$(verdict "$(le "$d" 256)" "PCMPREP's peak RSS on $f.wav flat within 256 KiB from 16 MiB to $forms_mib MiB: $mid and $big KiB" "apart by $((d - 256)) KiB more than allowed")"$'\n'
        rss_targets+="$(verdict "$(le "$most" 4096)" "PCMPREP's peak RSS on $f.wav at most 4 MiB at every size: at most $most KiB" "over by $((most - 4096)) KiB")"$'\n'
    done
    echo
    echo "### Targets of the decoded forms"
    echo
    for case in replace fresh; do
        [ $case = replace ] && out="replacing its output" || out="writing a new output"
        for t in "PCMPREP st16.wav|cp st16.wav|1.0|$forms_mib MiB of 16-bit stereo into its $((forms_mib / 2)) MiB .GUS" \
            "PCMPREP m8.wav|cp twice.bin|1.2|$((forms_mib / 2)) MiB of 8-bit mono into its $forms_mib MiB .GUS, against cp of $forms_mib MiB" \
            "PCMPREP plain.wav|cp plain.wav|1.1|the plain form, $forms_mib MiB"; do
            IFS='|' read -r cmd ref max what <<<"$t"
            r=$(ratio "$(median "forms-$case" "$cmd")" "$(median "forms-$case" "$ref")")
            verdict "$(le "$r" "$max")" "$what, $out, at most $max times cp: $r" "over by $(over "$r" "$max")"
        done
    done
    printf %s "$rss_targets"
} >"$tmp/forms.md"
cat "$tmp/forms.md"
[ "$only" = forms ] || cat "$tmp/forms.md" >>"$results"
