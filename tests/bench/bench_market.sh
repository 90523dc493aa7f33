#!/usr/bin/env bash
# How many simulated terminals one exchange instance serves: brontal-sim raises the
# number of terminals step by step against one exchange and measures calls per second,
# the exchange's CPU and p50/p99 of the period-state poll and of a bid; it stops at the
# first step whose bid p99 exceeds 100 ms or that has errors. Before that, how soon a bid
# shows on other terminals: the same short market three times on the first database, the
# terminals polling only, then waiting for changes besides (--wait-for-changes), then
# holding change streams (--stream-changes); and, where PostgreSQL is installed, the
# streaming terminals split between two instances on one PostgreSQL database (how soon a
# bid shows on the bidder's own instance and on the other).
# Every simulated terminal keeps its own connections (two while it waits): the tables show
# how many the exchange had.
#
#   bench_market.sh BUILD_DIR [sqlite|sqlite-tmpfs|postgres ...]   (default: sqlite sqlite-tmpfs)
#
# BRONTAL_BENCH_WAIT_TERMINALS terminals of the polling/waiting/streaming comparison (default 200; 0: none)
# BRONTAL_BENCH_WAIT_SECONDS   seconds it measures each way (default 20)
# BRONTAL_BENCH_INSTANCES_TERMINALS  terminals of the two-instance run (default 200; 0: none)
# BRONTAL_BENCH_INSTANCES_SECONDS    seconds it measures (default 30)
# BRONTAL_BENCH_STEPS          terminals per step (default 250,500,1000,2000,3000; none: no steps)
# BRONTAL_BENCH_STEP_MODE      how the stepped terminals learn of changes: polling, waiting or
#                              streaming (default streaming, as the terminal does)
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
wait_terminals=${BRONTAL_BENCH_WAIT_TERMINALS:-200}
wait_seconds=${BRONTAL_BENCH_WAIT_SECONDS:-20}
instances_terminals=${BRONTAL_BENCH_INSTANCES_TERMINALS:-200}
instances_seconds=${BRONTAL_BENCH_INSTANCES_SECONDS:-30}
exchange="$build/src/exchange/brontal-exchange"
sim="$build/src/sim/brontal-sim"
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d /tmp/brontal-bench-market.XXXXXX)
shm=""
pid=""
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  [ -f "$work/pg/dir" ] && "$root/tests/support/pg-server.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work" ${shm:+"$shm"}
}
trap cleanup EXIT

# A fresh database of the store in $db.
open_store() {
  case "$1" in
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
    *) echo "bench_market: unknown store $1" >&2; exit 2 ;;
  esac
}

# One exchange instance on $db (LOG names its log; further arguments go to it): its
# process in $pid (and in $pids), its address in $url.
launch() {
  local log=$1
  shift
  local threads=()
  [ -n "${BRONTAL_BENCH_THREADS:-}" ] && threads=(--threads "$BRONTAL_BENCH_THREADS")
  # Every simulated terminal comes from one address and holds two connections while it
  # waits: no per-address limit may bind.
  "$exchange" --listen 127.0.0.1:0 --db "$db" --log-level warn \
    --max-connections 20000 --max-connections-per-address 20000 --max-waits 20000 \
    --max-waits-per-address 20000 --login-rate 10000 "${threads[@]}" "$@" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  url=""
  for _ in $(seq 1 600); do
    url=$(grep -o 'listening on http://[^ ]*' "$log" | head -1 | cut -d' ' -f3 || true)
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$url" ] || { echo "bench_market: the exchange did not start" >&2; exit 1; }
}

# The exchange on $db with COUNT demo buyers: its process in $pid, its address in $url.
start_exchange() {
  local store=$1 count=$2
  launch "$work/exchange.log" --demo --demo-keys "$work/keys-$store"
  "$exchange" --db "$db" user demo "$count" --password sim --light-verifier >/dev/null
  if [ -n "${BRONTAL_BENCH_REFRESH:-}" ] && [ "${db#sqlite:}" != "$db" ]; then
    python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1]); c.execute("UPDATE session_period_types SET refresh_sec = ? WHERE type_period IN (2, 4)", (int(sys.argv[2]),)); c.commit()' \
      "${db#sqlite:}" "$BRONTAL_BENCH_REFRESH"
  fi
}

