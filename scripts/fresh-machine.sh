#!/usr/bin/env bash
# The README's two commands on a machine that has never seen the project, so
# that a package missing from scripts/packages.txt (or any other missing set-up
# step) fails here instead of hiding behind what this machine has installed.
#
# A minimal Debian 12 root (debootstrap minbase plus git, as a new user's
# machine has) is made once and kept pristine; every run copies it afresh,
# clones the commit under test (HEAD; uncommitted changes are not in it) into
# ~/dog of root's home there and runs, as root as a new user does,
#     bash scripts/sample.sh
#     DOG_PLAIN_ONLY=1 bash scripts/test.sh
# with /proc, /dev, /dev/pts and /dev/shm bound only for that time. The run's
# root is removed when it passes and kept for a look when it fails. A test
# skipped there because something is not installed fails the pass too.
#
# Root only. Roots live in DOG_ROOT_CACHE (default build/debian-roots);
# DOG_APT_CACHE/fresh-machine keeps the packages that the commands download
# between runs (every install still happens inside the fresh root); DOG_JOBS
# is handed on.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
roots=${DOG_ROOT_CACHE:-$top/build/debian-roots}
pristine=$roots/bookworm-new-user
run=$roots/bookworm-fresh-run
root_tool=$top/scripts/debian-root.sh
home=/root  # root's home inside the root, where the new user clones

start=$SECONDS
die() { echo "fresh-machine.sh: $*" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || die "a fresh Debian root is made and entered as root only"
commit=$(git -C "$top" rev-parse HEAD)
[[ -z $(git -C "$top" status --porcelain --untracked-files=no) ]] ||
  echo "fresh-machine.sh: testing the commit $commit; uncommitted changes are not in it" >&2

mkdir -p "$roots"
# Runs wait for each other: they share the run's root.
exec 9>"$run.lock"
flock 9
bash "$root_tool" make bookworm "$pristine" git
bash "$root_tool" copy "$pristine" "$run"
git -C "$top" bundle create "$run$home/dog.bundle" HEAD 2>/dev/null
# A bundle of a shallow checkout (as CI's may be) lacks the history it cuts
# off; the clone is told where it ends.
shallow=$(cd "$top" && realpath -m "$(git rev-parse --git-path shallow)")
[[ -f $shallow ]] && cp "$shallow" "$run$home/dog.shallow"

# The README's commands install for minutes with the cache bound: a folder
# of its own, so that apt's lock on it never stops another root's install.
binds=()
[[ -n ${DOG_APT_CACHE:-} ]] && binds=(--bind "$DOG_APT_CACHE/fresh-machine:/var/cache/apt/archives")
jobs=()
[[ -n ${DOG_JOBS:-} ]] && jobs=("DOG_JOBS=$DOG_JOBS")

# What a new user types, from a plain clone in the home folder.
new_user='set -e
git -c advice.detachedHead=false clone -q ~/dog.bundle ~/dog
rm ~/dog.bundle
if [ -f ~/dog.shallow ]; then mv ~/dog.shallow ~/dog/.git/shallow; fi
cd ~/dog
echo "== fresh machine: bash scripts/sample.sh"
bash scripts/sample.sh
test -s build/coffee-dog.png
echo "== fresh machine: DOG_PLAIN_ONLY=1 bash scripts/test.sh (after $SECONDS s)"
DOG_PLAIN_ONLY=1 bash scripts/test.sh
echo "== fresh machine: both commands took $SECONDS s"
cp build/Testing/Temporary/LastTest.log ~/plain-pass.log
ctest --test-dir build -N -L gimp3 | sed -n "s/^ *Test *#[0-9]*: //p" >~/gimp3-tests'

echo "== fresh machine: Debian 12 minbase plus git, commit $commit"
if ! bash "$root_tool" run "$run" "${binds[@]}" -- env "${jobs[@]}" bash -c "$new_user"; then
  echo "fresh-machine.sh: the README's commands failed on a fresh machine (its root is kept: $run)" >&2
  exit 1
fi
# Tests that skip themselves when a tool is missing would pass here quietly:
# every skip is listed with its reason, and a reason that names something
# not installed fails the pass. The GIMP 3 tests (label gimp3) are the
# exception: GIMP 3 comes with Debian 13, and the GIMP 3 pass runs them there.
skips=$(awk 'FILENAME == ARGV[1] { gimp3[$1] = 1; next }
             /^[0-9]+\/[0-9]+ Test: / { name = $3 }
             / Skipped$/ { getline why; print "  " name ": " why (name in gimp3 ? " (Debian 13)" : "") }
             /^SKIP: / { print "  " name ": " substr($0, 7) (name in gimp3 ? " (Debian 13)" : "") }' \
  "$run$home/gimp3-tests" "$run$home/plain-pass.log")
[[ -n $skips ]] && echo "== fresh machine: skipped tests"$'\n'"$skips"
if grep -v ' (Debian 13)$' <<<"$skips" | grep -qi 'not installed\|packages\.txt\|Debian package\|missing'; then
  echo "fresh-machine.sh: tests skipped for something not installed (the root is kept: $run)" >&2
  exit 1
fi
bash "$root_tool" remove "$run"
echo "== fresh machine: passed in $((SECONDS - start)) s"
