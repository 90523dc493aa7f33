#!/usr/bin/env bash
# A private PostgreSQL server for one test run: start STATE_DIR | stop STATE_DIR
# kill STATE_DIR stops it at once as a crash would (data kept); resume STATE_DIR starts it
# again on the same data.
# Writes STATE_DIR/url (a postgresql:// URL of its maintenance database, reached through
# a Unix socket in a fresh folder under /tmp). initdb refuses root, so as root the server
# runs as the postgres system user.
set -euo pipefail
action=${1:?start|stop}
state=${2:?state folder}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] || { echo "pg-server: PostgreSQL server binaries not found (Debian: postgresql)" >&2; exit 1; }

as_owner=()
if [ "$(id -u)" = 0 ]; then as_owner=(runuser -u postgres --); fi

# Durability against a machine's crash is not what the tests check: without fsync the
# many small test databases are fast. PG_DURABLE=1 still writes a commit's log before
# acknowledging it, so a kill of the server (not of the machine) loses nothing acknowledged.
serve() {
  local dir=$1 sync="-c fsync=off -c full_page_writes=off -c synchronous_commit=off"
  [ "${PG_DURABLE:-0}" = 1 ] && sync="-c fsync=off -c full_page_writes=off"
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses='' $sync -c max_connections=300 -c shared_buffers=64MB" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case "$action" in
start)
  mkdir -p "$state"
  if [ -f "$state/dir" ] && [ -d "$(cat "$state/dir")" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$(cat "$state/dir")/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$(cat "$state/dir")"
  fi
  dir=$(mktemp -d /tmp/brontal-pg.XXXXXX)
  chmod 755 "$dir"
  [ ${#as_owner[@]} -eq 0 ] || chown postgres: "$dir"
  echo "$dir" > "$state/dir"
  "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U brontal -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
    serve "$dir"
  echo "postgresql://brontal@/postgres?host=$dir" > "$state/url"
  echo "pg-server: running, $(cat "$state/url")"
  ;;
kill)
  dir=$(cat "$state/dir")
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  ;;
resume)
  serve "$(cat "$state/dir")"
  ;;
stop)
  [ -f "$state/dir" ] || exit 0
  dir=$(cat "$state/dir")
  [ -d "$dir/data" ] && "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state/dir" "$state/url"
  ;;
*) echo "usage: $0 start|stop|kill|resume STATE_DIR" >&2; exit 2 ;;
esac
