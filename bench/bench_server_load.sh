#!/usr/bin/env bash
# Load run of tallymere-server on loopback with wrk.
#
#   bench/bench_server_load.sh [BUILD_DIR]      (default: build)
#
# For each store (SQLite, then PostgreSQL in a throwaway cluster when it is
# installed) it starts the server in a temporary folder, registers one user,
# imports 10,000 persons, and measures for 16 and 64 connections:
#   GET  /persons/?page=1&page_size=50
#   POST /sync/pull  {"table_name":"persons","limit":500}   (500 rows per answer)
# It prints requests/s and the 50th/99th latency percentiles.
# Environment: DURATION (seconds per run, default 10), THREADS (server worker
# threads, default: the server's own choice), WRK_THREADS (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
server="$build/bin/tallymere-server"
duration=${DURATION:-10}
wrk_threads=${WRK_THREADS:-2}
[ -x "$server" ] || { echo "no server at $server (build the tallymere-server target)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

scratch=$(mktemp -d /tmp/tallymere-bench.XXXXXX)
server_pid=""
pg_bin=""
pg_dir=""
as_pg=()
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if [ -n "$pg_dir" ]; then
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

start_server() {   # $1 = data folder, $2 = database URL or empty
  # One loopback address drives every connection: lift the per-client caps.
  local args=(--listen 127.0.0.1 --port 0 --data "$1" --quiet --rate-scale 100000
              --max-connections-per-peer 1000)
  [ -n "${THREADS:-}" ] && args+=(--threads "$THREADS")
  TALLYMERE_DATABASE_URL="$2" "$server" "${args[@]}" >"$1/stdout" 2>"$1/stderr" &
  server_pid=$!
  for _ in $(seq 100); do
    if grep -q '^listening on' "$1/stdout" 2>/dev/null; then break; fi
    sleep 0.1
  done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1/stdout")
  [ -n "$port" ] || { cat "$1/stderr" >&2; exit 1; }
  base="http://127.0.0.1:$port"
}

stop_server() {   # $1 = data folder
  local status=0
  kill "$server_pid"; wait "$server_pid" || status=$?
  server_pid=""
  if [ "$status" -ne 0 ]; then
    echo "  server exited with status $status; its log ends with:" >&2
    tail -5 "$1/stderr" >&2
  fi
}

seed() {   # registers a user and imports 10,000 persons; sets $token
  token=$(curl -sf -X POST "$base/auth/register" -H 'Content-Type: application/json' \
      -d '{"username":"bench_user","password":"bench-password"}' \
    | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
  python3 - "$scratch/persons.json" <<'PY'
import json, sys
people = [{"name": f"联系人{i:05d}", "phone": f"138{i:08d}", "company": f"公司{i % 97}",
           "title": "经理", "email": f"p{i}@example.com", "tags": ["朋友", "同事"],
           "my_relation_type": ["朋友", "同事", "客户", "我的联系人"][i % 4], "value_score": i % 100}
          for i in range(10000)]
json.dump(people, open(sys.argv[1], "w"), ensure_ascii=False)
PY
  curl -sf -X POST "$base/persons/import" -H 'Content-Type: application/json' \
    -H "Authorization: Bearer $token" --data-binary @"$scratch/persons.json" \
    | python3 -c 'import json,sys; d=json.load(sys.stdin); print("  imported", d["imported"], "persons")'
}

cat >"$scratch/get.lua" <<'LUA'
wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
LUA
cat >"$scratch/pull.lua" <<'LUA'
wrk.method = "POST"
wrk.body = '{"table_name":"persons","limit":500}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
LUA

measure() {   # $1 = label, $2 = lua script, $3 = path
  for connections in 16 64; do
    local out
    out=$(BENCH_TOKEN="$token" wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" --latency \
            -s "$2" "$base$3")
    local rps p50 p99 errors
    rps=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr '\n' ' ' || true)
    printf '  %-34s %3d conn  %9s req/s  p50 %8s  p99 %8s  %s\n' "$1" "$connections" "$rps" "$p50" "$p99" "$errors"
  done
}

run_store() {   # $1 = label, $2 = database URL or empty
  local data="$scratch/data-$1"
  mkdir -p "$data"
  start_server "$data" "$2"
  echo "$1:"
  seed
  # Warm the caches once.
  curl -sf "$base/persons/?page=1&page_size=50" -H "Authorization: Bearer $token" >/dev/null
  measure "GET /persons/?page=1&page_size=50" "$scratch/get.lua" "/persons/?page=1&page_size=50"
  measure "POST /sync/pull (500 rows)" "$scratch/pull.lua" "/sync/pull"
  stop_server "$data"
}

echo "tallymere-server load run: ${duration}s per run, $(nproc) processors, wrk -t$wrk_threads"
run_store SQLite ""

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ]; then
  pg_dir="$scratch/pg"
  mkdir -p "$pg_dir"
  if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); chown postgres "$pg_dir"; chmod 755 "$scratch"; fi
  "${as_pg[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w \
    -o "-k $pg_dir -p 5432 -c listen_addresses='' -c max_connections=200" start >/dev/null
  "${as_pg[@]}" "$pg_bin/createdb" -h "$pg_dir" -p 5432 -U postgres bench
  run_store PostgreSQL "postgresql://postgres@/bench?host=$pg_dir&port=5432"
else
  echo "PostgreSQL: not installed, skipped"
fi
