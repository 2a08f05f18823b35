# What the GIMP scripts know of each GIMP version (2.10, 3.0); sourced.

# The console program of a GIMP version on PATH; fails when it is missing.
gimp_console() {
  local name=gimp-console-$1
  command -v "$name" >/dev/null || return 1
  echo "$name"
}

# The user's profile folder of a GIMP version.
gimp_profile() {
  local config=${XDG_CONFIG_HOME:-$HOME/.config}
  if [[ $1 == 3.0 ]]; then
    echo "${GIMP3_DIRECTORY:-$config/GIMP/3.0}"
  else
    echo "${GIMP2_DIRECTORY:-$config/GIMP/2.10}"
  fi
}

# The bridge's build target and its folder in the build.
bridge_target() { [[ $1 == 3.0 ]] && echo filterhost-gimp3 || echo filterhost-gimp; }
bridge_folder() { [[ $1 == 3.0 ]] && echo gimp3 || echo gimp; }
