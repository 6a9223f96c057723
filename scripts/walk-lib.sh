# Shared by scripts/walk and scripts/walk-menus (sourced, never run): the
# display of their own, the empty settings folder and the X server's view of
# the program's windows.  Both run from the project's folder with BUILD_DIR
# set.

# Unless already inside it: installs what is missing, builds, and runs the
# calling script again under an Xvfb display of its own at 1400 x 900,
# whatever else runs on the machine.  JOBS bounds the build (default: every
# core).
walk_enter_display() { # script args...
  if [ "${QEVW_WALK_INSIDE:-}" != 1 ]; then
    bash scripts/setup
    cmake -S . -B "$BUILD_DIR" -G Ninja > /dev/null
    cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
    exec env QEVW_WALK_INSIDE=1 xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$@"
  fi
}

# An empty settings folder and a run folder in WORK (a new temporary folder):
# the program starts as on a new user's first day.
walk_fresh_home() {
  WORK=$(mktemp -d)
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset NODALCFG QEVW_DEBUG
  export QT_QPA_PLATFORM=xcb QEVW_REPORT_WINDOWS=1
}

x_geometry() { # window -> "W H X Y"
  xdotool getwindowgeometry --shell "$1" 2> /dev/null |
    awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} /^X/{x=$2} /^Y/{y=$2} END{print w, h, x, y}'
}

check_size() { # label w h
  if [ "$2" -lt "$MIN_W" ] || [ "$3" -lt "$MIN_H" ]; then
    NOTE="$1 is only $2 x $3 pixels (at least $MIN_W x $MIN_H)"
    return 1
  fi
}

# The keyboard to the top-level window whose name matches (up to 10 s).
focus_window() {
  local w
  for _ in $(seq 50); do
    w=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | tail -n 1) && [ -n "$w" ] && break
    sleep 0.2
  done
  [ -n "$w" ] && xdotool windowfocus --sync "$w"
}

# The index page: FILE TITLE INTRO HEADER ROWS (the rows as table rows).
walk_page() {
  {
    echo "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>$2</title>"
    echo "<style>body{font-family:sans-serif} td{vertical-align:top;padding:4px}"
    echo ".ok{color:green} .failed{color:red;font-weight:bold} .known{color:#b60}</style></head><body>"
    echo "<h1>$2</h1>"
    echo "<p>$(date '+%Y-%m-%d %H:%M'), $(git rev-parse --short HEAD 2> /dev/null || echo '?'). $3</p>"
    echo "<table><tr>$4</tr>"
    printf '%s' "$5"
    echo "</table></body></html>"
  } > "$1"
}
