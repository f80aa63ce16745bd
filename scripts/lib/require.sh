# Sourced by the scripts under scripts/ (and .ci/run): the check of the commands a script calls,
# made before it does anything, and a quiet run of a step that still tells why it failed.
#
#   require COMMAND...   stops with one message naming each missing command, the Debian package
#                        that brings it and how to install them
#   quietly COMMAND...   runs COMMAND with its output kept aside; when it fails, shows that
#                        output and the command, then returns its status
#
# Commands of Debian's essential packages (coreutils, sed, grep, tar, find, ...) are always there
# and are not checked.

# The Debian package that puts COMMAND on the PATH; empty for a command not listed here.
# scripts/check-scripts.sh checks that each package is one scripts/install-deps.sh installs
# and, where it is installed, that it does bring the command.
meresszim_package_of() {
  case $1 in
    cmake|ctest|cpack) echo cmake ;;
    gcc) echo gcc ;;
    g++) echo g++ ;;
    make) echo make ;;
    ninja) echo ninja-build ;;
    pkg-config) echo pkg-config ;;
    clang++) echo clang ;;
    python3) echo python3 ;;
    strings|objcopy) echo binutils ;;
    dpkg-buildflags) echo dpkg-dev ;;
    lintian) echo lintian ;;
    xvfb-run|Xvfb) echo xvfb ;;
    xauth) echo xauth ;;
    xdotool) echo xdotool ;;
    import|convert) echo imagemagick ;;
    rsvg-convert) echo librsvg2-bin ;;
    chmcmd) echo fp-utils-3.2.2 ;;
    bc) echo bc ;;
    zip) echo zip ;;
    unzip) echo unzip ;;
    xz) echo xz-utils ;;
    patch) echo patch ;;
    tclsh) echo tcl ;;
    makensis) echo nsis ;;
    wine|wineboot|winepath|wineserver) echo wine ;;
    x86_64-w64-mingw32-gcc-posix) echo gcc-mingw-w64-x86-64-posix ;;
    x86_64-w64-mingw32-g++-posix) echo g++-mingw-w64-x86-64-posix ;;
    x86_64-w64-mingw32-strip) echo binutils-mingw-w64-x86-64 ;;
    *) return 1 ;;
  esac
}

# The install-deps.sh option that installs PACKAGE: "" or "--windows" (the main list first).
meresszim_install_option_of() {
  local here main windows
  here=$(dirname "${BASH_SOURCE[0]}")
  # Read whole before searching: grep -q stopping early would break the pipe under pipefail.
  main=$("$here/../install-deps.sh" --list)
  windows=$("$here/../install-deps.sh" --list --windows)
  if grep -qx -- "$1" <<<"$main"; then echo ""
  elif grep -qx -- "$1" <<<"$windows"; then echo "--windows"
  else return 1
  fi
}

require() {
  local command package option missing=() packages=() options=()
  for command in "$@"; do
    command -v "$command" >/dev/null && continue
    if ! package=$(meresszim_package_of "$command"); then
      echo "$0: needs the command $command, whose Debian package scripts/lib/require.sh does not name" >&2
      exit 127
    fi
    missing+=("$command (package $package)")
    packages+=("$package")
    option=$(meresszim_install_option_of "$package") && options+=("install-deps.sh${option:+ $option}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  {
    echo "$(basename "$0"): missing command(s):"
    printf '  %s\n' "${missing[@]}"
    echo "Install them with:"
    [ ${#options[@]} -eq 0 ] || printf '  scripts/%s\n' "${options[@]}" | sort -u
    echo "  or: apt-get install $(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ')"
  } >&2
  exit 127
}

quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "$(basename "$0"): failed (exit status $status): $*" >&2
  fi
  rm -f "$log"
  return "$status"
}
