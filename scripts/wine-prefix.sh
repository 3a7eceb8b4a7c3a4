# Sourced by the scripts that try the Windows program in a throwaway Wine prefix ($WINEPREFIX),
# with Wine's chatter in $log.

# every wine call is bounded, and its chatter goes to the log
w() { timeout -k 5 "$@" >>"$log" 2>&1 </dev/null; }
wait_wine() { w 60 wineserver -w || true; }
# Z:\… for a path on this side, and C:\… as the path on this side
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
unix_path() { printf '%s' "$1" | tr -d '\r' | sed -e "s|^[Cc]:|$WINEPREFIX/drive_c|" -e 's|\\|/|g'; }

# new_prefix <seconds>: boots a new prefix. The user's Documents, Desktop … are links to $HOME in
# a new prefix; they become folders of their own, so whatever is written there stays inside.
new_prefix() {
  w "$1" wineboot --init || true
  wait_wine
  [ -f "$WINEPREFIX/system.reg" ] || { cat "$log"; echo "wineboot made no prefix" >&2; exit 1; }
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
}
