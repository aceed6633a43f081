#!/usr/bin/env bash
# The units built for wider instruction sets (*Avx2.cpp, *Avx512.cpp) must not define code the
# linker could share with the rest of the program: an inline scalar function compiled there
# and picked for every caller would crash a processor without those instructions, far from
# the dispatch that was meant to keep it away. Every function such a unit defines must name
# its instruction set (a template on its batch type, or its entry point), and the unit must
# not run code at start-up.
# usage: wide-units-share-no-code.sh OBJECT...   (other objects are ignored)
set -euo pipefail

status=0
checked=0
for object in "$@"; do
  case "$object" in
    *Avx512.cpp.o) isa=avx512 ;;
    *Avx2.cpp.o) isa=avx2 ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  # Global and weak code: T and W.
  while IFS= read -r symbol; do
    if ! grep -qi "$isa" <<<"$symbol"; then
      echo "$object: shares code the linker may pick for everyone: $symbol"
      status=1
    fi
  done < <(nm -C --defined-only "$object" | awk '$2 == "T" || $2 == "W" { $1 = ""; $2 = ""; sub(/^  /, ""); print }')
  if nm "$object" | grep -q "_GLOBAL__sub_I"; then
    echo "$object: runs code at start-up, before any check of the processor"
    status=1
  fi
done

if [ "$checked" -eq 0 ]; then
  echo "no wide units among the objects given"
  exit 1
fi
exit $status
