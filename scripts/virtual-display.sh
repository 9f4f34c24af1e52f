# Sourced by the scripts and tests that need an X display without one.
# start_virtual_display FOLDER starts Xvfb on a display number the server picks
# itself (so several copies may run side by side), exports DISPLAY once the
# server takes clients and sets VIRTUAL_DISPLAY_PID. The server's own output
# goes to FOLDER/xvfb.log.
start_virtual_display() {
  local folder=$1 _
  exec 3> "$folder/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset > "$folder/xvfb.log" 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  exec 3>&-
  for _ in $(seq 200); do [ -s "$folder/display" ] && break; sleep 0.1; done
  [ -s "$folder/display" ] || { cat "$folder/xvfb.log"; return 1; }
  export DISPLAY=":$(cat "$folder/display")"
}
