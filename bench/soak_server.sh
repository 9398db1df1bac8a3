#!/usr/bin/env bash
# Soak run of tallymere-server on loopback, bounded in time.
#
#   bench/soak_server.sh [BUILD_DIR]      (default: build)
#
# For each store (SQLite, then PostgreSQL in a throwaway cluster when it is
# installed) it starts the server in a temporary folder and runs
# bench/soak_clients.py against it: CLIENTS clients (default 64) signing in,
# pushing, pulling and reading for DURATION seconds (default 120, at most
# 600), plus SLOW connections (default 4) that send one byte a second. On
# PostgreSQL a second service process shares the database (the shared-user
# clients alternate between the two) and PostgreSQL is restarted once
# halfway. Everything runs on one processor (taskset -c 0) and stops by
# itself. Prints requests, errors, p50/p99 per route and resident memory.
# SOAK_KEEP=1 keeps the temporary folder (the servers' logs) for a look.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
server="$build/bin/tallymere-server"
duration=${DURATION:-120}
clients=${CLIENTS:-64}
slow=${SLOW:-4}
[ "$duration" -le 600 ] || { echo "DURATION is at most 600 seconds" >&2; exit 1; }
[ -x "$server" ] || { echo "no server at $server (build the tallymere-server target)" >&2; exit 1; }
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

scratch=$(mktemp -d /tmp/tallymere-soak.XXXXXX)
pids=()
pg_bin=""
pg_dir=""
as_pg=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  if [ -n "$pg_dir" ]; then
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ -n "${SOAK_KEEP:-}" ]; then echo "logs kept in $scratch" >&2; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

start_server() {   # $1 = data folder, $2 = database URL or empty; sets $base and $server_pid
  mkdir -p "$1"
  # One loopback address drives every client: lift the per-client caps;
  # the slow connections meet the read time-out.
  TALLYMERE_DATABASE_URL="$2" "${pin[@]}" "$server" --listen 127.0.0.1 --port 0 --data "$1" --quiet \
      --rate-scale 100000 --max-connections-per-peer 1000 --read-timeout 10 \
      >"$1/stdout" 2>"$1/stderr" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do
    if grep -q '^listening on' "$1/stdout" 2>/dev/null; then break; fi
    sleep 0.1
  done
  local port
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1/stdout")
  [ -n "$port" ] || { cat "$1/stderr" >&2; exit 1; }
  base="http://127.0.0.1:$port"
}

soak() {   # $1 = label, $2... = extra client arguments
  local label=$1; shift
  echo "$label:"
  "${pin[@]}" python3 "$root/bench/soak_clients.py" "$base" --clients "$clients" --duration "$duration" \
    --slow "$slow" --pid "$server_pid" "$@"
}

echo "tallymere-server soak: ${duration}s per store, $clients clients, $slow slow connections, one processor"
start_server "$scratch/sqlite" ""
soak SQLite
grep -c ' database ' "$scratch/sqlite/stderr" | sed 's/^/  database warnings in the log: /' || true

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ]; then
  pg_dir="$scratch/pg"
  mkdir -p "$pg_dir"
  if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); chown postgres "$pg_dir"; chmod 755 "$scratch"; fi
  "${as_pg[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
  pg_options="-k $pg_dir -p 5432 -c listen_addresses='' -c max_connections=200"
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w -o "$pg_options" start >/dev/null
  "${as_pg[@]}" "$pg_bin/createdb" -h "$pg_dir" -p 5432 -U postgres soak
  url="postgresql://postgres@/soak?host=$pg_dir&port=5432"
  start_server "$scratch/pg-second" "$url"
  second="$base"
  start_server "$scratch/pg-first" "$url"
  # PostgreSQL restarts once, halfway through.
  ( sleep $((duration / 2))
    echo "  (restarting PostgreSQL at $((duration / 2)) s)"
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -m fast -w -o "$pg_options" restart >/dev/null ) &
  pids+=($!)
  soak "PostgreSQL (two service processes, one restart)" --second-base "$second"
  grep -c 'reconnected' "$scratch/pg-first/stderr" | sed 's/^/  reconnects logged by the first process: /' || true
else
  echo "PostgreSQL: not installed, skipped"
fi
