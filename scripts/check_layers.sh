#!/usr/bin/env bash
# The layering check: every #include "..." in src/ points at a folder below
# the including file's own in the table here (module at the top, base at the
# bottom), or at the host SDK (vorlane/).  Prints each upward include as
# "file:line: ..." and exits 1; exits 0 when there is none.  A folder that is
# not in the table fails too, so a new folder gets a place before it is used.
#
#   scripts/check_layers.sh            # the repository's src/
#   scripts/check_layers.sh some/src   # another tree (its own test fixture)
set -uo pipefail

SRC=${1:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src"}
LAYERS=(base sdk platform config parser query ui/forms ui/options plugin module)

rank_of() {  # the layer of a path inside src/, -1 for the SDK, empty if none
  local path=$1 i
  [[ $path == vorlane/* ]] && { echo -1; return; }
  for i in "${!LAYERS[@]}"; do
    [[ $path == "${LAYERS[$i]}"/* ]] && { echo "$i"; return; }
  done
}

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$SRC"/}
  own=$(rank_of "$rel")
  if [[ -z $own ]]; then
    echo "$rel: its folder is not in the layer table of ${BASH_SOURCE[0]##*/}"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    to=$(rank_of "$target")
    if [[ -z $to ]]; then
      # Includes beside the file (a backend's own header) stay in its layer.
      [[ -f $(dirname "$file")/$target ]] && continue
      echo "$rel:$line: includes \"$target\", which is in no layer"
      status=1
    elif ((to > own)); then
      echo "$rel:$line: includes \"$target\" (${LAYERS[$to]}) from below it (${LAYERS[$own]})"
      status=1
    fi
  done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"/ { s = $0; sub(/^[^"]*"/, "", s); sub(/".*/, "", s); print FNR ":" s }' "$file")
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
