#!/usr/bin/env bash
# Fetches real MOD songs, and the WAVE files beside them, from Debian's game
# data packages into DIR, flat.
# Nothing is installed and no root is needed: the packages are downloaded
# and unpacked into a scratch folder. Usage: fetch.sh DIR
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
mkdir -p "$1"
dest=$(cd "$1" && pwd)
packages=(tecnoballz-data freedroid-data circuslinux-data)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# As root, apt hands downloads to its sandbox user, who cannot write into a
# private scratch folder; nothing is installed, so root may download itself.
opts=()
[ "$(id -u)" -ne 0 ] || opts=(-o APT::Sandbox::User=root)
apt-get "${opts[@]}" download "${packages[@]}" >/dev/null
for deb in *.deb; do
    dpkg-deb -x "$deb" "tree-${deb%%_*}"
done

# Two packages may ship songs of the same name: the package name goes in
# front of a name this run has already taken. A second run overwrites.
declare -A taken
count=0
while IFS= read -r -d '' f; do
    name=$(basename "$f")
    pkg=${f#./tree-}
    pkg=${pkg%%/*}
    [ -z "${taken[$name]:-}" ] || name="$pkg-$name"
    taken[$name]=1
    cp "$f" "$dest/$name"
    count=$((count + 1))
done < <(find . -type f \( -iname '*.mod' -o -iname '*.wav' \) -print0 | sort -z)
echo "fetch.sh: $count MOD and WAVE files in $dest"
