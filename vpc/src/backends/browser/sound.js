// The browser backend's sound (browser.js is its core): the machine's
// output (16-bit mono frames, every device mixed) played through Web Audio.

mergeInto(LibraryManager.library, {
  $TVSound: {
    // The AudioContext is made (or resumed) by the first key, tap or click,
    // as browsers require; sound that comes before is dropped.  The machine's
    // frames are taken to the context's rate here (linearly, continuing
    // from one block to the next), so that the buffers of a run join sample
    // for sample, and each is scheduled right after the one before, a lead
    // ahead of the context's clock when a run begins or the schedule has
    // fallen behind; silence within a run is shortened while the schedule
    // is later than that (trimSilence).  A schedule that runs too far ahead
    // (the clocks drift apart) drops what comes until it is back within
    // reach.
    //
    // A running context costs the browser a few points of a core even when
    // silent (its audio service renders every few milliseconds), so the
    // context is suspended ("parked") once nothing has sounded for `rest`
    // seconds (or been made to sound since the key that made it).  The next
    // run resumes it: its blocks wait (in `held`) until the context runs, a
    // few milliseconds, then begin the run as usual.  The machine's first
    // sign that sound is coming (the card's DSP reset, its speaker turned
    // on) starts the resume already, and a run's first block (told as the
    // run begins, before its samples) does if nothing did: the sound then
    // seldom waits for the resume.
    audio: {
      ctx: null,
      running: false,      // a run of sound is scheduled
      next: 0,             // the context's time where the next buffer goes
      pending: [],         // the machine's frames not yet taken, from the last one used
      phase: 0,            // place between pending[0] and pending[1]
      lead: 0.022,         // s
      quietLead: 0.022,    // s: what silence within a run is taken down to (trimSilence): the lead
      quietSlack: 0.001,   // s later than that before any is taken out
      quietKept: 0.010,    // s of each stretch of silence always kept
      silentRun: 0,        // samples of silence in a row, within the run
      first: false,        // the next buffer begins a run
      most: 0.25,          // s ahead at most
      rest: 2,             // s of silence before the context is parked
      parked: false,       // suspended by the page (not by the browser)
      held: null,          // blocks come while it resumes: [{y, startMs, periodNs, ends}]
      parkTimer: 0,
      resumedAt: 0,        // performance.now() when the context last resumed
    },

    startAudio: function() {
      var a = TVSound.audio;
      try {
        if (!a.ctx) {
          var C = window.AudioContext || window.webkitAudioContext;
          if (!C) return;
          a.ctx = new C({latencyHint: 'interactive'});
          Module['audioContext'] = a.ctx;
        }
        if (a.ctx.state === 'suspended' && !a.parked && !a.held) a.ctx.resume();
        TVSound.parkLater();
      } catch (e) { /* no sound on this page */ }
    },

    // Parks the context once `rest` seconds have passed with nothing
    // scheduled to sound (checked again then: a run may have begun).
    parkLater: function() {
      var a = TVSound.audio;
      clearTimeout(a.parkTimer);
      a.parkTimer = setTimeout(function() {
        if (!a.ctx || a.parked || a.held || a.ctx.state !== 'running') return;
        if (a.running || a.next > a.ctx.currentTime) return TVSound.parkLater();
        a.parked = true;
        a.ctx.suspend().catch(function() {});
      }, a.rest * 1000);
    },

    // Resumes the parked context; blocks that come meanwhile wait in
    // `held` and play once it runs.
    unpark: function() {
      var a = TVSound.audio;
      a.parked = false;
      a.held = a.held || [];
      var go = function() {
        var held = a.held || [];
        a.held = null;
        if (a.ctx.state !== 'running') return;   // refused: dropped, as before a key
        a.resumedAt = performance.now();
        held.forEach(function(b) { TVSound.soundBlock(b.y, b.startMs, b.periodNs, b.ends); });
        TVSound.parkLater();   // parked again if nothing comes after all
      };
      a.ctx.resume().then(go, go);
    },

    // The machine says sound may follow (the card's DSP reset, its speaker
    // turned on): the parked context starts resuming now, so that the
    // sound, when it comes, finds it running.
    soundComing: function() {
      var a = TVSound.audio;
      if (a.ctx && a.parked && !a.held) TVSound.unpark();
    },

    // A block of the machine's output (16-bit signed frames `y`, which may
    // be a view of the machine's memory: copied when kept for later).
    soundBlock: function(y, startMs, periodNs, ends) {
      var a = TVSound.audio;
      var keep = function() { return {y: y.slice(), startMs: startMs, periodNs: periodNs, ends: ends}; };
      if (a.held) {
        a.held.push(keep());
        return;
      }
      if (a.ctx && a.parked) {
        // The context resumes; the run begins once it runs.
        TVSound.unpark();
        a.held.push(keep());
        return;
      }
      if (!a.ctx || a.ctx.state !== 'running') {
        a.running = false;
        a.pending = [];
        return;
      }
      if (!a.running) {
        // A run begins (told at once, by a block of no samples): it sounds
        // a lead after the machine began it (after a resume, sooner after
        // now, the blocks held meanwhile covering the difference).
        a.pending = [];
        a.phase = 0;
        a.next = TVSound.ctxNow() + Math.max(a.lead - (performance.now() - startMs) / 1000, 0.004);
        a.running = true;
        a.first = true;
        a.silentRun = 0;
      }
      if (y.length > 0) TVSound.schedule(TVSound.resample(y, 1e9 / periodNs), startMs);
      if (ends) {
        // The last sample held for its own length, then silence.
        var p = a.pending;
        if (p.length) {
          var hold = Math.round(a.ctx.sampleRate * periodNs / 1e9);
          TVSound.schedule(new Float32Array(hold).fill(p[p.length - 1]), startMs);
        }
        a.running = false;
        a.pending = [];
        a.phase = 0;
        TVSound.parkLater();
      }
    },

    // The context's time now.  currentTime moves in steps of the browser's
    // audio callbacks (10 ms in some); the output timestamp, less the
    // latencies after rendering, tells it between them.
    ctxNow: function() {
      var c = TVSound.audio.ctx;
      if (c.getOutputTimestamp) {
        var t = c.getOutputTimestamp();
        // (A stamp from before the context last resumed tells nothing.)
        if (t.performanceTime > TVSound.audio.resumedAt) {
          var est = t.contextTime + (performance.now() - t.performanceTime) / 1000 + (c.baseLatency || 0) +
                    (c.outputLatency || 0);
          return Math.max(est, c.currentTime);
        }
      }
      return c.currentTime;
    },

    listenAudio: function() {
      ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(kind) {
        window.addEventListener(kind, TVSound.startAudio, true);
      });
    },

    // 16-bit signed frames at `rate` into a buffer at the context's rate.
    resample: function(samples, rate) {
      var a = TVSound.audio, out = a.ctx.sampleRate, step = rate / out, p = a.pending;
      for (var i = 0; i < samples.length; i++) p.push(samples[i] / 32768);
      var n = Math.max(0, Math.ceil((p.length - 1 - a.phase) / step));
      var y = new Float32Array(n), ph = a.phase;
      for (var k = 0; k < n; k++, ph += step) {
        var j = ph | 0, f = ph - j;
        y[k] = p[j] + (p[j + 1] - p[j]) * f;
      }
      var used = ph | 0;
      a.pending = p.slice(used);
      a.phase = ph - used;
      return y;
    },

    // Silence within a run, past its first `quietKept` seconds, left out of
    // `y` while its samples would sound later than `quietLead` after the
    // machine played them (the schedule fell behind once and was laid a
    // lead from then, or the clocks drifted; a run on time loses nothing):
    // the next sound is back on time, and no sound loses a sample.
    trimSilence: function(y, playedMs, now) {
      var a = TVSound.audio, rate = a.ctx.sampleRate;
      // Where y[0] should sound, on the context's clock.
      var due = now + (playedMs - performance.now()) / 1000 + a.quietLead;
      var excess = Math.round((a.next - due) * rate);
      var keep = Math.round(a.quietKept * rate);
      if (excess <= Math.round(a.quietSlack * rate)) {
        for (var i = 0; i < y.length; i++) a.silentRun = y[i] === 0 ? a.silentRun + 1 : 0;
        return y;
      }
      var out = new Float32Array(y.length), n = 0;
      for (var k = 0; k < y.length; k++) {
        a.silentRun = y[k] === 0 ? a.silentRun + 1 : 0;
        // A sample left out sounds the ones after it a sample sooner.
        if (y[k] === 0 && a.silentRun > keep && excess > 0) {
          excess--;
          continue;
        }
        out[n++] = y[k];
      }
      return out.subarray(0, n);
    },

    // Plays `y` (at the context's rate) after what is scheduled; `playedMs`
    // is when the machine played its first sample (performance.now()).  The
    // page may watch: Module.onSoundScheduled(playedMs, startsMs, y, first)
    // is told when each buffer will start to sound, `first` for a buffer
    // that begins a run.
    schedule: function(y, playedMs) {
      var a = TVSound.audio, ctx = a.ctx, now = TVSound.ctxNow();
      if (!y.length) return;
      var first = a.first || !a.running;
      a.first = false;
      // Fallen behind: this buffer a lead after the machine played it, or
      // as soon as may be when that has passed (a lead from now would add
      // the buffer's age to every sound after it).
      if (!a.running || a.next < now + 0.002)
        a.next = now + Math.max(a.lead - (performance.now() - playedMs) / 1000, 0.004);
      a.running = true;
      if (a.next > now + a.most) return;
      y = TVSound.trimSilence(y, playedMs, now);
      if (!y.length) return;
      var buf = ctx.createBuffer(1, y.length, ctx.sampleRate);
      buf.getChannelData(0).set(y);
      var src = ctx.createBufferSource();
      src.buffer = buf;
      src.connect(ctx.destination);
      src.start(a.next);
      if (Module['onSoundScheduled'])
        Module['onSoundScheduled'](playedMs, performance.now() + (a.next - now) * 1000, y, first);
      a.next += y.length / ctx.sampleRate;
    },
  },

  tv_browser_sound__deps: ['$TVSound'],
  tv_browser_sound: function(ptr, count, startMs, periodNs, ends) {
    TVSound.soundBlock(HEAP16.subarray(ptr >> 1, (ptr >> 1) + count), startMs, periodNs, ends !== 0);
  },

  tv_browser_sound_coming__deps: ['$TVSound'],
  tv_browser_sound_coming: function() { TVSound.soundComing(); },

  tv_browser_sound_ahead__deps: ['$TVSound'],
  tv_browser_sound_ahead: function() {
    var a = TVSound.audio;
    if (!a.ctx || a.ctx.state !== 'running' || !a.running) return -1;
    return Math.max(0, (a.next - TVSound.ctxNow()) * 1000);
  },
});
