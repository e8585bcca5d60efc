// A stand-in for the browser's Web Audio under node, for the web backend's sound tests: a clock the test
// moves by hand, buffers that keep their samples, and sources that record when they were started and end
// once the clock passes their end (or, stopped, at the next move). What the page logs is kept.
var FakeAudio = {
  context: null,
  sources: [],   // Every source started, in order.
  logged: [],
  removed: null,
  advance: function(seconds) {
    var context = FakeAudio.context;
    context.currentTime += seconds;
    FakeAudio.sources.forEach(function(source) {
      var end = source.when + source.buffer.length / source.buffer.sampleRate;
      if (source.stopped || (!source.loop && end <= context.currentTime)) source.end();
    });
  },
};

console.info = function(text) { FakeAudio.logged.push(String(text)); };

globalThis.AudioBuffer = class {
  // The rates Chromium takes.
  constructor(options) {
    if (!(options.length > 0) || options.sampleRate < 3000 || options.sampleRate > 768000 ||
        options.numberOfChannels < 1 || options.numberOfChannels > 32) {
      throw new DOMException('unsupported buffer', 'NotSupportedError');
    }
    this.length = options.length;
    this.numberOfChannels = options.numberOfChannels;
    this.sampleRate = options.sampleRate;
    this.channels = [];
    for (var c = 0; c < options.numberOfChannels; c++) this.channels.push(new Float32Array(options.length));
  }
  copyToChannel(data, channel) { this.channels[channel].set(data); }
};

class FakeSource {
  constructor(context) {
    this.context = context;
    this.buffer = null;
    this.loop = false;
    this.onended = null;
    this.listeners = [];
    this.when = 0;
    this.stopped = false;
    this.ended = false;
  }
  connect() {}
  addEventListener(type, listener) { if (type === 'ended') this.listeners.push(listener); }
  // A start in the past is heard at once, as in the browser.
  start(when) {
    this.when = Math.max(when || 0, this.context.currentTime);
    FakeAudio.sources.push(this);
  }
  stop() { this.stopped = true; }
  end() {
    if (this.ended) return;
    this.ended = true;
    if (this.onended) this.onended();
    this.listeners.forEach(function(listener) { listener(); });
  }
}

globalThis.AudioContext = class {
  constructor(options) {
    this.sampleRate = options.sampleRate;
    this.currentTime = 0;
    this.state = 'running';
    this.destination = { connect: function() {} };
    FakeAudio.context = this;
  }
  createGain() { return { gain: { value: 1 }, connect: function() {} }; }
  createBufferSource() { return new FakeSource(this); }
  resume() { this.state = 'running'; return Promise.resolve(); }
  suspend() { this.state = 'suspended'; return Promise.resolve(); }
  close() { return Promise.resolve(); }
};
