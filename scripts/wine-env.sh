# Sourced: wine_env <build folder> <sysroot> sets up Wine for running the cross-built programs:
# a prefix of the build's own (never ~/.wine), no debug chatter, no Mono or Gecko installer
# questions, no crash dialog, and the sysroot's and the compiler's DLLs on the search path. Qt
# finds its plugins beside its own DLLs in the sysroot. (Wine hands no QT_* variable of Linux to
# a Windows program; the test programs choose the offscreen platform themselves.)
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

wine_env() {
  export WINEPREFIX="$1/wine"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  gcc_dir=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix | tail -n 1)
  WINEPATH="$(windows_path "$2/bin");$(windows_path "$2/lib");"
  WINEPATH="$WINEPATH$(windows_path /usr/x86_64-w64-mingw32/lib);$(windows_path "$gcc_dir")"
  export WINEPATH
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    # a crash ends the program instead of waiting in a debugger dialog
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ \
      /d 1 /f >/dev/null 2>&1 || true
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
      /t REG_SZ /d '' /f >/dev/null 2>&1 || true
    wineserver -w
  fi
}
