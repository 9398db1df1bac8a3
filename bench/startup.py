#!/usr/bin/env python3
"""Start-up benchmark of the built program.

Makes the data set of a heavy user (10,000 persons, 20,000 relations, 50,000
transactions, 5,000 tasks; bench/startup_seed) in an isolated home with an
unlocked keyring on a private session bus, then starts build/bin/Tallymere
under Xvfb, offline (the service address is a closed loopback port), several
times. For each run it reports:

  data   time from the process start to the today tab drawn with its cards
         (the program's "today-data" trace line, TALLYMERE_TRACE_STARTUP=1)
  idle   time from the process start until it went quiet (under 10 ms of CPU
         in 500 ms)
  rss    peak resident memory (VmHWM) at that point
then presses Ctrl+2, Ctrl+3, Ctrl+4 in turn and reports, per tab, the time
from the key to the tab drawn with data, and the peak memory after all tabs.
The first run (database upgrade, keyring migration, font caches) is a warm-up
and is not counted; the figures are medians of the rest.

  bench/startup.py [--runs N] [--build DIR] [--keep]
Needs: Xvfb, xdotool, dbus-run-session, gnome-keyring-daemon (scripts/setup).
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")
TABS = [("people", "ctrl+2", "people-data"), ("money", "ctrl+3", "money-data"),
        ("profile", "ctrl+4", "profile-shown")]


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


class Run:
    def __init__(self, exe, env, log_path, wrap=()):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.start = time.time()
        self.proc = subprocess.Popen(list(wrap) + [exe], env=env, stdout=subprocess.DEVNULL, stderr=self.log)

    def marks(self):
        out = {}
        with open(self.log_path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[0] == "tallymere-trace":
                    out.setdefault(parts[2], int(parts[1]) / 1e6)
        return out

    def wait_mark(self, name, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                raise RuntimeError(f"the program ended early (code {self.proc.returncode}); see {self.log_path}")
            m = self.marks()
            if name in m:
                return m[name]
            time.sleep(0.01)
        raise RuntimeError(f"no '{name}' within {timeout} s; see {self.log_path}")

    def wait_idle(self, window=0.5, budget_ticks=1, timeout=60):
        """The time at which a quiet window of `window` seconds began."""
        samples = []
        end = time.time() + timeout
        while time.time() < end:
            samples.append((time.time(), cpu_ticks(self.proc.pid)))
            # the oldest sample at least `window` before the newest
            t_now, c_now = samples[-1]
            for t, c in samples:
                if t_now - t >= window:
                    if c_now - c <= budget_ticks:
                        return t
                else:
                    break
            samples = [s for s in samples if t_now - s[0] < window + 0.2]
            time.sleep(0.02)
        raise RuntimeError("never went idle")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def window_of(timeout=10):
    # The only program on this private display.
    end = time.time() + timeout
    while time.time() < end:
        r = subprocess.run(["xdotool", "search", "--class", "Tallymere"],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.05)
    raise RuntimeError("the program's window did not appear")


def one_run(exe, env, log_path, visit_tabs, wrap=()):
    run = Run(exe, env, log_path, wrap)
    try:
        data = run.wait_mark("today-data") - run.start
        idle_at = run.wait_idle() - run.start
        result = {"data": data, "idle": idle_at, "rss": peak_rss_mb(run.proc.pid),
                  "marks": {k: v - run.start for k, v in run.marks().items()}}
        if visit_tabs:
            wid = window_of()
            subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
            for name, key, mark in TABS:
                pressed = time.time()
                subprocess.run(["xdotool", "key", "--window", wid, key], check=True)
                result[name] = run.wait_mark(mark) - pressed
                run.wait_idle()
            result["rss_all"] = peak_rss_mb(run.proc.pid)
        return result
    finally:
        run.stop()


def inner(args):
    build = os.path.abspath(args.build)
    exe = os.path.join(build, "bin", "Tallymere")
    seed = os.path.join(build, "bench", "startup_seed")
    for path in (exe, seed):
        if not os.access(path, os.X_OK):
            sys.exit(f"startup: {path} is missing; build it first (ninja -C {build} Tallymere App startup_seed)")
    for tool in ("Xvfb", "xdotool", "gnome-keyring-daemon"):
        if not shutil.which(tool):
            sys.exit(f"startup: {tool} is not installed (scripts/setup installs it)")

    work = tempfile.mkdtemp(prefix="tallymere-startup-")
    env = dict(os.environ)
    for sub, var in (("home", "HOME"), ("config", "XDG_CONFIG_HOME"), ("data", "XDG_DATA_HOME"),
                     ("cache", "XDG_CACHE_HOME"), ("runtime", "XDG_RUNTIME_DIR")):
        os.makedirs(os.path.join(work, sub), mode=0o700)
        env[var] = os.path.join(work, sub)
    keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                               env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    keyring.stdin.write(b"bench-password")
    keyring.stdin.close()
    display = f":{90 + os.getpid() % 100}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["DISPLAY"] = os.environ["DISPLAY"] = display
    env["QT_QPA_PLATFORM"] = "xcb"
    try:
        for _ in range(100):
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.secrets"], env=env, capture_output=True, text=True)
            if "true" in r.stdout and os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                break
            time.sleep(0.1)
        config = os.path.join(env["XDG_CONFIG_HOME"], "Tallymere")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "settings.ini"), "w") as f:
            f.write(f"[service]\nbase_url=http://127.0.0.1:{closed_port()}\n")
        t = time.time()
        subprocess.run([seed], env=dict(env, QT_QPA_PLATFORM="offscreen"), check=True)
        print(f"data set written in {time.time() - t:.1f} s")

        env["TALLYMERE_TRACE_STARTUP"] = "1"
        runs = []
        prefs = os.path.join(config, "preferences.ini")
        for i in range(args.runs + 1):
            # Each run starts on the today tab (the program reopens the tab
            # it was left on).
            if os.path.exists(prefs):
                with open(prefs) as f:
                    kept = [line for line in f if "last_tab" not in line]
                with open(prefs, "w") as f:
                    f.writelines(kept)
            log = os.path.join(work, f"run{i}.log")
            result = one_run(exe, env, log, visit_tabs=i > 0 and not args.wrap,
                             wrap=args.wrap.split() if i > 0 else ())
            label = "warm-up" if i == 0 else f"run {i}"
            extra = ""
            if i > 0:
                if "rss_all" in result:
                    extra = "  " + "  ".join(f"{n} {result[n] * 1000:.0f} ms" for n, _, _ in TABS)
                    extra += f"  rss after all tabs {result['rss_all']:.0f} MB"
                runs.append(result)
            print(f"{label}: today drawn {result['data'] * 1000:.0f} ms  idle {result['idle'] * 1000:.0f} ms"
                  f"  rss {result['rss']:.0f} MB{extra}")
            if args.verbose:
                for name, at in sorted(result["marks"].items(), key=lambda kv: kv[1]):
                    print(f"    {at * 1000:7.0f} ms  {name}")
        med = lambda key: statistics.median(r[key] for r in runs)
        tabs = ""
        if all("rss_all" in r for r in runs):
            tabs = ("; " + ", ".join(f"{n} {med(n) * 1000:.0f} ms" for n, _, _ in TABS)
                    + f"; peak rss after all tabs {med('rss_all'):.0f} MB")
        print(f"median of {len(runs)}: today drawn {med('data') * 1000:.0f} ms, idle {med('idle') * 1000:.0f} ms,"
              f" peak rss {med('rss'):.0f} MB" + tabs)
    finally:
        xvfb.terminate()
        keyring.terminate()
        if args.keep:
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.environ.get("TALLYMERE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--keep", action="store_true", help="keep the scratch home and the run logs")
    parser.add_argument("--wrap", default="", help="a command to start the counted runs under (e.g. perf record)")
    parser.add_argument("--verbose", action="store_true", help="print every trace line of each run")
    args = parser.parse_args()
    if os.environ.get("TALLYMERE_STARTUP_INNER") != "1":
        env = dict(os.environ, TALLYMERE_STARTUP_INNER="1")
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv, env)
    inner(args)


if __name__ == "__main__":
    main()
