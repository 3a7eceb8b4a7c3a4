#!/bin/sh
# Tries the Windows program folder under Wine the way a shop uses it, on a virtual screen of
# 1366 x 768, and keeps a screenshot of each step in build-win/wine-try/ (made anew each run,
# with its own Wine prefix):
#   A. the first start on an empty data folder shows the owner-password window, and the
#      window's close key ends the program;
#   B. a shop made by rafoun-gen: the owner logs in, opens the sale screen (F2), a
#      keyboard-style scanner reads three codes (two products, one of them twice), F12 saves
#      the sale paid in cash, and the invoice, its lines and the stock are read back from
#      store.db.
# Qt's own Windows platform plugin draws through Wine's X11 driver on Xvfb; keys come from
# the X server (xdotool), as a keyboard or a scanner sends them. Prints PASS or FAIL per step
# and ends with "wine-try: N passed, N failed".
#   RAFOUN_WINDOWS_BUILD=<folder>   build folder (default build-win)
set -u
cd "$(dirname "$0")/.." || exit 1
root=$(pwd)
./scripts/deps.sh || exit 1
build=${RAFOUN_WINDOWS_BUILD:-$root/build-win}
build=$(cd "$build" && pwd) || exit 1
prog="$build/Rafoun"
gen="$build/tools/rafoun-gen/rafoun-gen.exe"
for f in "$prog/rafoun.exe" "$gen"; do
  [ -f "$f" ] || { echo "no $f: run ./scripts/windows-build.sh first" >&2; exit 1; }
done
out="$build/wine-try"
started=$(date +%s)
echo "rafoun.exe of $(date -r "$prog/rafoun.exe" '+%Y-%m-%d %H:%M:%S')"

# Nothing may lead the program to a DLL or plugin outside its folder. Wine hands QT_* variables
# to Windows programs only when spelled WINEQT_*, so both spellings go.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_PLATFORM_PLUGIN_PATH
unset WINEQT_PLUGIN_PATH WINEQT_QPA_PLATFORM WINEQT_QPA_PLATFORM_PLUGIN_PATH
unset WAYLAND_DISPLAY
export WINEPREFIX="$out/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# no Mono or Gecko installer question; no menu entries written into the developer's home
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# a wineserver left by an interrupted run would keep the old prefix's files open
timeout -k 5 30 wineserver -k >/dev/null 2>&1
rm -rf "$out"
mkdir -p "$out"
log="$out/wine.log"

