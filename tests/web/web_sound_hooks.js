// What the web backend's sound tests ask of the page and of the stand-in Web Audio (fake_web_audio.js).
mergeInto(LibraryManager.library, {
  // The audio context, as the player's first press makes it.
  test_audio_start__deps: ['$WebKit'],
  test_audio_start: function() { WebKit.startAudio(); },
  // A browser without Web Audio (1), or with it again (0).
  test_audio_remove: function(gone) {
    if (gone) {
      FakeAudio.removed = [globalThis.AudioBuffer, globalThis.AudioContext];
      delete globalThis.AudioBuffer;
      delete globalThis.AudioContext;
    } else if (FakeAudio.removed) {
      globalThis.AudioBuffer = FakeAudio.removed[0];
      globalThis.AudioContext = FakeAudio.removed[1];
    }
  },
  test_audio_advance: function(seconds) { FakeAudio.advance(seconds); },
  test_audio_now: function() { return FakeAudio.context.currentTime; },
  // The buffer sources started so far (blocks of streamed voices and plays of held sounds), in order.
  test_audio_sources: function() { return FakeAudio.sources.length; },
  test_audio_source_start: function(i) { return FakeAudio.sources[i].when; },
  test_audio_source_frames: function(i) { return FakeAudio.sources[i].buffer.length; },
  test_audio_source_sample: function(i, frame) {
    return Math.round(FakeAudio.sources[i].buffer.channels[0][frame] * 32768);
  },
  // The voices the page gave the sound, and those sounding now as Module.kitStatus() tells.
  test_audio_voices__deps: ['$WebKit'],
  test_audio_voices: function(handle) { return WebKit.sounds[handle].voices.length; },
  test_audio_sounding__deps: ['$WebKit'],
  test_audio_sounding: function(handle) { return WebKit.status().sounds[handle - 1].sounding; },
  test_logged: function(text) {
    var wanted = UTF8ToString(text);
    return FakeAudio.logged.some(function(line) { return line.indexOf(wanted) >= 0; }) ? 1 : 0;
  },
});
