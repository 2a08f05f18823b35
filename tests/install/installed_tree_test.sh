#!/usr/bin/env bash
# installed_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/installed-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
cp -a "$work/first" "$work/moved"
rm -rf "$work/first"
prefix=$work/moved
for f in bin/filterhost lib/libplatform.so lib/filterhost/dog.so share/man/man1/filterhost.1 \
         share/bash-completion/completions/filterhost; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done

# No RPATH may point into the build folder or at the first prefix.
for f in bin/filterhost lib/filterhost/dog.so; do
  paths=$(readelf -d "$prefix/$f" | grep -E 'RPATH|RUNPATH' || true)
  [[ $paths == *'$ORIGIN'* && $paths != *"$build"* && $paths != *"$work/first"* ]] || fail "$f: $paths"
done

export XDG_CONFIG_HOME=$work/config TMPDIR=$work
mkdir -p "$XDG_CONFIG_HOME"
version=$(env -u LD_LIBRARY_PATH "$prefix/bin/filterhost" --version)
[[ $version == *"module: Difference of Gaussians "*"$prefix/bin/../lib/filterhost/dog.so"* ]] || fail "--version: $version"

# The copied tree filters exactly as the build does.
params=(--quiet --param DOGa=1 --param DOGb=4 --param DOGc=100)
env -u LD_LIBRARY_PATH "$prefix/bin/filterhost" "${params[@]}" "$source/samples/coffee.png" "$work/installed.png"
"$build/filterhost" "${params[@]}" "$source/samples/coffee.png" "$work/built.png"
cmp "$work/installed.png" "$work/built.png" || fail "the installed tree filters differently"

# The manual page is roff for man; the completion offers options, formats,
# and the keys and readable names that it asks the installed program for.
head -n 1 "$prefix/share/man/man1/filterhost.1" | grep -q '^\.TH FILTERHOST 1' || fail "the manual page has no .TH"
complete_line() {
  PATH=$prefix/bin:$PATH bash -c '
    source "$1/share/bash-completion/completions/filterhost"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _filterhost; echo "${COMPREPLY[*]}"' _ "$prefix" "$@"
}
for c in "--param g|gain=" "--param DOGb|DOGb=" "--param s|second-width=" "--format t|tiff" "--ver|--version" \
         "--no-d|--no-dialog"; do
  words=${c%|*} expected=${c#*|}
  # shellcheck disable=SC2086
  got=$(complete_line filterhost $words)
  [[ $got == "$expected" ]] || fail "completion of '$words': '$got', not '$expected'"
done
echo "the installed tree runs from $prefix"
