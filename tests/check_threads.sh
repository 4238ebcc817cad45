#!/bin/sh
# Whether a module creates threads: "none" for the default build, which must
# not reference pthread_create or std::thread (whose start calls it) nor need
# a thread library; "some" for one built with threads (so that the check is
# seen to tell them apart).
#   check_threads.sh none|some MODULE
set -eu
want=$1 module=$2
if nm -D --undefined-only "$module" | grep -qE 'pthread_create|_ZNSt6thread' ||
   readelf -d "$module" | grep NEEDED | grep -q 'pthread'; then
    have=some
else
    have=none
fi
if [ "$have" = "$want" ]; then
    echo "ok: $module: $have thread creation, as wanted"
    exit 0
fi
echo "FAIL: $module: $have thread creation; wanted $want"
nm -D --undefined-only "$module" | grep -iE 'pthread|_ZNSt6thread' || true
exit 1
