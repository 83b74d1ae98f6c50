#!/usr/bin/env bash
# The window's sound figures, under a virtual X server (Xvfb) with SDL's
# dummy audio driver (a sound device that plays at the true rate):
#
#   scripts/bench-sound.sh [BUILD_DIR] [RESULTS_FILE] [SECONDS]
#                          (defaults: build-release, none, 5)
#
#   sound_latency_median_ms, sound_latency_max_ms, sound_latency_trials
#       the delay from a program's DSP command to its first sample leaving
#       the window's queue for the sound device (bench/sound_latency.cpp,
#       20 trials at different moments of the display's frame)
#   cpu_sound_silent_pct, cpu_sound_loop_pct
#       share of one core of the demo at its sound-card screen, silent and
#       with its chime looping (L), measured in turn, twice each, SECONDS
#       each; user + system time of all its threads from /proc/PID/stat
#
# With RESULTS_FILE the figures are also written there as KEY=VALUE lines.
# Exit status: 0 measured, 2 could not measure.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench-xvfb.sh"
bench_args "$@"
demo="$build/demo/tintorvanel-demo"
latency="$build/bench/tv_sound_latency"
bench_need bench-sound "$demo" "$latency"
bench_xvfb bench-sound 1024x768x24
export SDL_AUDIODRIVER=dummy
unset BLASTER

"$latency" "$tmp/latency.txt" 20 >"$tmp/latency.log" 2>&1 ||
    { cat "$tmp/latency.log" >&2; echo "bench-sound: tv_sound_latency failed" >&2; exit 2; }

python3 - "$demo" "$tmp" "$seconds" "$results" <<'PYTHON'
import os, statistics, subprocess, sys, time

demo, tmp, seconds, results = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
figures = {}

def log(*a):
    print("bench-sound:", *a, flush=True)

lat = [float(l) for l in open(os.path.join(tmp, "latency.txt")) if l.strip()]
if lat:
    figures["sound_latency_median_ms"] = statistics.median(lat)
    figures["sound_latency_max_ms"] = max(lat)
    figures["sound_latency_trials"] = len(lat)
    log("DSP command -> first sample leaving the window's queue: median %.1f ms, worst %.1f ms (%d trials)"
        % (statistics.median(lat), max(lat), len(lat)))

with open(os.path.join(tmp, "demo.log"), "w") as out:
    prog = subprocess.Popen([demo, "--scale", "3", "--console"], cwd=tmp, stdout=out, stderr=subprocess.STDOUT)

def run(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True).stdout.strip()

def key(name):
    run("key", name)

win = ""
for _ in range(200):
    win = run("search", "--name", "^Tintorvanel library demo")
    if win:
        break
    time.sleep(0.1)
if not win:
    prog.kill()
    sys.exit("bench-sound: the demo's window did not appear")
run("windowfocus", win.split()[0])
time.sleep(0.5)
for _ in range(14):          # to the sound-card screen; the keys wait in the keyboard buffer
    key("Return")
    time.sleep(0.1)
for _ in range(600):
    if "DSP version" in open(os.path.join(tmp, "demo.log")).read():
        break
    time.sleep(0.1)
else:
    prog.kill()
    sys.exit("bench-sound: the demo did not reach its sound-card screen")
time.sleep(1.0)              # the chime on arrival is over

hz = os.sysconf("SC_CLK_TCK")
def measure(label):
    def ticks():
        with open("/proc/%d/stat" % prog.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    a, t0 = ticks(), time.monotonic()
    time.sleep(seconds)
    pct = 100.0 * (ticks() - a) / hz / (time.monotonic() - t0)
    log("%s: %.2f%% of one core over %.0f s" % (label, pct, seconds))
    return pct

silent, looping = [], []
for _ in range(2):
    silent.append(measure("sound-card screen, silent"))
    key("l")
    time.sleep(0.5)
    looping.append(measure("sound-card screen, the chime looping"))
    key("l")
    time.sleep(1.0)          # the loop ends with the chime playing
figures["cpu_sound_silent_pct"] = sum(silent) / len(silent)
figures["cpu_sound_loop_pct"] = sum(looping) / len(looping)
log("the looping sound adds %.2f%% of a core" % (figures["cpu_sound_loop_pct"] - figures["cpu_sound_silent_pct"]))
if "runs silent" in open(os.path.join(tmp, "demo.log")).read():
    log("warning: the demo found no sound device")
key("Return")
time.sleep(0.3)
key("Return")
try:
    prog.wait(timeout=10)
except subprocess.TimeoutExpired:
    prog.kill()
    prog.wait()

if results:
    with open(results, "w") as f:
        for k, v in figures.items():
            f.write("%s=%s\n" % (k, ("%.3f" % v) if isinstance(v, float) else v))
PYTHON