xvfb_pid=""
program_pid=""
program_log=""
status=""
cleanup() {
  timeout -k 5 30 wineserver -k >/dev/null 2>&1
  [ -z "$program_pid" ] || wait "$program_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

passed=0
failed=0
# printf, not echo: a Windows path's \r or \n is no escape
pass() { passed=$((passed + 1)); printf 'PASS %s\n' "$1"; }
fail() { failed=$((failed + 1)); printf 'FAIL %s\n' "$1"; }
. ./scripts/wine-prefix.sh
x() { timeout -k 2 20 xdotool "$@"; }

# --- the screen: Xvfb picks a free display itself and writes its number to fd 3
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$out/display" ] && [ "$i" -lt 30 ] && kill -0 "$xvfb_pid" 2>/dev/null; do
  sleep 1
  i=$((i + 1))
done
[ -s "$out/display" ] || { cat "$out/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$out/display")"
export DISPLAY
# Without a window manager the keyboard goes to the window under the pointer: it rests in the
# middle, where the login window, the maximized main window and every question dialog are.
x mousemove 683 384
screen_w=1366
screen_h=768

# --- the prefix
new_prefix 300
# - A crash writes winedbg's backtrace (AeDebug as Wine sets it) instead of waiting in a
#   dialog nobody sees.
# - There is no window manager: Wine places and sizes the windows itself, so a maximized window
#   fills the screen as on Windows, and draws their title bars. Their font, Tahoma, is Wine's
#   own (fonts-wine, not installed here), and what stands in for it has no Arabic letters
#   (Windows' Tahoma has): DejaVu Sans, which has, takes its place.
# - A receipt page opens as on Windows, through the .html association (made by mshtml's
#   registration, switched off above), here in winebrowser, which is given no Linux browser.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"Tahoma"="DejaVu Sans"\r\n\r\n'
  printf '[HKEY_CLASSES_ROOT\\.html]\r\n@="htmlfile"\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]\r\n"Browsers"=""\r\n'
} >"$out/setup.reg"
w 60 wine regedit /S "$(windows_path "$out/setup.reg")" || true
wait_wine
local_app_data=$(unix_path "$(timeout -k 5 30 wine cmd /c echo %LOCALAPPDATA% 2>>"$log")")
case "$local_app_data" in
  "$WINEPREFIX"/drive_c/users/*/AppData/Local) ;;
  *) echo "unexpected LOCALAPPDATA: $local_app_data" >&2; exit 1 ;;
esac
data="$local_app_data/Rafoun"
data_win='C:'$(printf '%s' "${data#"$WINEPREFIX"/drive_c}" | tr / '\\')
temp=$(unix_path "$(timeout -k 5 30 wine cmd /c echo %TEMP% 2>>"$log")")
printf 'prefix ready in %ss on display %s; data folder %s\n' "$(($(date +%s) - started))" \
  "$DISPLAY" "$data_win"

# --- helpers for the program
# start_program <log>: rafoun.exe from its own folder, in the background ($program_pid). It
# goes through cmd so that a crash's backtrace reaches the log: a program without a console
# would hand winedbg a console window of its own, which closes with it.
start_program() {
  program_log=$1
  (cd "$prog" && exec timeout -k 5 900 wine cmd /c rafoun.exe) >"$program_log" 2>&1 </dev/null &
  program_pid=$!
}
crashed() { grep -q 'Unhandled' "$program_log" 2>/dev/null; }
running() { kill -0 "$program_pid" 2>/dev/null; }
# why the program is gone, when it is: winedbg's report, or the end of its log
tell_end() {
  if crashed; then
    # winedbg writes its report before the program ends
    wait_end 120 || true
    echo "  the program crashed; winedbg's report (all of it in $program_log):"
    tr -d '\r' <"$program_log" | sed -n -e '/Unhandled/p' -e '/^Backtrace:/,/^Modules:/p' |
      grep -v '^Modules:' | sed 's/^/    /'
    name_frames
  elif ! running; then
    echo "  the program is no longer running; the end of $program_log:"
    tr -d '\r' <"$program_log" | tail -n 15 | sed 's/^/    /'
  fi
}
# ends_on_alt_f4 <seconds> <said when it ends> <said when not>: the window's close key, then the
# program must end within the time, with status 0 and no crash
ends_on_alt_f4() {
  x key alt+F4
  if wait_end "$1" && [ "$status" -eq 0 ] && ! crashed; then
    pass "$2"
  else
    fail "$3 (exit ${status:-still running})"
    tell_end
  fi
}
# The backtrace names only module and offset where the DLL has no debug information: the
# nearest symbol the program folder's DLL exports below each such frame.
name_frames() {
  tr -d '\r' <"$program_log" | sed -n '/^Backtrace:/,/^Modules:/p' |
    sed -n 's/^=*>* *\([0-9]*\) 0x[0-9a-f]* in \([^ ]*\) (+0x\([0-9a-f]*\)).*/\1 \2 \3/p' |
    while read -r frame module offset; do
      dll=$(find "$prog" -maxdepth 1 -iname "$module.dll" | head -n 1)
      [ -n "$dll" ] || continue
      base=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^ImageBase[[:space:]]*//p')
      x86_64-w64-mingw32-nm -C "$dll" 2>/dev/null | awk -v base="$base" -v off="$offset" \
        -v frame="$frame" -v module="$module" '
        function hex(s,  i, n) {
          n = 0
          s = tolower(s)
          for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
          return n
        }
        BEGIN { want = hex(base) + hex(off) }
        $2 !~ /^[TtWw]$/ || $3 ~ /^\./ { next }
        { at = hex($1) }
        at <= want && at > best { best = at; name = $0; sub(/^[0-9a-f]* [A-Za-z] /, "", name) }
        END { if (name != "") printf "    frame %s: %s+0x%x (%s)\n", frame, name, want - best, module }'
    done
}
# wait_window <title pattern> <seconds>: prints the id of a visible window of that title
wait_window() {
  i=0
  while [ "$i" -lt "$2" ]; do
    id=$(x search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    running && ! crashed || return 1
    sleep 1
    i=$((i + 1))
  done
  return 1
}
# wait_gone <window id> <seconds>
wait_gone() {
  i=0
  while x search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; do
    [ "$i" -lt "$2" ] || return 1
    sleep 1
    i=$((i + 1))
  done
}
# wait_end <seconds>: the program's exit status in $status, or false while it still runs
wait_end() {
  status=""
  i=0
  while running; do
    [ "$i" -lt "$1" ] || return 1
    sleep 1
    i=$((i + 1))
  done
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
}
stop_program() {
  timeout -k 5 30 wineserver -k >/dev/null 2>&1
  [ -z "$program_pid" ] || wait "$program_pid" 2>/dev/null
  program_pid=""
  wait_wine
}
shot() { timeout -k 5 30 import -window root "$out/$1.png" 2>>"$log"; }
screen_sum() { timeout -k 5 30 import -window root -depth 8 rgb:- 2>/dev/null | cksum; }
# where a window is, and whether all of it is on the screen; a maximized window's frame lies
# just beyond the screen's edges (by 4 pixels in Wine, 8 on Windows 10)
place() {
  eval "$(x getwindowgeometry --shell "$1")"
  echo "${WIDTH}x$HEIGHT at $X,$Y"
}
fits() {
  eval "$(x getwindowgeometry --shell "$1")"
  [ "$X" -ge -8 ] && [ "$Y" -ge -8 ] && [ $((X + WIDTH)) -le $((screen_w + 8)) ] &&
    [ $((Y + HEIGHT)) -le $((screen_h + 8)) ]
}
maximized() {
  eval "$(x getwindowgeometry --shell "$1")"
  [ "$WIDTH" -ge "$screen_w" ] && [ "$HEIGHT" -ge "$screen_h" ]
}
title() { x getwindowname "$1"; }
sql() { sqlite3 -readonly -cmd '.timeout 10000' "$data/store.db" "$1" 2>>"$log"; }
# The screen draws after the window appears and after each key; this is about what a person
# takes between two actions, and nothing is judged by it.
settle() { sleep "${1:-1}"; }
LOGIN='^تسجيل الدخول$'
MAIN='^رفون - '

# --- A. the first start, on an empty data folder
a_ok=1
start_program "$out/first-start.log"
if login=$(wait_window "$LOGIN" 120); then
  settle 2
  shot first-start
  if fits "$login"; then
    pass "first start: the owner-password window shows, $(place "$login") (first-start.png)"
  else
    fail "first start: the owner-password window does not fit 1366x768: $(place "$login")"
  fi
else
  fail "first start: no owner-password window within 120s"
  tell_end
  shot first-start
  a_ok=0
fi
if [ -f "$data/store.db" ]; then
  pass "first start: store.db made in $data_win"
else
  fail "first start: no store.db in $data_win"
fi
if [ "$a_ok" = 1 ]; then
  # the window's close key, as a click on its X would do: no owner, so the program ends
  ends_on_alt_f4 60 "first start: Alt+F4 closes the window and the program ends (exit 0)" \
    "first start: the program did not end cleanly after Alt+F4"
else
  fail "first start: close (not reached)"
fi
stop_program

# --- B. a day's sale
pw=2468
# rafoun-gen runs on the program folder's own DLLs
mkdir -p "$out/gen"
cp "$gen" "$out/gen/"
ln -s "$prog"/*.dll "$out/gen/"
t=$(date +%s)
if w 900 wine "$out/gen/rafoun-gen.exe" --out "$data_win" --small --password "$pw" \
  --end today --force && [ "$(sql 'select count(*) from products')" -gt 0 ] 2>/dev/null; then
  pass "rafoun-gen made a shop in $(($(date +%s) - t))s: $(tr -d '\r' <"$log" |
    sed -n 's/.*done in [0-9.]* s: \([0-9,]* products\).*, \([0-9,]* invoices\).*/\1, \2/p' |
    tail -n 1)"
  b_ok=1
