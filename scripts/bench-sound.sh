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
#   sound_latency_speaker_*, sound_latency_fm_*
#       the same from dos::sound and from a key-on of the FM chip
#   sound_latency_effect_*
#       the same from play_sound (gamelib/sound.h open, its output running),
#       with _mix_max_ms (play_sound to the sound's first sample on the
#       machine's clock, the mixer's half) and _queue_max_ms (that sample to
#       its leaving the queue)
#   cpu_sound_silent_pct, cpu_sound_loop_pct
#       share of one core of the demo at its sound-card screen, silent and
#       with its chime looping (L), measured in turn, twice each, SECONDS
#       each; user + system time of all its threads from /proc/PID/stat
#   cpu_fm_silent_pct, cpu_fm_play_pct
#       share of one core of bench/sound_latency.cpp --play (the timer at
#       100 Hz hooked, waiting for the retrace), silent and playing FM music,
#       one process each, SECONDS each from a second after its start, in
#       turn, twice each
#   cpu_music_silent_pct, cpu_music_play_pct
#       the same with --play music (the tune looping, two effects looping on
#       two voices of the mixer) against --play silent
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

for src in card speaker fm; do
    "$latency" "$tmp/latency-$src.txt" 20 "$src" >"$tmp/latency.log" 2>&1 ||
        { cat "$tmp/latency.log" >&2; echo "bench-sound: tv_sound_latency ($src) failed" >&2; exit 2; }
done
# The effect (play_sound, the card's output running all along): the window
# logs the sound's first loud frame after silence, the program its
# play_sound moments.
"$latency" "$tmp/latency-effect.txt" 20 effect >"$tmp/latency.log" 2>&1 ||
    { cat "$tmp/latency.log" >&2; echo "bench-sound: tv_sound_latency (effect) failed" >&2; exit 2; }

python3 - "$demo" "$tmp" "$seconds" "$results" "$latency" <<'PYTHON'
import os, statistics, subprocess, sys, time

demo, tmp, seconds, results, latency = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5]
figures = {}
hz = os.sysconf("SC_CLK_TCK")

def log(*a):
    print("bench-sound:", *a, flush=True)

for src, key, what in (("card", "sound_latency", "DSP command"), ("speaker", "sound_latency_speaker", "dos::sound"),
                       ("fm", "sound_latency_fm", "FM key-on")):
    lat = [float(l) for l in open(os.path.join(tmp, "latency-%s.txt" % src)) if l.strip()]
    if lat:
        figures[key + "_median_ms"] = statistics.median(lat)
        figures[key + "_max_ms"] = max(lat)
        figures[key + "_trials"] = len(lat)
        log("%s -> first sample leaving the window's queue: median %.1f ms, worst %.1f ms (%d trials)"
            % (what, statistics.median(lat), max(lat), len(lat)))

# The effect's delays: each play_sound moment to the first onset the window
# logged after it (the moment that frame leaves the queue), and the mixer's
# share of it (play_sound to the frame's time on the machine's clock).
starts = [float(l) for l in open(os.path.join(tmp, "latency-effect.txt.starts")) if l.strip()]
onsets = [tuple(map(float, l.split()[1:3])) for l in open(os.path.join(tmp, "latency-effect.txt"))
          if l.startswith("onset ")]
lat, mix = [], []
for t in starts:
    after = [o for o in onsets if o[0] >= t]
    if after:
        lat.append(after[0][1] - t)
        mix.append(after[0][0] - t)
if lat:
    figures["sound_latency_effect_median_ms"] = statistics.median(lat)
    figures["sound_latency_effect_max_ms"] = max(lat)
    figures["sound_latency_effect_trials"] = len(lat)
    figures["sound_latency_effect_mix_max_ms"] = max(mix)
    figures["sound_latency_effect_queue_max_ms"] = max(l - m for l, m in zip(lat, mix))
    log("play_sound -> first sample leaving the window's queue: median %.1f ms, worst %.1f ms (%d trials); "
        "play_sound -> that sample on the machine's clock: worst %.1f ms" % (statistics.median(lat), max(lat),
                                                                          len(lat), max(mix)))

def ticks_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

# The FM music against silence, the same program, one process each, in turn.
def play(mode):
    prog = subprocess.Popen([latency, "--play", mode, str(int(seconds + 3))], cwd=tmp,
                            stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    time.sleep(1.0)
    a, t0 = ticks_of(prog.pid), time.monotonic()
    time.sleep(seconds)
    pct = 100.0 * (ticks_of(prog.pid) - a) / hz / (time.monotonic() - t0)
    try:
        prog.wait(timeout=20)
    except subprocess.TimeoutExpired:
        prog.kill()
        prog.wait()
    log("--play %s: %.2f%% of one core over %.0f s" % (mode, pct, seconds))
    return pct

fm_silent, fm_play = [], []
for _ in range(2):
    fm_silent.append(play("silent"))
    fm_play.append(play("fm"))
figures["cpu_fm_silent_pct"] = sum(fm_silent) / len(fm_silent)
figures["cpu_fm_play_pct"] = sum(fm_play) / len(fm_play)
log("the FM music adds %.2f%% of a core" % (figures["cpu_fm_play_pct"] - figures["cpu_fm_silent_pct"]))

# The tune and two looping effects against silence, in turn.
mu_silent, mu_play = [], []
for _ in range(2):
    mu_silent.append(play("silent"))
    mu_play.append(play("music"))
figures["cpu_music_silent_pct"] = sum(mu_silent) / len(mu_silent)
figures["cpu_music_play_pct"] = sum(mu_play) / len(mu_play)
log("the music and two effects add %.2f%% of a core"
    % (figures["cpu_music_play_pct"] - figures["cpu_music_silent_pct"]))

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
