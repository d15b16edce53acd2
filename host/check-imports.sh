#!/usr/bin/env bash
# Fails when a Windows module or program imports anything but system DLLs: a missing compiler
# runtime DLL on the user's machine makes the host refuse the plugin.
# usage: host/check-imports.sh FILE.dll|FILE.exe ...
set -u
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
if [ $# -eq 0 ]; then
  echo "usage: $0 FILE.dll ..." >&2
  exit 2
fi
status=0
for file in "$@"; do
  if [ ! -f "$file" ]; then
    echo "check-imports: no such file: $file" >&2
    status=1
    continue
  fi
  if ! dump=$("$objdump" -p "$file" 2>&1); then
    echo "check-imports: $objdump cannot read $file" >&2
    status=1
    continue
  fi
  imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r')
  bad=()
  while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    case "$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')" in
      kernel32.dll|user32.dll|gdi32.dll|opengl32.dll|shell32.dll|ole32.dll|oleaut32.dll|advapi32.dll|\
      msvcrt.dll|ucrtbase.dll|api-ms-win-*.dll|ws2_32.dll|comdlg32.dll|shlwapi.dll|uuid.dll|\
      version.dll|winmm.dll|bcrypt.dll|ntdll.dll|imm32.dll|dwmapi.dll|uxtheme.dll|setupapi.dll)
        ;;
      *)
        bad+=("$dll")
        ;;
    esac
  done <<< "$imports"
  if [ ${#bad[@]} -gt 0 ]; then
    echo "check-imports: $file imports non-system DLLs: ${bad[*]}" >&2
    status=1
  else
    echo "check-imports: $file ok ($(printf '%s' "$imports" | tr '\n' ' '))"
  fi
done
exit $status
