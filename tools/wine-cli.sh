#!/usr/bin/env bash
# Cross-builds the programs for Windows with MinGW-w64 into build-mingw and
# runs the .exe files under wine: the example song converted by kstconv.exe
# must equal the native build's module byte for byte, standard output must
# keep its "\n" line ends, a wildcard must stand for the files it matches
# (the programs match it themselves there), and the end-to-end CLI tests of
# the native build run against the .exe files. Prints SKIPPED and exits 0
# only when wine cannot be installed or cannot run.
#   tools/wine-cli.sh [NATIVE-BUILD-FOLDER]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=$root/${1:-build}
cross=$root/build-mingw
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

skip() {
    echo "wine-cli: SKIPPED: $*"
    exit 0
}
fail() {
    echo "wine-cli: $*" >&2
    exit 1
}

updated=""
install() { # install PACKAGE...
    if [ -z "$updated" ]; then
        $sudo apt-get update -qq || return 1
        updated=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" \
        >/dev/null
}
if ! command -v wine >/dev/null 2>&1; then
    install wine wine64 || skip "wine cannot be installed here"
fi
if ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
    install g++-mingw-w64-x86-64 || fail "the MinGW-w64 cross compiler cannot be installed"
fi

cmake --no-warn-unused-cli -S . -B "$cross" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$cross" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# The zip users get carries the licence beside the programs.
rm -f "$cross"/kestro-*.zip
(cd "$cross" && cpack -G ZIP >/dev/null) || fail "cpack made no Windows zip"
zip=$(echo "$cross"/kestro-*.zip)
listing=$(unzip -Z1 "$zip")
for f in LICENSE NEWS.md README.md kstconv.exe PCMPREP.exe kstdump.exe kst2mod.exe; do
    grep -qx "[^/]*/$f" <<<"$listing" || fail "$(basename "$zip") lacks $f"
done

# A prefix of our own, quiet, and no prompts to fetch wine's extras.
export WINEPREFIX=$cross/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8 # how wine reads the names below
tmp=$(mktemp -d)
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
[ "$(wine cmd /c echo ok 2>/dev/null | tr -d '\r')" = ok ] || skip "wine does not run here"
wineserver -p >/dev/null 2>&1 || true # keeps one server for all the runs below

# Byte-exact texts: the C runtime's text mode would write "\r\n".
[ "$(wine "$cross/kstconv.exe" --version | od -An -c)" = "$("$native/kstconv" --version | od -An -c)" ] ||
    fail "kstconv.exe --version differs from the native banner"

mkdir "$tmp/win" "$tmp/native"
cp examples/tune.mod "$tmp/win/"
cp examples/tune.mod "$tmp/native/"
(cd "$tmp/win" && wine "$cross/kstconv.exe" tune.mod >/dev/null) || fail "kstconv.exe tune.mod failed"
(cd "$tmp/native" && "$native/kstconv" tune.mod >/dev/null)
cmp "$tmp/win/tune.KST" "$tmp/native/tune.KST" || fail "kstconv.exe wrote another module"
echo "wine-cli: kstconv.exe converts examples/tune.mod to the same $(stat -c %s "$tmp/win/tune.KST") bytes"

# A directory name outside ASCII, given with the DOS separator: the
# temporary file is made in that directory and renamed there, all through
# the wide-character calls.
mkdir "$tmp/win/dür"
cp examples/tune.mod "$tmp/win/dür/lied.mod"
(cd "$tmp/win" && wine "$cross/kstconv.exe" 'dür\lied.mod' >/dev/null) ||
    fail "kstconv.exe fails in a directory named dür"
cmp "$tmp/win/dür/lied.KST" "$tmp/native/tune.KST" || fail "kstconv.exe wrote another module in dür"
[ "$(ls -A "$tmp/win/dür")" = "$(printf 'lied.KST\nlied.mod')" ] || fail "kstconv.exe left files behind in dür"

