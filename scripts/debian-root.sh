#!/usr/bin/env bash
# Minimal Debian roots for the tests that need another system than this one
# (GIMP 3 on Debian 13, a machine that has never seen the project). Roots are
# made with debootstrap from the Debian mirror that this machine's own apt
# sources name; nothing else is downloaded. Root only.
#
#   bash scripts/debian-root.sh make SUITE DIR [PACKAGE...]
#       DIR becomes a minbase root of SUITE with PACKAGEs installed. A root
#       made earlier with the same suite and packages is kept as it is; any
#       other content of DIR (a different list, a make that was cut short) is
#       removed and the root made again. The bare debootstrap result is kept
#       beside it as DIR.minbase, so that another package list starts from it
#       without downloading the base system again.
#   bash scripts/debian-root.sh copy SRC DEST
#       DEST becomes a fresh copy of the root SRC (an old DEST is removed).
#   bash scripts/debian-root.sh run DIR [--bind HOST:INSIDE]... [--ro-bind HOST:INSIDE]... -- COMMAND...
#       Runs COMMAND in DIR with /proc, /dev, /dev/pts and /dev/shm bound
#       (and each --bind, each --ro-bind read-only), as root with
#       HOME=/root; every mount is undone when COMMAND ends, however it ends.
#   bash scripts/debian-root.sh remove DIR
#       Removes a root; refuses while anything is mounted inside it.
#   bash scripts/debian-root.sh mirror
#       Prints the mirror that roots are made from.
#
# DOG_APT_CACHE, when set, is a folder bound over the root's
# /var/cache/apt/archives while packages are installed, so that the .deb
# files are downloaded once; what is installed is decided inside the root
# every time, so the cache cannot hide a missing package.
set -euo pipefail

