#!/bin/sh
# A module must export mexFunction and nothing else.
set -eu
module=$1
exports=$(nm -D --defined-only "$module" | awk '{print $NF}' | sort)
if [ "$exports" = "mexFunction" ]; then
    echo "ok: $module exports only mexFunction"
    exit 0
fi
echo "FAIL: $module exports:" >&2
echo "$exports" >&2
exit 1
