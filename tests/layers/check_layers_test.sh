#!/usr/bin/env bash
# The layering check itself: on a tiny tree with one upward include it names
# exactly that include and fails; on the repository's src/ it passes.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CHECK="$ROOT/scripts/check_layers.sh"
fail=0

out=$(bash "$CHECK" "$ROOT/tests/layers/fixture/src"); rc=$?
want='base/a.h:4: includes "parser/b.h" (parser) from below it (base)'
if ((rc != 1)) || [[ $out != "$want" ]]; then
  echo "FAIL fixture: rc=$rc, output:"; echo "$out"; echo "wanted: $want"; fail=1
else
  echo "ok fixture: the one upward include named"
fi

out=$(bash "$CHECK"); rc=$?
if ((rc != 0)); then
  echo "FAIL src: upward includes:"; echo "$out"; fail=1
else
  echo "ok src: every include points down"
fi
exit $fail
