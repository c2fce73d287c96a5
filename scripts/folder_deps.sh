#!/usr/bin/env bash
# Prints which folders of src/core each folder includes headers of, one
# "folder -> folders" line each, and fails when the folders form a cycle:
# every folder must depend only on folders below it. A public header under
# include/kirv/ counts as a header of the folder named for it below; a folder
# that implements part of a header does not depend on the header's other
# implementers through it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A OWNERS=(
  [arrow_c]=kirvl [binary]=binary [diff]=tools [engine]=engine [entry_map]=model [format]=tools [hex]=util
  [io]=io [json]="json writers" [kirv]=facade [kirvl]=kirvl [kirvl_columns]=kirvl [loss]=model [parser]=parser
  [pattern_cache]=parser [plugin]=plugin [result]=model [text]=writers [tool]=tools [value]=model
)
for header in include/kirv/*.hpp; do
  name=$(basename "$header" .hpp)
  [[ -n ${OWNERS[$name]:-} ]] || { echo "folder_deps: no folder owns include/kirv/$name.hpp; add it to OWNERS" >&2; exit 1; }
done

# "folder included-header" for every project include of src/core/<folder>/
# and, under its owners, of each public header.
includes() {
  local dir header
  for dir in src/core/*/; do
    { grep -rhoE '^#include "[^"]+/[^"]+"' "$dir" || true; } | sed "s|^|$(basename "$dir") |"
  done
  for header in include/kirv/*.hpp; do
    for owner in ${OWNERS[$(basename "$header" .hpp)]}; do
      { grep -hoE '^#include "[^"]+/[^"]+"' "$header" || true; } | sed "s|^|$owner |"
    done
  done
}

edges=$(
  includes | sed -E 's/^([^ ]+) #include "([^/]+)\/([^"]+)\.hpp"$/\1 \2 \3/' |
    while read -r folder top name; do
      targets=$top
      if [[ $top == kirv ]]; then
        targets=${OWNERS[$name]}
        if [[ " $targets " == *" $folder "* ]]; then continue; fi
      fi
      for target in $targets; do
        if [[ $target != "$folder" ]]; then echo "$folder $target"; fi
      done
    done | sort -u
)

for dir in src/core/*/; do
  folder=$(basename "$dir")
  echo "$folder ->" $(awk -v folder="$folder" '$1 == folder { print $2 }' <<<"$edges")
done
# tsort names a loop on stderr and exits non-zero when the graph has one.
if ! tsort <<<"$edges" >/dev/null; then
  echo "folder_deps: the folders above form a cycle" >&2
  exit 1
fi