else
  fail "rafoun-gen made no shop; the end of $log:"
  tail -n 15 "$log" | sed 's/^/  /'
  b_ok=0
fi
wait_wine

# Two products with stock, read by their barcodes; the first is scanned twice, which the cart
# adds up on one line.
today=$(date +%Y-%m-%d)
sql "select code from products where qty >= 5 and sell > 0 and length(code) = 13
     and code glob '[0-9]*' and code not glob '2*' order by id limit 2" >"$out/codes"
code_a=$(sed -n 1p "$out/codes")
code_b=$(sed -n 2p "$out/codes")
product() { sql "select $2 from products where code = '$1'"; }
if [ "$b_ok" = 1 ] && [ -n "$code_a" ] && [ -n "$code_b" ]; then
  name_a=$(product "$code_a" name)
  name_b=$(product "$code_b" name)
  qty_a=$(product "$code_a" qty)
  qty_b=$(product "$code_b" qty)
  last_inv=$(sql 'select coalesce(max(id), 0) from inv')
  echo "  to scan: $code_a ($name_a) twice, $code_b ($name_b) once"
else
  b_ok=0
fi

step() { # step <what>: true while part B goes on; else the step is counted as not reached
  [ "$b_ok" = 1 ] && return 0
  fail "$1 (not reached)"
  return 1
}

