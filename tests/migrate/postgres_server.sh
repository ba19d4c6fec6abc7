#!/usr/bin/env bash
# postgres_server.sh start|stop STATE: a PostgreSQL 15 server of the tests'
# own, made with initdb in a temporary directory, listening on a Unix socket
# there only (no TCP), run as nobody when started by root. `start` writes the
# conninfo the tests use to STATE/conninfo; `stop` stops the server and
# removes its directory. When VARDECK_TEST_POSTGRES names a server (a libpq
# conninfo or URI of a role that may create databases and roles), nothing is
# started and the tests use that one.
set -euo pipefail
action=$1
state=$2
bin=${VARDECK_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

case $action in
start)
  mkdir -p "$state"
  rm -f "$state/conninfo" "$state/directory"
  if [ -n "${VARDECK_TEST_POSTGRES:-}" ]; then
    printf '%s\n' "$VARDECK_TEST_POSTGRES" >"$state/conninfo"
    exit 0
  fi
  if [ ! -x "$bin/initdb" ]; then
    echo "no PostgreSQL 15 server programs in $bin (install postgresql-15)" >&2
    exit 1
  fi
  # Short, so the socket's path fits sockaddr_un.
  dir=$(mktemp -d /tmp/vardeck-pg.XXXXXX)
  printf '%s\n' "$dir" >"$state/directory"
  [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U vardeck -A trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # The superuser by the socket's trust; every other role by its password, so
  # that a wrong one is refused as on a real server.
  cat >"$dir/data/pg_hba.conf" <<HBA
local all vardeck trust
local all all scram-sha-256
HBA
  as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/server.log" \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off -c max_connections=60" start >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  printf 'host=%s user=vardeck dbname=postgres\n' "$dir" >"$state/conninfo"
  ;;
stop)
  [ -f "$state/directory" ] || exit 0
  dir=$(cat "$state/directory")
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  rm -f "$state/directory" "$state/conninfo"
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac
