# The environment in which the Windows tests run programs under wine. Source
# it with WINE_HOME set to a folder of its own (the prefix and HOME go there,
# never into ~/.wine):
#
#   WINE_HOME=build/Windows/wine . tests/windows/wine_env.sh
#   wine_prefix_init      # once, before any test
#   wine64 prog.exe
#   wine_stop             # in a trap
#
# wine64 only: a 32-bit program under wine64 exits 0 and prints nothing.
# LANG=C.UTF-8, since with LANG=C names beyond ASCII fail. wineboot runs
# with its standard streams closed: wine's own services would otherwise
# inherit the first test's output and keep it open, and ctest would wait
# for ever.
: "${WINE_HOME:?WINE_HOME must name a folder for the wine prefix}"
mkdir -p "$WINE_HOME"
WINE_HOME=$(cd "$WINE_HOME" && pwd)
export WINEPREFIX="$WINE_HOME/prefix"
export HOME="$WINE_HOME"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export LANG=C.UTF-8
# The tests' Windows helpers (touch.exe ...) are on wine's PATH.
[[ -z ${WINDOWS_HELPERS:-} ]] || export WINEPATH="$WINDOWS_HELPERS"
WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

wine64() {
    "$WINE64" "$@"
}

# A fresh prefix with wine's fonts, windows that close at once without a
# window manager (Managed=N), and TEMP taken from E2E_TEMP: wine replaces
# the TEMP of the environment that starts it by its registry's value.
wine_prefix_init() {
    rm -rf "$WINEPREFIX"
    "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
    "$WINESERVER" -w
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    "$WINE64" reg add 'HKCU\Environment' /v TEMP /t REG_EXPAND_SZ /d '%E2E_TEMP%' /f </dev/null >/dev/null 2>&1
    "$WINESERVER" -w
}

# screen_start FOLDER: an Xvfb screen of 1024 by 768 pixels for the test,
# DISPLAY set to it; screen_stop ends it.
screen_start() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>/dev/null &
    screen_process=$!
    for _ in $(seq 50); do
        [[ -s $1/display ]] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$1/display")"
}

screen_stop() {
    kill "$screen_process" 2>/dev/null || true
}

wine_stop() {
    "$WINESERVER" -k 2>/dev/null || true
}