if step "login as the owner"; then
  start_program "$out/sale.log"
  if login=$(wait_window "$LOGIN" 120); then
    settle
    # the owner is the chosen role on a shop where nobody logged in yet; focus is on the
    # password
    x type --delay 40 "$pw"
    x key Return
    if main=$(wait_window "$MAIN" 120); then
      pass "login as the owner: the main window \"$(title "$main")\" shows"
    else
      fail "login as the owner: no main window within 120s"
      tell_end
      b_ok=0
    fi
  else
    fail "login as the owner: no login window within 120s"
    tell_end
    b_ok=0
  fi
fi

if step "main window after login"; then
  # The owner is reminded that no copy is kept outside the computer; "رجوع" (Escape) leaves
  # it for today.
  if ask=$(wait_window 'النسخ الاحتياطي' 30); then
    shot backup-reminder
    echo "  the backup reminder asked (backup-reminder.png); answered رجوع (Escape)"
    x key Escape
    wait_gone "$ask" 30 || echo "  the reminder is still open"
  elif running && ! crashed; then
    echo "  no backup reminder within 30s"
  fi
  settle 2
  shot main-window
  if ! running || crashed; then
    fail "main window after login: the program ended"
    tell_end
    b_ok=0
  elif fits "$main" && maximized "$main"; then
    pass "main window after login: maximized, $(place "$main") (main-window.png)"
  elif fits "$main"; then
    pass "main window after login: $(place "$main"), on the screen (main-window.png)"
  else
    fail "main window after login does not fit 1366x768: $(place "$main") (main-window.png)"
  fi
fi

if step "F2 opens the sale screen"; then
  before=$(screen_sum)
  x key F2
  i=0
  while [ "$(screen_sum)" = "$before" ] && [ "$i" -lt 30 ] && running; do
    sleep 1
    i=$((i + 1))
  done
  if running && ! crashed && [ "$i" -lt 30 ]; then
    settle
    pass "F2 opens the sale screen"
  else
    fail "F2: the screen did not change within 30s"
    tell_end
    b_ok=0
  fi
fi

