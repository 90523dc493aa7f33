#!/usr/bin/env bash
# How many simulated terminals one exchange instance serves: brontal-sim raises the
# number of terminals step by step against one exchange and measures calls per second,
# the exchange's CPU and p50/p99 of the period-state poll and of a bid; it stops at the
# first step whose bid p99 exceeds 100 ms or that has errors.
#
#   bench_market.sh BUILD_DIR [sqlite|sqlite-tmpfs|postgres ...]   (default: sqlite sqlite-tmpfs)
#
# BRONTAL_BENCH_STEPS          terminals per step (default 250,500,1000,2000,3000)
# BRONTAL_BENCH_STEP_SECONDS   seconds measured per step (default 20)
# BRONTAL_BENCH_THREADS        the exchange's worker threads (default: its own default)
# BRONTAL_BENCH_REFRESH        refresh interval of the trading periods, seconds (SQLite only;
#                              default: the demo's)
set -euo pipefail
build=${1:?build folder}
shift
stores=("$@")
[ ${#stores[@]} -gt 0 ] || stores=(sqlite sqlite-tmpfs)
steps=${BRONTAL_BENCH_STEPS:-250,500,1000,2000,3000}
seconds=${BRONTAL_BENCH_STEP_SECONDS:-20}
most=${steps##*,}
exchange="$build/src/exchange/brontal-exchange"
sim="$build/src/sim/brontal-sim"
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d /tmp/brontal-bench-market.XXXXXX)
shm=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ -f "$work/pg/dir" ] && "$root/tests/support/pg-server.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work" ${shm:+"$shm"}
}
trap cleanup EXIT

for store in "${stores[@]}"; do
  case "$store" in
    sqlite) db="sqlite:$work/exchange.sqlite" ;;
    sqlite-tmpfs)
      # Without the disk: what the exchange itself manages when a commit's flush costs
      # nothing (this machine's shared virtual disk flushes slowly).
      shm=$(mktemp -d /dev/shm/brontal-bench.XXXXXX)
      db="sqlite:$shm/exchange.sqlite" ;;
    postgres)
      "$root/tests/support/pg-server.sh" start "$work/pg" >/dev/null
      url=$(cat "$work/pg/url")
      dir=${url##*host=}
      psql -q -h "$dir" -U brontal -d postgres -c "CREATE DATABASE bench" >/dev/null
      db="postgresql://brontal@/bench?host=$dir" ;;
    *) echo "bench_market: unknown store $store" >&2; exit 2 ;;
  esac
  echo "== brontal-sim against one exchange on $store (steps $steps, $seconds s each)"
  threads=()
  [ -n "${BRONTAL_BENCH_THREADS:-}" ] && threads=(--threads "$BRONTAL_BENCH_THREADS")
  "$exchange" --listen 127.0.0.1:0 --db "$db" --demo --demo-keys "$work/keys-$store" --log-level warn \
    --max-connections 20000 --max-connections-per-address 20000 --login-rate 10000 "${threads[@]}" \
    >"$work/exchange.log" 2>&1 &
  pid=$!
  url=""
  for _ in $(seq 1 600); do
    url=$(grep -o 'listening on http://[^ ]*' "$work/exchange.log" | head -1 | cut -d' ' -f3 || true)
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/exchange.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$url" ] || { echo "bench_market: the exchange did not start" >&2; exit 1; }
  "$exchange" --db "$db" user demo "$most" --password sim --light-verifier >/dev/null
  if [ -n "${BRONTAL_BENCH_REFRESH:-}" ] && [ "${db#sqlite:}" != "$db" ]; then
    python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1]); c.execute("UPDATE session_period_types SET refresh_sec = ? WHERE type_period IN (2, 4)", (int(sys.argv[2]),)); c.commit()' \
      "${db#sqlite:}" "$BRONTAL_BENCH_REFRESH"
  fi
  # Buyers bid all along the steps: high limits and budgets keep the auction going.
  "$sim" --url "$url" --bench "$steps" --step-seconds "$seconds" --server-pid "$pid" --limit-price 1.05-50 \
    --budget 1e12 --logins-per-second 200 || true
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  pid=""
  if [ "$store" = sqlite-tmpfs ]; then rm -rf "$shm"; shm=""; fi
  if [ "$store" = postgres ]; then "$root/tests/support/pg-server.sh" stop "$work/pg" >/dev/null; rm -f "$work/pg/dir"; fi
  rm -f "$work"/exchange.sqlite*
done
echo "(one machine of 2 cores for the exchange and the simulator; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
