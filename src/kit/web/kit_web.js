// The browser half of the web backend: the canvas, frame timing, page activity, mouse and touch, Web Audio,
// the in-page dialogs, downloads and the single-instance lock. The C++ half (src/kit/web/*.cpp) calls the
// web_* functions below; those that wait (present, sleep, the pump, dialogs, the lock) suspend the game's
// own blocking loop through ASYNCIFY and wake it from a browser callback.

mergeInto(LibraryManager.library, {
  $WebKit: {
    kScreenWidth: 640,
    kScreenHeight: 480,

    canvas: null,
    context: null,
    active: true,             // Visible and focused: frames run.
    whenActive: [],           // Callbacks waiting for the page to be active again.
    refreshInterval: 1000 / 60,  // As the game's pacing measured it, for tests and the benchmark.
    held: 0,                  // Buttons down now (kit bits).
    latched: 0,               // Buttons pressed since the last sample.
    pointerX: 0,
    pointerY: 0,
    touchPointer: null,       // The finger that is the button now (one at a time), or null.
    rightArmed: false,        // The right-click control was pressed: the next touch is the right button.
    muted: false,             // The sound control: everything plays on, silently.
    output: null,             // The gain every voice goes through (the sound control), made with the context.

    audio: null,              // The AudioContext, made by the first press (browsers require a gesture).
    audioUnavailable: false,
    audioHolds: { inactive: false, dialog: false },
    dialogOpen: false,
    errorReason: '',          // Why the last save failed, shown under the next error box's own text.
    sounds: [null],           // Handle -> { buffer | stream, rate, channels, voices: [voice|null], next, plays }.
    latency: { plays: 0, worst: 0, total: 0 },  // PlaySound to its first sample in the audio graph (ms).
    lockRelease: null,
    downloads: 0,
    framesShown: 0,
    viewCosts: [],            // Milliseconds each of the last frames took to draw the page's #view.
    firstFrameAt: 0,          // performance.now() of the first frame shown: the page's load time.

    // A line in place of the game (it keeps its room in the layout, covered).
    notice: function(text) {
      var line = document.getElementById('notice');
      if (line) {
        line.textContent = text;
        line.hidden = false;
      }
      var loading = document.getElementById('loading');
      if (loading) loading.hidden = true;
      var canvas = document.getElementById('screen');
      if (canvas) canvas.style.visibility = 'hidden';
      var view = document.getElementById('view');
      if (view) view.hidden = true;
    },

    // The page sizes the canvas (index.html); this asks it again once the game is in.
    fitCanvas: function() {
      if (window.netaporonFit) window.netaporonFit();
    },

    setRightArmed: function(armed) {
      WebKit.rightArmed = armed;
      var control = document.getElementById('right-button');
      if (control) control.setAttribute('aria-pressed', armed ? 'true' : 'false');
    },

    setMuted: function(muted) {
      WebKit.muted = muted;
      if (WebKit.output) WebKit.output.gain.value = muted ? 0 : 1;
      var control = document.getElementById('sound-button');
      if (control) {
        control.setAttribute('aria-pressed', muted ? 'false' : 'true');
        control.textContent = muted ? '音 OFF' : '音 ON';
      }
      try { localStorage.setItem('netaporon-sound', muted ? 'off' : 'on'); } catch (error) {}
    },

    // Pointer position in game pixels, mapped back through the scaling; not clamped to the canvas.
    notePosition: function(event) {
      var rect = WebKit.canvas.getBoundingClientRect();
      if (rect.width <= 0 || rect.height <= 0) return;
      WebKit.pointerX = Math.floor((event.clientX - rect.left) * WebKit.kScreenWidth / rect.width);
      WebKit.pointerY = Math.floor((event.clientY - rect.top) * WebKit.kScreenHeight / rect.height);
    },

    // DOM button bits are the kit's own: 1 left, 2 right, 4 middle. A press is latched until the next
    // sample, so a click that starts and ends between two frames is still seen once.
    noteButtons: function(buttons) {
      buttons &= 7;
      WebKit.latched |= buttons & ~WebKit.held;
      WebKit.held = buttons;
    },

    setActive: function(active) {
      if (WebKit.active === active) return;
      WebKit.active = active;
      WebKit.holdAudio('inactive', !active);
      if (!active) return;
      var waiting = WebKit.whenActive;
      WebKit.whenActive = [];
      waiting.forEach(function(wake) { wake(); });
    },

    pageIsActive: function() {
      return document.visibilityState === 'visible' && WebKit.focused;
    },
    focused: true,

    // The audio context can only start from a user gesture; it is made on the first press.
    startAudio: function() {
      if (WebKit.audio) {
        // Some browsers count a touch as a gesture only when the finger lifts, so the context a touch's press
        // made can still be suspended: the release starts it (unless the page or a dialog holds the sound).
        if (WebKit.audio.state === 'suspended') WebKit.applyAudioHolds();
        return;
      }
      if (WebKit.audioUnavailable) return;
      try {
        // 'interactive': the smallest output buffer the browser offers, so a taken plate is heard at once.
        WebKit.audio = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
        WebKit.output = WebKit.audio.createGain();
        WebKit.output.gain.value = WebKit.muted ? 0 : 1;
        WebKit.output.connect(WebKit.audio.destination);
      } catch (error) {
        WebKit.audioUnavailable = true;
        WebKit.log('audio unavailable: running silently');
        return;
      }
      WebKit.applyAudioHolds();
    },

    holdAudio: function(reason, on) {
      WebKit.audioHolds[reason] = on;
      WebKit.applyAudioHolds();
    },

    // Suspending the context pauses every voice where it is; resuming continues them from there.
    applyAudioHolds: function() {
      var audio = WebKit.audio;
      if (!audio) return;
      var held = WebKit.audioHolds.inactive || WebKit.audioHolds.dialog;
      var change = held ? audio.suspend() : audio.resume();
      if (change && change.catch) change.catch(function() {});
    },

    // How long a play took to reach the audio graph: from the call to the time its first sample is due.
    // The sound keeps the last plays' due times (performance.now() ms), for the benchmark to set against
    // the input events that asked for them.
    noteLatency: function(since, when, sound) {
      var ms = performance.now() - since + Math.max(0, when - WebKit.audio.currentTime) * 1000;
      var record = WebKit.latency;
      record.plays++;
      record.total += ms;
      record.worst = Math.max(record.worst, ms);
      sound.due.push(since + ms);
      if (sound.due.length > 64) sound.due.shift();
    },

    // A voice of a sound decoded while it plays: blocks the game decodes, scheduled back to back on the
    // audio clock. It answers stop() like a held voice's buffer source.
    streamVoice: function(sound) {
      return {
        sources: [],
        next: 0,                      // Audio time where the next block starts; 0 before the first.
        since: performance.now(),     // When the play was asked for.
        skipped: 0,                   // Seconds of the sound dropped because the clock passed them unscheduled.
        onended: null,
        stop: function() {
          this.sources.forEach(function(source) { source.onended = null; source.stop(); });
          this.sources = [];
        },
      };
    },

    log: function(text) {
      console.info('netaporon: ' + text);
    },

    // What tests and the benchmark read from the page (Module.kitStatus()).
    status: function() {
      return {
        frames: WebKit.framesShown,
        viewCostsMs: WebKit.viewCosts.slice(),
        firstFrameAt: WebKit.firstFrameAt,
        refreshInterval: WebKit.refreshInterval,
        refreshes: WebKit.refreshes,
        pointer: [WebKit.pointerX, WebKit.pointerY],
        buttons: WebKit.held,
        active: WebKit.active,
        audio: WebKit.audio ? WebKit.audio.state : 'none',
        muted: WebKit.muted,
        gain: WebKit.output ? WebKit.output.gain.value : 1,
        rightArmed: WebKit.rightArmed,
        audioTime: WebKit.audio ? WebKit.audio.currentTime : 0,
        downloads: WebKit.downloads,
        receipt: WebKit.receipt,
        sounds: WebKit.sounds.slice(1).map(function(sound) {
          return {
            plays: sound.plays,
            due: sound.due.slice(),  // The last plays' first samples due in the graph, performance.now() ms.
            // Voices heard now: a streamed voice whose scheduled blocks have all played is silent, even if
            // the game will schedule more.
            sounding: sound.voices.filter(function(voice) {
              return voice !== null && (sound.buffer || voice.next === 0 || voice.next > WebKit.audio.currentTime);
            }).length,
            streamed: !sound.buffer,
            frames: sound.buffer ? sound.buffer.length : 0,
            rate: sound.rate,
            channels: sound.channels,
            // Streamed: the seconds scheduled ahead of the audio clock per voice the game feeds (sounding or
            // run dry: then negative, by how long ago it ran dry).
            ahead: sound.buffer ? [] : sound.voices.filter(function(voice) { return voice !== null; })
              .map(function(voice) { return voice.next - WebKit.audio.currentTime; }),
            // Streamed: the seconds of the sound skipped after running dry, per voice as above.
            skipped: sound.buffer ? [] : sound.voices.filter(function(voice) { return voice !== null; })
              .map(function(voice) { return voice.skipped; }),
          };
        }),
        latency: { plays: WebKit.latency.plays, worstMs: WebKit.latency.worst,
                   meanMs: WebKit.latency.plays ? WebKit.latency.total / WebKit.latency.plays : 0 },
        baseLatencyMs: WebKit.audio && WebKit.audio.baseLatency !== undefined ? WebKit.audio.baseLatency * 1000 : -1,
        outputLatencyMs: WebKit.audio && WebKit.audio.outputLatency !== undefined ? WebKit.audio.outputLatency * 1000 : -1,
      };
    },

    install: function() {
      var canvas = WebKit.canvas;
      canvas.addEventListener('contextmenu', function(event) { event.preventDefault(); });
      canvas.addEventListener('pointerdown', function(event) {
        event.preventDefault();
        WebKit.startAudio();
        WebKit.notePosition(event);
        try { canvas.setPointerCapture(event.pointerId); } catch (error) {}
        if (event.pointerType === 'touch') {
          WebKit.touchDown(event);
          return;
        }
        WebKit.noteButtons(event.buttons);
      });
      window.addEventListener('pointermove', function(event) {
        if (!WebKit.canvas) return;
        if (event.pointerType === 'touch' && event.pointerId !== WebKit.touchPointer) return;
        WebKit.notePosition(event);
        // A second button pressed while one is down arrives here, not as a pointerdown.
        if (event.pointerType !== 'touch' && WebKit.held) WebKit.noteButtons(event.buttons);
      });
      window.addEventListener('pointerup', function(event) {
        if (event.pointerType === 'touch') {
          if (event.pointerId !== WebKit.touchPointer) return;
          WebKit.notePosition(event);
          WebKit.startAudio();
          WebKit.touchPointer = null;
          WebKit.noteButtons(0);
          return;
        }
        WebKit.notePosition(event);
        WebKit.startAudio();
        WebKit.noteButtons(event.buttons);
      });
      // The browser took the pointer away (a system gesture, a lost device): no button held from now on.
      window.addEventListener('pointercancel', function(event) {
        if (event.pointerType === 'touch' && event.pointerId !== WebKit.touchPointer) return;
        WebKit.touchPointer = null;
        WebKit.held = 0;
      });
      var right = document.getElementById('right-button');
      if (right) right.addEventListener('click', function() { WebKit.setRightArmed(!WebKit.rightArmed); });
      var sound = document.getElementById('sound-button');
      if (sound) {
        var kept = null;
        try { kept = localStorage.getItem('netaporon-sound'); } catch (error) {}
        WebKit.setMuted(kept === 'off');
        sound.addEventListener('click', function() { WebKit.setMuted(!WebKit.muted); });
      }
      document.addEventListener('visibilitychange', function() { WebKit.setActive(WebKit.pageIsActive()); });
      window.addEventListener('blur', function() {
        WebKit.focused = false;
        WebKit.setActive(false);
      });
      window.addEventListener('focus', function() {
        WebKit.focused = true;
        WebKit.setActive(WebKit.pageIsActive());
      });
      WebKit.fitCanvas();
    },

    // A finger landing is a button going down at that moment, as a mouse press: the left button, or the
    // right one when the right-click control was pressed first (once). Lifted, the button is released. A
    // second finger while one is down is ignored; a first finger (primary) always counts, so a lift the page
    // never saw cannot leave touches dead.
    touchDown: function(event) {
      if (WebKit.touchPointer !== null && !event.isPrimary) return;
      WebKit.touchPointer = event.pointerId;
      var button = WebKit.rightArmed ? 2 : 1;
      WebKit.setRightArmed(false);
      WebKit.noteButtons(button);
    },

    // Every display refresh while the page shows: its time is recorded for the game's pacing, which
    // decides which refresh shows which frame, and a frame waiting for a refresh is woken.
    onRefresh: function(time) {
      requestAnimationFrame(WebKit.onRefresh);
      WebKit.refreshes++;
      if (WebKit.refreshTimes.length >= 256) WebKit.refreshTimes.shift();
      WebKit.refreshTimes.push(time);
      var waiting = WebKit.refreshWaiting;
      WebKit.refreshWaiting = null;
      if (waiting) waiting(time);
    },
    refreshTimes: [],
    refreshWaiting: null,
    refreshes: 0,             // Display refreshes seen: the most frames the page could have shown.

    // A dialog's buttons close it with their value, and Enter in its text field is its first button (as a
    // form's submission was): by script, because a host's sandbox without allow-forms blocks a form's
    // submission and leaves the dialog open. An Enter that ends an input method's composition is not one.
    wireDialog: function(dialog) {
      if (dialog.netaporonWired) return;
      dialog.netaporonWired = true;
      dialog.addEventListener('click', function(event) {
        var button = event.target.closest && event.target.closest('button[value]');
        if (button && dialog.contains(button)) dialog.close(button.value);
      });
      dialog.addEventListener('keydown', function(event) {
        if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
        if (!event.target.matches || !event.target.matches('input')) return;
        event.preventDefault();
        dialog.close(dialog.querySelector('.buttons button[value]').value);
      });
    },

    // After each save the page says what it was saved as, out of the game's way, and offers the receipt's
    // text to copy: a host's sandbox can block the download without a word to the page.
    receiptTimer: 0,
    receipt: null,            // { name, text } of the last save, for the page and its tests.
    offerReceipt: function(name, bytes) {
      var text;
      try {
        text = new TextDecoder('shift_jis', { fatal: true }).decode(bytes);
      } catch (error) {
        text = new TextDecoder('utf-8').decode(bytes);
      }
      WebKit.receipt = { name: name, text: text };
      var box = document.getElementById('receipt');
      if (!box) return;
      box.querySelectorAll('.receipt-name').forEach(function(part) { part.textContent = name; });
      document.getElementById('receipt-text').value = text;
      document.getElementById('receipt-panel').hidden = true;
      box.hidden = false;
      WebKit.wireReceipt(box);
      clearTimeout(WebKit.receiptTimer);
      WebKit.receiptTimer = setTimeout(function() {
        if (document.getElementById('receipt-panel').hidden) box.hidden = true;
      }, 15000);
    },
    wireReceipt: function(box) {
      if (box.netaporonWired) return;
      box.netaporonWired = true;
      var panel = document.getElementById('receipt-panel'), area = document.getElementById('receipt-text');
      document.getElementById('receipt-show').addEventListener('click', function() {
        panel.hidden = !panel.hidden;
        if (!panel.hidden) {
          area.focus();
          area.select();
        }
      });
      document.getElementById('receipt-close').addEventListener('click', function() { box.hidden = true; });
      var copy = document.getElementById('receipt-copy');
      copy.addEventListener('click', function() {
        area.focus();
        area.select();
        // The clipboard needs the host's allow="clipboard-write"; without it the text stays selected for
        // the player's own copy (Ctrl+C, or a long press).
        var done = function(ok) { copy.textContent = ok ? 'コピーしました / Copied' : '選択しました / Selected: copy it'; };
        try {
          navigator.clipboard.writeText(WebKit.receipt.text).then(function() { done(true); }, function() { done(false); });
        } catch (error) {
          done(false);
        }
      });
    },

    // A modal in-page dialog: resolves with the button's value ('' for Escape) once it closes.
    runDialog: function(dialog, onClose) {
      WebKit.wireDialog(dialog);
      WebKit.holdAudio('dialog', true);
      WebKit.dialogOpen = true;
      var finish = function() {
        dialog.removeEventListener('close', finish);
        // The pointer went to the dialog; a release the canvas never saw must not leave a button held.
        WebKit.held = 0;
        // The sound comes back with the next frame, not before: an error box that follows the save
        // dialog at once keeps it paused throughout.
        WebKit.dialogOpen = false;
        onClose(dialog.returnValue);
      };
      dialog.returnValue = '';
      dialog.addEventListener('close', finish);
      dialog.showModal();
    },
  },

  web_initialise__deps: ['$WebKit'],
  web_initialise: function(lockName) {
    var name = UTF8ToString(lockName);
    return Asyncify.handleSleep(function(wakeUp) {
      var canvas = document.getElementById('screen');
      var context = canvas && canvas.getContext('2d', { alpha: false });
      if (!context) {
        WebKit.notice('このブラウザではゲームを表示できません。');
        wakeUp(2);
        return;
      }
      var start = function() {
        WebKit.canvas = canvas;
        WebKit.context = context;
        context.imageSmoothingEnabled = false;
        WebKit.focused = document.hasFocus() || document.visibilityState === 'visible';
        WebKit.active = true;
        WebKit.install();
        Module['kitStatus'] = WebKit.status;
        requestAnimationFrame(WebKit.onRefresh);
        WebKit.setActive(WebKit.pageIsActive());
        wakeUp(0);
      };
      // One game per browser profile: the lock is held for the page's life. Without Web Locks (a page
      // that is not a secure context) the game runs unguarded.
      if (!navigator.locks || !navigator.locks.request) {
        WebKit.log('Web Locks unavailable: not guarding against a second tab');
        start();
        return;
      }
      try {
        navigator.locks.request(name, { ifAvailable: true }, function(lock) {
          if (!lock) {
            WebKit.notice('ネタポロンはほかのタブで開いています。そのタブを閉じると、ここで始まります。\n' +
                          'Netaporon is open in another tab. It starts here when that tab is closed.');
            wakeUp(1);
            // Waits for the other tab to let go, then starts afresh (the lock is free again by then).
            navigator.locks.request(name, function() { location.reload(); }).catch(function() {});
            return undefined;
          }
          start();
          return new Promise(function(release) { WebKit.lockRelease = release; });
        }).catch(function(error) {
          WebKit.log('Web Locks failed (' + error.name + '): not guarding against a second tab');
          if (!WebKit.canvas) start();
        });
      } catch (error) {
        // An opaque origin (a sandbox without allow-same-origin) may refuse the locks outright.
        WebKit.log('Web Locks refused (' + error.name + '): not guarding against a second tab');
        start();
      }
    });
  },

  web_shut_down__deps: ['$WebKit'],
  web_shut_down: function() {
    WebKit.sounds.forEach(function(sound) {
      if (sound) sound.voices.forEach(function(voice) { if (voice) voice.stop(); });
    });
    WebKit.sounds = [null];
    if (WebKit.audio) WebKit.audio.close();
    WebKit.audio = null;
    if (WebKit.lockRelease) WebKit.lockRelease();
    WebKit.lockRelease = null;
  },

  web_present__deps: ['$WebKit'],
  web_present: function(rgba, refreshMs) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, WebKit.kScreenWidth * WebKit.kScreenHeight * 4);
    WebKit.context.putImageData(new ImageData(bytes, WebKit.kScreenWidth, WebKit.kScreenHeight), 0, 0);
    // The page's smoothly reduced picture, when it shows one (index.html); its cost is kept for the benchmark.
    if (window.netaporonPresent) {
      var cost = window.netaporonPresent();
      if (cost >= 0) {
        if (WebKit.viewCosts.length >= 600) WebKit.viewCosts.shift();
        WebKit.viewCosts.push(cost);
      }
    }
    if (WebKit.audioHolds.dialog && !WebKit.dialogOpen) WebKit.holdAudio('dialog', false);
    if (WebKit.framesShown++ === 0) WebKit.firstFrameAt = performance.now();
    WebKit.refreshInterval = refreshMs;
  },

  web_wait_refresh__deps: ['$WebKit'],
  web_wait_refresh: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      WebKit.refreshWaiting = wakeUp;
    });
  },

  web_take_refreshes__deps: ['$WebKit'],
  web_take_refreshes: function(times, max) {
    var count = Math.min(max, WebKit.refreshTimes.length);
    for (var i = 0; i < count; i++) HEAPF64[(times >> 3) + i] = WebKit.refreshTimes[i];
    WebKit.refreshTimes.splice(0, count);
    return count;
  },

  web_sleep: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      setTimeout(function() { wakeUp(0); }, milliseconds);
    });
  },

  web_now: function() {
    return performance.now();
  },

  web_page_active__deps: ['$WebKit'],
  web_page_active: function() {
    return WebKit.active ? 1 : 0;
  },

  // Holds the game while the page is hidden or the window has lost the focus.
  web_wait_until_active__deps: ['$WebKit'],
  web_wait_until_active: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (WebKit.active) {
        wakeUp(0);
        return;
      }
      WebKit.whenActive.push(function() { wakeUp(0); });
    });
  },

  web_read_buttons__deps: ['$WebKit'],
  web_read_buttons: function() {
    var bits = WebKit.held | WebKit.latched;
    WebKit.latched = 0;
    return bits;
  },

  web_read_position__deps: ['$WebKit'],
  web_read_position: function(x, y) {
    HEAP32[x >> 2] = WebKit.pointerX;
    HEAP32[y >> 2] = WebKit.pointerY;
  },

  web_audio_supported: function() {
    return typeof AudioBuffer === 'function' && typeof AudioContext === 'function' ? 1 : 0;
  },

  // Interleaved 16-bit PCM into a Web Audio buffer at the sound's own rate; the handle, or -1.
  web_sound_create__deps: ['$WebKit'],
  web_sound_create: function(samples, frames, channels, rate, voices) {
    try {
      var buffer = new AudioBuffer({ length: frames, numberOfChannels: channels, sampleRate: rate });
      var first = samples >> 1;
      for (var c = 0; c < channels; c++) {
        var data = new Float32Array(frames);
        for (var i = 0; i < frames; i++) data[i] = HEAP16[first + i * channels + c] / 32768;
        buffer.copyToChannel(data, c);
      }
      WebKit.sounds.push({ buffer: buffer, rate: rate, channels: channels, voices: new Array(voices).fill(null),
                           next: 0, plays: 0, due: [] });
      return WebKit.sounds.length - 1;
    } catch (error) {
      WebKit.log('sound refused by Web Audio: ' + error.name);
      return -1;
    }
  },

  // The sound's next voice in turn, cut if it still sounds, started from the beginning.
  web_sound_play__deps: ['$WebKit'],
  web_sound_play: function(handle, loop) {
    var since = performance.now();
    var sound = WebKit.sounds[handle];
    if (!sound) return;
    sound.plays++;
    var audio = WebKit.audio;
    if (!audio) return;
    var slot = sound.next;
    sound.next = (sound.next + 1) % sound.voices.length;
    var old = sound.voices[slot];
    if (old) {
      old.onended = null;
      old.stop();
    }
    var source = audio.createBufferSource();
    source.buffer = sound.buffer;
    source.loop = !!loop;
    source.connect(WebKit.output || audio.destination);
    source.onended = function() {
      if (sound.voices[slot] === source) sound.voices[slot] = null;
    };
    sound.voices[slot] = source;
    source.start();
    WebKit.noteLatency(since, 0, sound);
  },

  // A sound decoded while it plays (the game hands its blocks to web_stream_append); the handle, or -1
  // when Web Audio takes no buffer of that rate and channel count.
  web_stream_create__deps: ['$WebKit'],
  web_stream_create: function(channels, rate, voices) {
    try {
      new AudioBuffer({ length: 1, numberOfChannels: channels, sampleRate: rate });
    } catch (error) {
      WebKit.log('sound refused by Web Audio: ' + error.name);
      return -1;
    }
    WebKit.sounds.push({ buffer: null, rate: rate, channels: channels, voices: new Array(voices).fill(null),
                         next: 0, plays: 0, due: [] });
    return WebKit.sounds.length - 1;
  },

  // Starts the streamed sound's next voice in turn, cutting what it played; its slot, or -1 without audio.
  web_stream_start__deps: ['$WebKit'],
  web_stream_start: function(handle) {
    var sound = WebKit.sounds[handle];
    if (!sound || sound.buffer) return -1;
    sound.plays++;
    if (!WebKit.audio) return -1;
    var slot = sound.next;
    sound.next = (sound.next + 1) % sound.voices.length;
    if (sound.voices[slot]) sound.voices[slot].stop();
    sound.voices[slot] = WebKit.streamVoice(sound);
    return slot;
  },

  // 1 while the voice is the game's to feed (also when it ran dry); 0 once it was stopped, cut or ended.
  web_stream_sounding__deps: ['$WebKit'],
  web_stream_sounding: function(handle, slot) {
    var sound = WebKit.sounds[handle];
    return sound && sound.voices[slot] && WebKit.audio ? 1 : 0;
  },

  // Seconds of the voice scheduled beyond the audio clock (0 before its first block); negative once the
  // clock has passed the end of all it was given: the game stalled for longer than it decodes ahead.
  web_stream_ahead__deps: ['$WebKit'],
  web_stream_ahead: function(handle, slot) {
    var sound = WebKit.sounds[handle];
    var voice = sound && sound.voices[slot];
    if (!voice || !WebKit.audio || voice.next === 0) return 0;
    return voice.next - WebKit.audio.currentTime;
  },

  // The voice's next block starts `frames` frames after where the last one ended: frames the game dropped
  // because the clock passed them while the voice had run dry, so it goes on where the clock says.
  web_stream_skip__deps: ['$WebKit'],
  web_stream_skip: function(handle, slot, frames) {
    var sound = WebKit.sounds[handle];
    var voice = sound && sound.voices[slot];
    if (!voice || voice.next === 0) return;
    voice.next += frames / sound.rate;
    voice.skipped += frames / sound.rate;
  },

  // The voice's next block of interleaved 16-bit samples, scheduled right where the previous one ends;
  // `last`: the sound ends with it, and the voice is free once it has played.
  web_stream_append__deps: ['$WebKit'],
  web_stream_append: function(handle, slot, samples, frames, last) {
    var sound = WebKit.sounds[handle];
    var voice = sound && sound.voices[slot];
    var audio = WebKit.audio;
    if (!voice || !audio) return;
    if (frames <= 0) {
      // Nothing more to schedule: the voice is free once what it has scheduled has played.
      var lastSource = voice.sources[voice.sources.length - 1];
      if (!lastSource) sound.voices[slot] = null;
      else lastSource.addEventListener('ended', function() { if (sound.voices[slot] === voice) sound.voices[slot] = null; });
      return;
    }
    var buffer = new AudioBuffer({ length: frames, numberOfChannels: sound.channels, sampleRate: sound.rate });
    var first = samples >> 1;
    for (var c = 0; c < sound.channels; c++) {
      var data = new Float32Array(frames);
      for (var i = 0; i < frames; i++) data[i] = HEAP16[first + i * sound.channels + c] / 32768;
      buffer.copyToChannel(data, c);
    }
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(WebKit.output || audio.destination);
    if (voice.next === 0) {
      // A little ahead of the clock, so the first block is not late and the next one meets it exactly.
      voice.next = audio.currentTime + 0.02;
      WebKit.noteLatency(voice.since, voice.next, sound);
    }
    source.start(voice.next);
    voice.next += frames / sound.rate;
    voice.sources.push(source);
    source.onended = function() {
      var at = voice.sources.indexOf(source);
      if (at >= 0) voice.sources.splice(at, 1);
      if (last && sound.voices[slot] === voice) sound.voices[slot] = null;
    };
  },

  web_sound_stop__deps: ['$WebKit'],
  web_sound_stop: function(handle) {
    var sound = WebKit.sounds[handle];
    if (!sound) return;
    for (var i = 0; i < sound.voices.length; i++) {
      var voice = sound.voices[i];
      if (!voice) continue;
      voice.onended = null;
      voice.stop();
      sound.voices[i] = null;
    }
  },

  // The save dialog: the typed name as a new UTF-8 string (the caller frees it), or 0 when cancelled.
  web_save_dialog__deps: ['$WebKit'],
  web_save_dialog: function(title, filter, offered) {
    var titleText = UTF8ToString(title), filterText = UTF8ToString(filter), offeredText = UTF8ToString(offered);
    return Asyncify.handleSleep(function(wakeUp) {
      var dialog = document.getElementById('save-dialog');
      if (!dialog || typeof dialog.showModal !== 'function') {
        wakeUp(0);
        return;
      }
      var name = dialog.querySelector('input[name=name]');
      dialog.querySelector('.dialog-title').textContent = titleText;
      dialog.querySelector('.filter').textContent = filterText;
      name.value = offeredText;
      WebKit.runDialog(dialog, function(result) {
        if (result !== 'save') {
          wakeUp(0);
          return;
        }
        var text = name.value;
        var size = lengthBytesUTF8(text) + 1;
        var copy = _malloc(size);
        stringToUTF8(text, copy, size);
        wakeUp(copy);
      });
      name.focus();
      name.select();
    });
  },

  web_error_box__deps: ['$WebKit'],
  web_error_box: function(text, caption) {
    var message = UTF8ToString(text), title = UTF8ToString(caption);
    return Asyncify.handleSleep(function(wakeUp) {
      var box = document.getElementById('error-box');
      if (!box || typeof box.showModal !== 'function') {
        WebKit.log('error box: ' + message);
        wakeUp(0);
        return;
      }
      box.querySelector('.dialog-title').textContent = title;
      box.querySelector('.message').textContent = message;
      var reason = box.querySelector('.reason');
      if (reason) {
        reason.textContent = WebKit.errorReason;
        reason.hidden = !WebKit.errorReason;
      }
      WebKit.errorReason = '';
      WebKit.runDialog(box, function() { wakeUp(0); });
      box.querySelector('button').focus();
    });
  },

  // The file goes to the player as a download of exactly these bytes.
  web_download__deps: ['$WebKit'],
  web_download: function(name, bytes, size) {
    try {
      var blob = new Blob([HEAPU8.slice(bytes, bytes + size)], { type: 'application/octet-stream' });
      var url = URL.createObjectURL(blob);
      var link = document.createElement('a');
      link.href = url;
      link.download = UTF8ToString(name);
      link.style.display = 'none';
      document.body.appendChild(link);
      link.click();
      link.remove();
      WebKit.downloads++;
      WebKit.offerReceipt(link.download, HEAPU8.subarray(bytes, bytes + size));
      // The browser reads the blob after the click returns; it is let go once the download has it.
      setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
      return 1;
    } catch (error) {
      WebKit.log('download failed: ' + error.name);
      return 0;
    }
  },

  web_error_reason__deps: ['$WebKit'],
  web_error_reason: function(text) {
    WebKit.errorReason = UTF8ToString(text);
  },

  web_log: function(text) {
    console.info('netaporon: ' + UTF8ToString(text));
  },
});
