#!/usr/bin/env bash
# Measures kstconv and PCMPREP against cp (and sox) on inputs it makes
# itself in a temporary folder: median wall times and their ratios to cp,
# peak resident memory and system calls (strace -c). Prints Markdown tables and keeps
# them, with the machine they ran on, in bench/RESULTS.md.
#
#   bash bench/run.sh
#   RUNS=40 WAVE_MIB=128 BUILD=build-bench RESULTS=bench/RESULTS.md bash bench/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build-bench}
[[ $build = /* ]] || build=$root/$build
runs=${RUNS:-60}
wave_mib=${WAVE_MIB:-128}
results=${RESULTS:-$root/bench/RESULTS.md}
[[ $results = /* ]] || results=$root/$results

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
cmake --build "$build" -j "$(nproc)" --target kstconv PCMPREP makeinputs rounds core_bench >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kstbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
echo "making inputs in $tmp" >&2
"$build/makeinputs" "$tmp" "$wave_mib"
cd "$tmp"
kstconv=$build/kstconv
pcmprep=$build/PCMPREP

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

# A column in ms of LABEL in a group's CSV (command,mean,stddev,median,user,
# system,min,max): the median, the standard deviation, and the mean user and
# system time, as two cells.
column() { awk -F, -v l="$2" -v f="$3" '$1 == l { printf "%.2f", $f * 1000 }' "$tmp/$1.csv"; }
median() { column "$1" "$2" 4; }
spread() { column "$1" "$2" 3; }
cpu() { echo "$(column "$1" "$2" 5) | $(column "$1" "$2" 6)"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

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

peak_kib() { # peak resident memory of a command, KiB
    /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1
    tail -n 1 "$tmp/rss"
}
calls() { # system calls of a command and its children (strace -c)
    strace -c -f -o "$tmp/strace" "$@" >/dev/null 2>&1
    awk '$NF == "total" { print $4 }' "$tmp/strace"
}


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

# The targets, each with its verdict and, when missed, by how much.
verdict() { # verdict MET? TEXT MISS-TEXT
    if [ "$1" = 1 ]; then echo "- met: $2"; else echo "- MISSED: $2; $3"; fi
}
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? 1 : 0 }'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? 1 : 0 }'; }
absdiff() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; print d < 0 ? -d : d }'; }
over() { awk -v r="$1" -v t="$2" 'BEGIN { printf "%.0f%%", (r / t - 1) * 100 }'; }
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