if step "three scans into the barcode field"; then
  # the barcode field has the keyboard; a scanner types the digits quickly and ends with Enter
  for code in "$code_a" "$code_b" "$code_a"; do
    x type --delay 15 "$code"
    x key Return
    settle
  done
  shot cart
  if running && ! crashed; then
    pass "three scans into the barcode field (cart.png)"
  else
    fail "three scans: the program ended"
    tell_end
    b_ok=0
  fi
fi

if step "F12 saves the sale"; then
  # Nothing typed in the amount received: the customer pays the total in cash, no question.
  x key F12
  i=0
  inv=""
  while [ -z "$inv" ] && [ "$i" -lt 60 ] && running; do
    sleep 1
    i=$((i + 1))
    inv=$(sql "select id from inv where id > $last_inv and kind = 'sale' order by id limit 1")
  done
  if [ -n "$inv" ]; then
    settle 2
    shot saved
    row=$(sql "select date || '|' || total || '|' || paid || '|' || method from inv where id = $inv")
    inv_date=$(echo "$row" | cut -d'|' -f1)
    total=$(echo "$row" | cut -d'|' -f2)
    paid=$(echo "$row" | cut -d'|' -f3)
    method=$(echo "$row" | cut -d'|' -f4)
    if [ "$inv_date" = "$today" ] && [ "$paid" = "$total" ]; then
      pass "F12 saves sale invoice #$inv dated $inv_date, total $total paid $paid ($method) (saved.png)"
    else
      fail "F12 saved sale invoice #$inv as $row; wanted $today, paid = total (saved.png)"
    fi
  else
    shot saved
    fail "F12: no new sale invoice in store.db within 60s (saved.png)"
    tell_end
    b_ok=0
  fi
fi

if step "the receipt page"; then
  # what the browser is handed: a page in %TEMP%\rafoun_print naming the products sold
  # (the prefix is new: this sale's page is the only one)
  page=$(grep -lF "$name_a" "$temp"/rafoun_print/*.html 2>/dev/null | head -n 1)
  if [ -n "$page" ] && grep -qF "$name_b" "$page"; then
    pass "the receipt page of #$inv written: ${page#"$WINEPREFIX"/}"
  else
    fail "no receipt page naming both products in ${temp#"$WINEPREFIX"/}/rafoun_print"
  fi
fi

if step "Alt+F4 ends the program"; then
  # the end backs the shop up first; the cart is empty, so nothing is asked
  ends_on_alt_f4 180 "Alt+F4 ends the program (exit 0) after its closing backup" \
    "the program did not end cleanly after Alt+F4"
fi
stop_program

# the database's figures are reals (68.0): compared as numbers
eq() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && b != "" && a + 0 == b + 0) }'; }
minus() { awk -v a="$1" -v n="$2" 'BEGIN { print a - n }'; }
if [ -n "${inv:-}" ]; then
  lines=$(sql "select count(*) from items where inv = $inv")
  sold_a=$(sql "select sum(i.qty) from items i join products p on p.id = i.prod
                where i.inv = $inv and p.code = '$code_a'")
  sold_b=$(sql "select sum(i.qty) from items i join products p on p.id = i.prod
                where i.inv = $inv and p.code = '$code_b'")
  left_a=$(product "$code_a" qty)
  left_b=$(product "$code_b" qty)
  if [ "$lines" = 2 ] && eq "$sold_a" 2 && eq "$sold_b" 1 &&
    eq "$left_a" "$(minus "$qty_a" 2)" && eq "$left_b" "$(minus "$qty_b" 1)"; then
    pass "invoice #$inv has 2 rows in items ($code_a x2, $code_b x1); stock $qty_a -> $left_a, $qty_b -> $left_b"
  else
    fail "invoice #$inv: $lines rows in items, $code_a x${sold_a:-0}, $code_b x${sold_b:-0}; stock $qty_a -> $left_a, $qty_b -> $left_b (wanted 2 rows, x2 and x1)"
  fi
else
  fail "the invoice's lines in store.db (no invoice)"
fi

echo "screenshots and logs: $out"
echo "took $(($(date +%s) - started))s"
echo "wine-try: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
