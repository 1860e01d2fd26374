#!/bin/sh
# Fails when a PE file imports a DLL that Windows does not always load from
# its system folder: any other DLL could be planted beside the program.
# Usage: imports_check.sh OBJDUMP FILE
set -eu
objdump=$1
file=$2
allowed=$(grep -v '^#' "$(dirname "$0")/known-dlls.txt" | tr '\n' ' ')

dump=$("$objdump" -p "$file")
dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r' | tr 'A-Z' 'a-z' | sort -u)
if [ -z "$dlls" ]; then
  echo "imports_check: no import table found in $file" >&2
  exit 1
fi

status=0
for dll in $dlls; do
  case " $allowed " in
    *" $dll "*) echo "allowed: $dll" ;;
    *) echo "NOT ALLOWED: $dll" >&2; status=1 ;;
  esac
done
exit $status
