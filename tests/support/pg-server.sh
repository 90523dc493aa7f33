#!/usr/bin/env bash
# A private PostgreSQL server for one test run: start STATE_DIR | stop STATE_DIR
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
  # Durability is the server's business, not what these tests check: fsync off keeps
  # the many small test databases fast.
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 -c shared_buffers=64MB" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  echo "postgresql://brontal@/postgres?host=$dir" > "$state/url"
  echo "pg-server: running, $(cat "$state/url")"
  ;;
stop)
  [ -f "$state/dir" ] || exit 0
  dir=$(cat "$state/dir")
  [ -d "$dir/data" ] && "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state/dir" "$state/url"
  ;;
*) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
