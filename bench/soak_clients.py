#!/usr/bin/env python3
"""Soak clients for tallymere-server (loopback only, bounded in time).

    soak_clients.py BASE_URL [--clients 64] [--duration 60] [--slow 4]
                    [--pid PID] [--second-base URL]

Each client signs in (its own user; every fourth client shares the first
client's user, as a second device), then loops until the duration is over:
pull a page of persons, push a changed person, read the person list, the
task list and the quadrants. `--slow` extra connections send their
request one byte a second (they are cut off by the read time-out).
`--second-base` sends every other request of the shared-user clients to a
second service process on the same database. Prints per route: requests,
errors (status >= 400 other than 429/503, and transport failures), the
429/503 answers of the limits ("busy"), p50/p99 in
milliseconds; and the server's resident memory every 10 seconds (--pid).
"""
import argparse, http.client, json, socket, sys, threading, time, urllib.parse, uuid

def main():
    p = argparse.ArgumentParser()
    p.add_argument("base")
    p.add_argument("--clients", type=int, default=64)
    p.add_argument("--duration", type=float, default=60)
    p.add_argument("--slow", type=int, default=4)
    p.add_argument("--pid", type=int, default=0)
    p.add_argument("--second-base", default="")
    a = p.parse_args()
    if a.duration > 600 or a.clients > 64:
        sys.exit("at most 600 s and 64 clients")
    bases = [a.base] + ([a.second_base] if a.second_base else [])
    for b in bases:
        host = urllib.parse.urlsplit(b).hostname
        if host not in ("127.0.0.1", "::1", "localhost"):
            sys.exit("loopback addresses only")

    stats = {}
    lock = threading.Lock()
    stop_at = time.monotonic() + a.duration

    def record(route, ms, status, ok):
        with lock:
            s = stats.setdefault(route, {"n": 0, "err": 0, "busy": 0, "ms": [], "errors_at": [], "busy_at": []})
            s["n"] += 1
            s["ms"].append(ms)
            if status in (429, 503):
                s["busy"] += 1
                s["busy_at"].append(round(a.duration - (stop_at - time.monotonic()), 1))
            if not ok:
                s["err"] += 1
                s["errors_at"].append(round(a.duration - (stop_at - time.monotonic()), 1))

    class Client:
        def __init__(self, base):
            u = urllib.parse.urlsplit(base)
            self.host, self.port = u.hostname, u.port
            self.conn = None
        def call(self, route, method, path, body=None, token=None):
            headers = {"Content-Type": "application/json"}
            if token:
                headers["Authorization"] = "Bearer " + token
            data = json.dumps(body).encode() if body is not None else None
            t0 = time.monotonic()
            status, answer = 0, None
            for attempt in range(2):
                try:
                    if self.conn is None:
                        self.conn = http.client.HTTPConnection(self.host, self.port, timeout=30)
                    self.conn.request(method, path, body=data, headers=headers)
                    r = self.conn.getresponse()
                    raw = r.read()
                    status = r.status
                    answer = json.loads(raw) if raw else None
                    break
                except (OSError, http.client.HTTPException, ValueError):
                    self.conn = None   # a closed keep-alive connection: once more on a fresh one
                    status = 0
            ms = (time.monotonic() - t0) * 1000
            record(route, ms, status, status != 0 and (status < 400 or status in (429, 503)))
            return status, answer

    shared = {}
    shared_ready = threading.Event()

    def run(index):
        base = a.base
        other = Client(bases[-1])
        c = Client(base)
        device = {"X-Device-Id": f"soak-{index}"}
        if index % 4 == 0 and index > 0:
            shared_ready.wait(30)
            name, password = shared.get("name"), shared.get("password")
        else:
            name, password = f"soak_{uuid.uuid4().hex[:10]}", "soak-password-1"
        # A burst of sign-ups meets the bounded password hashing (503) and
        # the sign-in budget (429): try again a little later, as the
        # program's user would.
        status, answer = 0, None
        while status != 200 and time.monotonic() < stop_at:
            status, answer = c.call("POST /auth/register", "POST", "/auth/register",
                                    {"username": name, "password": password})
            if status == 400:
                status, answer = c.call("POST /auth/login", "POST", "/auth/login",
                                        {"username": name, "password": password})
            if status != 200:
                time.sleep(0.5)
        if status != 200:
            return
        token = answer["token"]
        if index == 0:
            shared.update(name=name, password=password)
            shared_ready.set()
        person = str(uuid.uuid4())
        n = 0
        while time.monotonic() < stop_at:
            n += 1
            target = other if index % 4 == 0 and n % 2 else c
            target.call("POST /sync/push", "POST", "/sync/push",
                        {"records": [{"table_name": "persons", "id": person, "operation": "update",
                                      "name": f"联系人{index}-{n}", "notes": "x" * (n % 200)}]}, token)
            target.call("POST /sync/pull", "POST", "/sync/pull", {"table_name": "persons", "limit": 500}, token)
            target.call("GET /persons/", "GET", "/persons/?page=1&page_size=50", None, token)
            target.call("GET /tasks/", "GET", "/tasks/", None, token)
            target.call("GET /tasks/quadrants", "GET", "/tasks/quadrants", None, token)
        # The shared user's devices agree on the last name written.
        if index == 0:
            status, page = c.call("POST /sync/pull", "POST", "/sync/pull", {"table_name": "persons", "limit": 1000}, token)

    def slow(index):
        u = urllib.parse.urlsplit(a.base)
        request = b"POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n" + b"{" * 40
        while time.monotonic() < stop_at:
            try:
                s = socket.create_connection((u.hostname, u.port), timeout=5)
                for byte in request:
                    if time.monotonic() >= stop_at:
                        break
                    s.send(bytes([byte]))
                    time.sleep(1)
                s.close()
            except OSError:
                time.sleep(1)

    memory = []
    def watch():
        while time.monotonic() < stop_at and a.pid:
            try:
                with open(f"/proc/{a.pid}/status") as f:
                    for line in f:
                        if line.startswith("VmRSS"):
                            memory.append((round(a.duration - (stop_at - time.monotonic())), line.split()[1]))
            except OSError:
                pass
            time.sleep(10)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(a.clients)]
    threads += [threading.Thread(target=slow, args=(i,)) for i in range(a.slow)]
    threads.append(threading.Thread(target=watch))
    for t in threads:
        t.daemon = True
        t.start()
    for t in threads:
        t.join(a.duration + 60)

    total = sum(s["n"] for s in stats.values())
    errors = sum(s["err"] for s in stats.values())
    print(f"requests {total}, errors {errors}, {a.clients} clients, {a.slow} slow connections, {a.duration:.0f} s")
    for route, s in sorted(stats.items()):
        ms = sorted(s["ms"])
        p50 = ms[len(ms) // 2]
        p99 = ms[min(len(ms) - 1, int(len(ms) * 0.99))]
        when = f"  errors from s {min(s['errors_at'])} to {max(s['errors_at'])}" if s["errors_at"] else ""
        # A busy answer comes back in milliseconds, so a few seconds of them
        # (a database restart) add up to many requests: show when they were.
        if s["busy_at"]:
            when += f"  busy from s {min(s['busy_at'])} to {max(s['busy_at'])}"
        print(f"  {route:24s} {s['n']:7d} req  {s['err']:4d} err  {s['busy']:4d} busy (429/503)"
              f"  p50 {p50:7.1f} ms  p99 {p99:7.1f} ms{when}")
    if memory:
        print("  resident memory (s: KiB): " + ", ".join(f"{t}: {kb}" for t, kb in memory))

main()
