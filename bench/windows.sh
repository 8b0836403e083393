#!/usr/bin/env bash
# The Windows build beside bare.exe, the same yardstick built the same way
# (MinGW-w64, the same Qt), both under Wine in a private Xvfb: the time
# from the start until a loopback client has its first line, and the
# resident memory of the Wine process once serving. A smoke figure beside
# the Linux ones: Wine's own start and memory weigh on both alike.
#   bash bench/windows.sh          (ROUNDS rounds, 9 by default)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../tools/setup.sh"
lantrel_install_missing xvfb xauth wine python3
build="${LANTREL_WINDOWS_BUILD:-$lantrel_root/build-windows}"
[ -f "$build/deploy/lantrel.exe" ] || bash "$lantrel_root/tools/windows.sh" >/dev/null
cmake --build "$build" --target bare >/dev/null

work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/deploy" "$work/app"
cp "$build/bin/bare.exe" "$work/app/"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
# One Wine server for the whole run, as on a desktop where it is up already.
wineserver -p 2>/dev/null || true

xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" python3 - "$work/app" "${ROUNDS:-9}" <<'PYTHON'
import os, socket, statistics, subprocess, sys, time

folder, rounds = sys.argv[1], int(sys.argv[2])
programs = {"lantrel.exe": 10490, "bare.exe": 10491}

def rss_kib(name):
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if name.encode() not in f.read():
                    continue
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
    return 0

def run(name, port):
    start = time.monotonic()
    process = subprocess.Popen(["wine", os.path.join(folder, name), "--port", str(port)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as client:
                client.settimeout(10)
                if client.recv(64):
                    break
        except OSError:
            time.sleep(0.005)
    started = (time.monotonic() - start) * 1000
    time.sleep(1)  # settled, as the Linux bench reads memory once serving
    memory = rss_kib(name)
    process.kill()
    subprocess.run(["wine", "taskkill", "/f", "/im", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.wait()
    return started, memory

samples = {name: ([], []) for name in programs}
run("bare.exe", programs["bare.exe"])  # warms the prefix and the page cache
for _ in range(rounds):
    for name, port in programs.items():
        started, memory = run(name, port)
        samples[name][0].append(started)
        samples[name][1].append(memory)
print(f"Windows build under Wine, medians of {rounds} interleaved rounds")
for name in programs:
    print(f"  {name:12} start until first line {statistics.median(samples[name][0]):7.0f} ms,"
          f" resident memory {statistics.median(samples[name][1]) / 1024:6.1f} MiB")
ratio = statistics.median(samples["lantrel.exe"][0]) / statistics.median(samples["bare.exe"][0])
memory = statistics.median(samples["lantrel.exe"][1]) / statistics.median(samples["bare.exe"][1])
print(f"  panel / bare: start {ratio:.2f}, memory {memory:.2f}")
PYTHON
