#!/usr/bin/env bash
# Builds the Windows zip with cpack into a temporary folder, checks its layout and that its
# programs need no DLL it does not ship, then runs it under Wine: the program at the top, with no
# lcomp.dll beside it, shows the library error box and ends with exit code 0; the simulator's copy
# starts, and Start Trd and Stop Trd write the log (tests/wine/program_under_wine.sh).
# Usage: zip_under_wine.sh BUILD_DIR WITH_REPORT(0|1) CPACK (the cpack of the CMake that
# configured BUILD_DIR)
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
source "$here/../wine/wine_x.sh"
build=$(readlink -f "$1")
with_report=$2
cpack=$3
work=$(mktemp -d)
cleanup() {
  end_private_prefix
  stop_started
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G ZIP -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
zip=$(echo "$work"/out/e2010watch-*-win64.zip)
[ -f "$zip" ] || { ls "$work/out" >&2; fail "the zip was not made"; }

# The files, as unpacked (folders aside).
mkdir "$work/x"
(cd "$work/x" && "$(dirname "$cpack")/cmake" -E tar xf "$zip")  # the same CMake
expected=(README.txt e2010watch.exe simulator/e2010watch.exe simulator/lcomp.dll)
[ "$with_report" = 1 ] && expected+=(e2010report.exe)
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$work/x" && find . -type f | cut -c3- | sort) >&2 ||
  fail "files of $(basename "$zip")"
# Windows' own editor of old shows a file without CR as one line.
[ "$(grep -c $'\r$' "$work/x/README.txt")" -eq "$(wc -l <"$work/x/README.txt")" ] ||
  fail "README.txt has a line without CR LF"

# Every DLL the programs import comes with Windows.
system_dlls=" kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll shell32.dll comctl32.dll \
comdlg32.dll ole32.dll oleaut32.dll ws2_32.dll bcrypt.dll ntdll.dll ucrtbase.dll "
for f in "${expected[@]}"; do
  case "$f" in *.exe | *.dll) ;; *) continue ;; esac
  for dll in $(x86_64-w64-mingw32-objdump -p "$work/x/$f" | sed -n 's/^[[:space:]]*DLL Name: //p' |
               tr 'A-Z' 'a-z'); do
    case "$dll" in api-ms-win-*) continue ;; esac
    [[ "$system_dlls" == *" $dll "* ]] || fail "$f needs $dll, which is neither shipped nor Windows'"
  done
done

private_prefix "$work/wine" || fail "no Wine prefix"
start_display
[ -n "$xvfb_pid" ] || fail "no X display could be started"
[ ! -e "$WINEPREFIX/drive_c/windows/system32/lcomp.dll" ] ||
  fail "the Wine prefix has a lcomp.dll of its own: the top program would load it"

# The program at the top: the error box, no window, exit code 0 once the box is answered.
mkdir "$work/run"
cd "$work/run"
wine "$work/x/e2010watch.exe" >"$work/wine.out" 2>&1 &
wine_pid=$!
started "$wine_pid"
wait_window "$wine_pid" '^Ошибка запуска$' 120 || { wine_report "$work/wine.out"; fail "no library error box"; }
box=$win
xdotool search --onlyvisible --name '^Form1$' >/dev/null && fail "the window appeared without the library"
keys_until_end "$box" Return "$wine_pid" 60 || fail "the program did not end after the error box"
reap "$wine_pid" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after the error box"
end_private_prefix
stop_process "$xvfb_pid"

# The simulator's copy, on a display and in a Wine prefix of its own.
bash "$here/../wine/program_under_wine.sh" "$work/x/simulator/e2010watch.exe" ||
  fail "the simulator's program under Wine"
echo "PASS: $(basename "$zip")"
