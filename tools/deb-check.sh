#!/usr/bin/env bash
# Builds the Debian package in a build folder, installs it with dpkg,
# converts the example song with the installed kstconv and compares the
# module with the build's own, then removes the package again. lintian
# checks the package first (installed with apt-get where missing): an error
# or a warning fails the check.
#   tools/deb-check.sh [BUILD-FOLDER]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${1:-build}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

rm -f "$build"/kestro_*.deb
out=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$out" >&2; exit 1; }
deb=$(echo "$build"/kestro_*.deb)
[ -f "$deb" ] || { echo "deb-check: cpack made no package in $build" >&2; exit 1; }

if ! command -v lintian >/dev/null 2>&1; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq lintian >/dev/null
fi
# lintian's status is not 0 for warnings either; its E: and W: lines decide.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
[ -z "$report" ] || echo "$report" >&2
if grep -q '^[EW]: ' <<<"$report"; then
    echo "deb-check: lintian finds errors or warnings in $(basename "$deb")" >&2
    exit 1
fi

tmp=$(mktemp -d)
cleanup() {
    $sudo dpkg -r kestro >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
$sudo dpkg -i "$deb" >/dev/null

fail() { echo "deb-check: $*" >&2; exit 1; }

# The installed example, converted by the installed program, must give the
# same module as the build's program gives for the repository's example.
mkdir "$tmp/installed" "$tmp/built"
cp /usr/share/doc/kestro/examples/tune.mod "$tmp/installed/"
cp examples/tune.mod "$tmp/built/"
(cd "$tmp/installed" && /usr/bin/kstconv tune.mod >/dev/null) || fail "installed kstconv failed"
(cd "$tmp/built" && "$build/kstconv" tune.mod >/dev/null)
cmp "$tmp/installed/tune.KST" "$tmp/built/tune.KST" || fail "installed kstconv wrote another module"

if [ -x "$build/PCMPREP" ]; then
    [ -L /usr/bin/pcmprep ] || fail "no pcmprep link installed"
    cp /usr/share/doc/kestro/examples/tone.wav "$tmp/installed/"
    cp examples/tone.wav "$tmp/built/"
    (cd "$tmp/installed" && pcmprep tone.wav >/dev/null) || fail "installed pcmprep failed"
    (cd "$tmp/built" && "$build/PCMPREP" tone.wav >/dev/null)
    cmp "$tmp/installed/tone.GUS" "$tmp/built/tone.GUS" || fail "installed PCMPREP wrote another file"
fi
if [ -x "$build/kstdump" ]; then
    /usr/bin/kstdump "$tmp/installed/tune.KST" >/dev/null || fail "installed kstdump rejects tune.KST"
fi
if [ -x "$build/kst2mod" ]; then
    /usr/bin/kst2mod -c "$tmp/installed/tune.KST" >"$tmp/installed/back.mod" || fail "installed kst2mod failed"
    "$build/kst2mod" -c "$tmp/built/tune.KST" | cmp -s - "$tmp/installed/back.mod" ||
        fail "installed kst2mod wrote another MOD"
fi

# The manual pages as man finds them once installed, rendered without a word
# of complaint.
pages=$(dpkg -L kestro | grep '/man1/' || true)
[ -n "$pages" ] || fail "no manual page installed"
for page in $pages; do
    name=$(basename "$page" .1.gz)
    # A link's page is a link to its program's: man names the page it leads to.
    [ "$(man -I -w "$name")" = "$(readlink -f "$page")" ] || fail "man does not find $name at $page"
    [[ $page = *.1.gz ]] || fail "$page is not compressed"
    warnings=$(MANWIDTH=80 man --warnings "$name" 2>&1 >/dev/null) || fail "man $name failed"
    [ -z "$warnings" ] || fail "man $name: $warnings"
done

# The licence and the change log, as the repository holds them.
doc=/usr/share/doc/kestro
grep -q '^License: Expat$' $doc/copyright || fail "copyright names no licence"
sed -n 's/^ //; s/^\.$//; /^Permission/,$p' $doc/copyright | cmp -s - <(sed -n '/^Permission/,$p' LICENSE) ||
    fail "copyright does not hold LICENSE's text"
zcat $doc/changelog.gz | cmp -s - NEWS.md || fail "changelog.gz is not NEWS.md"

# Every command the package installs, links included, has its page.
for cmd in $(dpkg -L kestro | grep '^/usr/bin/.'); do
    man -I -w "$(basename "$cmd")" >/dev/null 2>&1 || fail "no manual page for $(basename "$cmd")"
done

echo "deb-check: $(basename "$deb") installed, example converted alike, $(echo $pages | wc -w) manual page(s) clean, lintian clean, removed"
