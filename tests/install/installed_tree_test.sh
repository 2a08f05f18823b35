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

# The shell habits, through the installed tree.
run() { env -u LD_LIBRARY_PATH "$prefix/bin/filterhost" "$@"; }
[[ $(run -h) == "$(run --help)" && $(run -h) == Usage:* ]] || fail "-h is not --help"
[[ $(run -V) == "$(run --version)" ]] || fail "-V is not --version"
notice=$(run --quiet --quality 80 "$source/samples/coffee.png" "$work/q.png" 2>&1)
[[ $notice == *"--quality has no effect: the output is PNG"* ]] || fail "no notice for --quality: $notice"
notice=$(run --quiet --compression 5 "$source/samples/coffee.png" "$work/c.jpg" 2>&1)
[[ $notice == *"--compression has no effect: the output is JPEG"* ]] || fail "no notice for --compression: $notice"
(cd "$prefix/lib/filterhost" && run --plugin dog.so --info | grep -q '^name: Difference of Gaussians') ||
  fail "--plugin dog.so is not the file in the current folder"
for section in ENVIRONMENT EXAMPLES "SEE ALSO"; do
  grep -q "^\.SH $section" "$prefix/share/man/man1/filterhost.1" || fail "the manual page has no $section"
done

# --forget: the last-used values (floats at 500) become the defaults; every
# other byte of the preferences file stays.
prefs=$XDG_CONFIG_HOME/NORVpref
run --quiet "$source/samples/coffee.png" "$work/first-run.png"
perl -e 'open(my $f, "+<", $ARGV[0]) or die; seek($f, 500, 0); print $f pack("f3", 2.5, 7, 150);
         seek($f, 2000, 0); print $f "kept"; close $f' "$prefs"
cp "$prefs" "$work/prefs-before"
said=$(run --forget 2>&1)
[[ $said == *"the last-used values are the defaults again"* ]] || fail "--forget: $said"
[[ $(perl -e 'open(my $f, "<", $ARGV[0]); seek($f, 500, 0); read($f, my $b, 12); print join(",", unpack("f3", $b))' \
      "$prefs") == "1,4,100" ]] || fail "--forget left other last-used values"
cmp -s <(head -c 500 "$prefs") <(head -c 500 "$work/prefs-before") &&
  cmp -s <(tail -c +513 "$prefs") <(tail -c +513 "$work/prefs-before") || fail "--forget changed other bytes"

# uninstall removes what the install put in place, and nothing else.
mkdir -p "$work/again/bin"
echo mine >"$work/again/bin/other-tool"
cmake --install "$build" --prefix "$work/again" >/dev/null
cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$work/again" && find . -type f | sort | tr '\n' ' ')
[[ $left == "./bin/other-tool " ]] || fail "uninstall left: $left"
[[ ! -e $work/again/lib/filterhost ]] || fail "uninstall left lib/filterhost"
echo "the shell habits hold in the installed tree"