close_store() {
  local store=$1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done
  pid=""
  pids=()
  if [ "$store" = sqlite-tmpfs ]; then rm -rf "$shm"; shm=""; fi
  if [ "$store" = postgres ]; then
    "$root/tests/support/pg-server.sh" stop "$work/pg" >/dev/null
    rm -f "$work/pg/dir"
  fi
  rm -f "$work"/exchange.sqlite*
}

# Buyers bid all along: high limits and budgets keep the auction going.
sim_args=(--limit-price 1.05-50 --budget 1e12 --logins-per-second 200)
step_mode=${BRONTAL_BENCH_STEP_MODE:-streaming}
mode_args() {
  case "$1" in
    polling) ;;
    waiting) echo --wait-for-changes ;;
    streaming) echo --stream-changes ;;
    *) echo "bench_market: unknown mode $1" >&2; exit 2 ;;
  esac
}

if [ "$wait_terminals" -gt 0 ]; then
  store=${stores[0]}
  echo "== a bid seen by other terminals: polling only, waiting for changes, change streams ($wait_terminals terminals on $store, $wait_seconds s each)"
  rows=()
  for mode in polling waiting streaming; do
    open_store "$store"
    start_exchange "$store" "$wait_terminals"
    extra=($(mode_args "$mode"))
    "$sim" --url "$url" --bench "$wait_terminals" --step-seconds "$wait_seconds" --server-pid "$pid" \
      "${sim_args[@]}" "${extra[@]}" --summary >"$work/$mode.out" 2>&1 || true
    close_store "$store"
    # The step's row of the simulator's table, and how many waits were not held.
    row=$(grep -E '^\| [0-9]+ \|' "$work/$mode.out" | tail -1 || true)
    busy=$(sed -n 's/^waits_busy=//p' "$work/$mode.out")
    if [ -z "$row" ]; then
      echo "bench_market: no figures from the $mode run:" >&2
      tail -20 "$work/$mode.out" >&2
      continue
    fi
    rows+=("$(awk -F'|' -v mode="$mode" -v busy="${busy:-0}" '{
      for (i = 2; i <= 11; ++i) gsub(/^ +| +$/, "", $i)
      printf "| %s | %s | %s | %s | %s | %s | **%s** | %s | %s | %s |", mode, $2, $3, $4, $5, $7, $9, $10, busy, $11 }' <<<"$row")")
    # Which calls made the load.
    grep -E '^calls\.' "$work/$mode.out" | tr '\n' ' ' | sed "s/^/$mode: /"
    echo
  done
  echo
  echo "| mode | terminals | calls/s | server CPU | simulator CPU | bid p50 / p99 | bid seen by others p50 / p99 | connections | waits not held | errors |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  printf '%s\n' "${rows[@]}"
  echo
fi

# Two instances on one PostgreSQL database, the waiting terminals split between them: a
# bid wakes the other instance's waits through the database (pg_notify).
if [ "$instances_terminals" -gt 0 ]; then
  echo "== two exchange instances on one PostgreSQL database, $instances_terminals terminals holding change streams ($instances_seconds s)"
  if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    echo "(left out: no PostgreSQL server installed; ./run setup installs it)"
  else
    open_store postgres
    start_exchange postgres "$instances_terminals"
    first_url=$url
    launch "$work/exchange2.log"
    "$sim" --url "$first_url" --url "$url" --bench "$instances_terminals" --step-seconds "$instances_seconds" \
      --server-pid "$(IFS=,; echo "${pids[*]}")" "${sim_args[@]}" --stream-changes --summary >"$work/instances.out" 2>&1 || true
    close_store postgres
    if grep -qE '^\| [0-9]+ \|' "$work/instances.out"; then
      grep -E '^\|' "$work/instances.out"
      grep -E '^(waits_busy|wait_failures|bid_visible_(same|other)_instance_count)=' "$work/instances.out" | tr '\n' ' '
      echo
    else
      echo "bench_market: no figures from the two-instance run:" >&2
      tail -20 "$work/instances.out" >&2
    fi
  fi
  echo
fi

[ "$steps" = none ] && stores=()
for store in "${stores[@]}"; do
  open_store "$store"
  echo "== brontal-sim against one exchange on $store (steps $steps, $seconds s each, $step_mode)"
  start_exchange "$store" "$most"
  "$sim" --url "$url" --bench "$steps" --step-seconds "$seconds" --server-pid "$pid" "${sim_args[@]}" \
    $(mode_args "$step_mode") || true
  close_store "$store"
done
echo "(one machine of 2 cores for the exchange and the simulator; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