die() { echo "debian-root.sh: $*" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || die "roots are made and entered as root only"

# The first mirror of this machine's apt sources that serves its own release
# (deb822 .sources files or one-line .list files), without a trailing '/'.
apt_mirror() {
  local codename f line uri hit word
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    while read -r -a word; do
      [[ ${word[0]:-} == deb ]] || continue
      word=("${word[@]:1}")
      if [[ ${word[0]} == \[* ]]; then
        while [[ ${word[0]} != *\] ]]; do word=("${word[@]:1}"); done
        word=("${word[@]:1}")
      fi
      [[ ${word[1]:-} == "$codename" ]] && { echo "${word[0]%/}"; return; }
    done <"$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    uri= hit=0
    while IFS= read -r line || [[ -n $line ]]; do
      if [[ -z ${line//[[:space:]]/} ]]; then
        [[ -n $uri && $hit == 1 ]] && { echo "${uri%/}"; return; }
        uri= hit=0
        continue
      fi
      read -r -a word <<<"$line"
      case ${word[0]} in
        URIs:) uri=${word[1]:-} ;;
        Suites:) [[ " ${word[*]:1} " == *" $codename "* ]] && hit=1 ;;
      esac
    done <"$f"
    [[ -n $uri && $hit == 1 ]] && { echo "${uri%/}"; return; }
  done
}

# Mount points inside DIR, deepest first.
mounts_under() {
  local dir
  dir=$(realpath -m "$1")
  findmnt -rn -o TARGET | awk -v d="$dir" '$0 == d || index($0, d "/") == 1' | sort -r
}

unmount_all() {
  local m
  while read -r m; do
    [[ -n $m ]] && umount -l "$m" 2>/dev/null || true
  done < <(mounts_under "$1")
}

remove_root() {
  local dir=$1
  [[ -e $dir ]] || return 0
  [[ -z $(mounts_under "$dir") ]] || die "$dir still has mounts inside it; not removing it"
  # --one-file-system: even a mount made behind our back is never descended.
  rm -rf --one-file-system -- "$dir"
}

# run DIR [--bind HOST:INSIDE]... -- COMMAND...
run_in_root() {
  local dir=$1
  shift
  local binds=() readonly=()
  while (($#)) && [[ $1 != -- ]]; do
    [[ ($1 == --bind || $1 == --ro-bind) && $# -ge 2 ]] ||
      die "run: expected --bind HOST:INSIDE, --ro-bind HOST:INSIDE or --, not '$1'"
    binds+=("$2")
    readonly+=("$([[ $1 == --ro-bind ]] && echo 1 || echo 0)")
    shift 2
  done
  [[ ${1:-} == -- ]] || die "run: missing -- before the command"
  shift
  (($#)) || die "run: no command"
  [[ -x $dir/bin/sh ]] || die "$dir is not a root"
  dir=$(realpath "$dir")

  # Everything mounted from here on is undone on any exit of this shell.
  trap 'unmount_all "$dir"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mount -t proc proc "$dir/proc"
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
  # /dev/pts and /dev/shm come with /dev's recursive bind where the machine
  # has them mounted; a fresh instance otherwise.
  mountpoint -q "$dir/dev/pts" || mount -t devpts devpts "$dir/dev/pts"
  mountpoint -q "$dir/dev/shm" || mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
  local i host inside
  for i in "${!binds[@]}"; do
    host=${binds[i]%%:*}
    inside=${binds[i]#*:}
    mkdir -p "$host" "$dir/$inside"
    mount --bind "$host" "$dir/$inside"
    if ((readonly[i])); then mount -o remount,bind,ro "$dir/$inside"; fi
  done
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  local rc=0
  env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive \
    chroot "$dir" "$@" || rc=$?
  unmount_all "$dir"
  trap - EXIT INT TERM
  return "$rc"
}

# Installs PACKAGEs inside DIR (binding DOG_APT_CACHE when set).
install_packages() {
  local dir=$1
  shift
  (($#)) || return 0
  local cache=()
  [[ -n ${DOG_APT_CACHE:-} ]] && cache=(--bind "$DOG_APT_CACHE:/var/cache/apt/archives")
  run_in_root "$dir" "${cache[@]}" -- sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" >/dev/null' sh "$@"
  run_in_root "$dir" -- apt-get clean
}

make_minbase() {
  local suite=$1 dir=$2 mirror stage
  [[ -f $dir/.dog-root ]] && [[ $(cat "$dir/.dog-root") == "suite=$suite" ]] && return 0
  remove_root "$dir"
  mirror=$(apt_mirror)
  [[ -n $mirror ]] || die "no Debian mirror found in this machine's apt sources"
  command -v debootstrap >/dev/null || die "debootstrap is missing (apt-get install -y debootstrap)"
  echo "making a minimal Debian $suite root from $mirror (once; kept in $dir)" >&2
  stage=$dir.partial
  remove_root "$stage"
  mkdir -p "$(dirname "$dir")"
  if ! debootstrap --variant=minbase "$suite" "$stage" "$mirror" >"$stage.log" 2>&1; then
    unmount_all "$stage"
    tail -n 20 "$stage.log" >&2
    die "debootstrap of $suite failed (the whole log: $stage.log)"
  fi
  unmount_all "$stage"
  rm -f "$stage.log"
  echo "deb $mirror $suite main" >"$stage/etc/apt/sources.list"
  echo "suite=$suite" >"$stage/.dog-root"
  mv "$stage" "$dir"
}

copy_root() {
  local src=$1 dest=$2
  [[ -f $src/.dog-root ]] || die "$src is not a root made by this script"
  [[ -z $(mounts_under "$src") ]] || die "$src has mounts inside it; not copying it"
  remove_root "$dest"
  mkdir -p "$(dirname "$dest")"
  cp -a --reflink=auto "$src" "$dest.partial"
  mv "$dest.partial" "$dest"
}

make_root() {
  local suite=$1 dir=$2
  shift 2
  local want="suite=$suite"$'\n'"packages=$*"
  [[ -f $dir/.dog-root ]] && [[ $(cat "$dir/.dog-root") == "$want" ]] && return 0
  make_minbase "$suite" "$dir.minbase"
  copy_root "$dir.minbase" "$dir.new"
  (($#)) && echo "installing into the $suite root: $*" >&2
  install_packages "$dir.new" "$@"
  printf '%s\n' "$want" >"$dir.new/.dog-root"
  remove_root "$dir"
  mv "$dir.new" "$dir"
}

case ${1:-} in
  make) (($# >= 3)) || die "usage: make SUITE DIR [PACKAGE...]"; shift; make_root "$@" ;;
  copy) (($# == 3)) || die "usage: copy SRC DEST"; copy_root "$2" "$3" ;;
  run) (($# >= 4)) || die "usage: run DIR [--bind HOST:INSIDE]... [--ro-bind HOST:INSIDE]... -- COMMAND..."; shift; run_in_root "$@" ;;
  remove) (($# == 2)) || die "usage: remove DIR"; remove_root "$2" ;;
  mirror) apt_mirror ;;
  -h|--help|'') sed -n '2,29p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' ;;
  *) die "unknown command '$1' (try --help)" ;;
esac