# Windows leaves wildcards to the program. A pattern stands for the files
# it matches in its own folder, in sorted order, each named with that folder
# as typed (the warnings show both); a folder that matches is no file. One
# that matches nothing is a file not found.
mkdir -p "$tmp/glob/sub/c d.mod"
cp examples/tune.mod "$tmp/glob/sub/b d.mod"
cp examples/tune.mod "$tmp/glob/sub/a d.mod"
cp examples/tone.wav "$tmp/glob/tone.wav"
cp examples/tone.wav "$tmp/glob/tune.wav"
cp examples/tone.wav "$tmp/native/"
(cd "$tmp/native" && "$native/PCMPREP" tone.wav >/dev/null)
converting='converting... please wait !'
warned() { # FILE
    printf 'kstconv: %s: warning: its output name %s.KST cannot be a DOS name (it holds a space); rename it before you carry it over\n' "$1" "${1%.mod}"
}
st=0
(cd "$tmp/glob" && wine "$cross/kstconv.exe" 'sub\*.mod' >"$tmp/out" 2>"$tmp/err") || st=$?
[ "$st" -eq 0 ] || fail "kstconv.exe 'sub\\*.mod' ended with status $st: $(cat "$tmp/err")"
diff <(printf '%s\n%s\n%s\n' "$converting" "$converting" "kstconv: 2 files: 2 converted (2 with warnings)") "$tmp/out" >&2 ||
    fail "kstconv.exe 'sub\\*.mod': stdout differs"
diff <(warned 'sub\a d.mod'; warned 'sub\b d.mod') "$tmp/err" >&2 || fail "kstconv.exe 'sub\\*.mod': stderr differs"
for m in "a d" "b d"; do
    cmp "$tmp/glob/sub/$m.KST" "$tmp/native/tune.KST" || fail "kstconv.exe 'sub\\*.mod' wrote another $m.KST"
done
[ "$(ls -A "$tmp/glob/sub")" = "$(printf 'a d.KST\na d.mod\nb d.KST\nb d.mod\nc d.mod')" ] ||
    fail "kstconv.exe 'sub\\*.mod' left other files in sub"
st=0
(cd "$tmp/glob" && wine "$cross/PCMPREP.exe" 't?ne.wav' >"$tmp/out" 2>"$tmp/err") || st=$?
# Each file's note names its rate, and nothing else is said.
[ "$st" -eq 0 ] && [ "$(tr -d '\r' <"$tmp/err")" = "$(printf 'PCMPREP: %s.wav: 11025 Hz, 16-bit mono: converted as it stands\n' tone tune)" ] ||
    fail "PCMPREP.exe 't?ne.wav' ended with status $st: $(cat "$tmp/err")"
[ "$(grep -c '^converting\.\.\.$' "$tmp/out")" -eq 2 ] || fail "PCMPREP.exe 't?ne.wav' did not convert two files"
for w in tone tune; do
    cmp "$tmp/glob/$w.GUS" "$tmp/native/tone.GUS" || fail "PCMPREP.exe 't?ne.wav' wrote another $w.GUS"
done
st=0
(cd "$tmp/glob" && wine "$cross/kstconv.exe" '*.xm' >"$tmp/out" 2>"$tmp/err") || st=$?
[ "$st" -eq 1 ] || fail "kstconv.exe '*.xm' ended with status $st"
diff <(printf 'File not found !\n') "$tmp/out" >&2 || fail "kstconv.exe '*.xm': stdout differs"
diff <(printf 'kstconv: *.xm: No such file or directory\n') "$tmp/err" >&2 || fail "kstconv.exe '*.xm': stderr differs"
echo "wine-cli: kstconv.exe and PCMPREP.exe convert each file a pattern matches; a pattern without a match is not found"

export KST_RUNNER=wine
[ -f "$cross/kstconv.exe" ] && export KST_KSTCONV=$cross/kstconv.exe
[ -f "$cross/PCMPREP.exe" ] && export KST_PCMPREP=$cross/PCMPREP.exe
[ -f "$cross/kstdump.exe" ] && export KST_KSTDUMP=$cross/kstdump.exe
[ -f "$cross/kst2mod.exe" ] && export KST_KST2MOD=$cross/kst2mod.exe
# The end-to-end tests of every program, run against the .exe files.
for t in tests/cli/kstconv_cli_tests tests/cli/faults_test tests/sample-converter/pcmprep_cli_test \
    tests/module-inspector/kstdump_cli_test tests/cli/kst2mod_cli_tests tests/cli/habits_test; do
    [ -x "$native/$t" ] || fail "$native/$t is missing: build the native tests first"
    echo "wine-cli: $(basename "$t") against the .exe files"
    if ! "$native/$t"; then
        # Seen here now and then: one run through wine ends with status 1 and
        # nothing on either stream, which the programs never do. A fault of
        # the programs fails again.
        echo "wine-cli: $(basename "$t") failed once under wine; running it again" >&2
        "$native/$t" || fail "$(basename "$t") failed under wine"
    fi
done
