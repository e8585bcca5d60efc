// The page's loader (a file, not inline, so a host's `Content-Security-Policy: default-src
// 'self' 'wasm-unsafe-eval'` is all the game needs). The wasm and the game's files travel gzip-packed (many
// static hosts send .wasm and .data as they lie, so packing them at build time is what makes them small on
// the wire); a host that unpacks them itself (Content-Encoding: gzip on our .gzip files) hands over the
// unpacked bytes, which are recognised by their own size and SHA-256. Each file is unpacked and used as it
// streams in: the wasm compiles from the unpacking stream and the game's files fill the runtime's buffer;
// nothing runs until every file has the size and SHA-256 the build recorded (a cut-off download is caught
// here, not by the game). The runtime is a plain same-origin script checked by its integrity hash (a script
// made from bytes in the page would need a looser policy).
var Module = (function() {
  var site = JSON.parse(document.getElementById('site').textContent);
  return {
    files: site.files,
    build: site.build,
    print: function(text) { console.info(text); },
    printErr: function(text) { console.warn(text); },
  };
})();
(function() {
  var files = Module.files;
  var cacheName = 'netaporon-' + Module.build;
  var kStartWithin = 20000;   // From the last byte to the first frame: far more than any machine needs.
  var failedOnce = false;

  // Why the game could not start, for the player: what the page found, in Japanese and English.
  var kCauses = {
    network: ['通信を確かめて、もう一度お試しください。', 'Please check your connection and try again.'],
    changed: ['サーバーから届いたファイルが、このページの作られたときのものと違います。サイトの管理者にお知らせください。',
              'The server sent a file other than the one this page was built with; please tell the site\'s owner.'],
    policy: ['このサイトのセキュリティ設定 (Content-Security-Policy) がゲームを止めています。サイトの管理者にお知らせください。',
             'The site\'s Content-Security-Policy blocks the game; please tell the site\'s owner.'],
    stalled: ['ゲームが始まりませんでした。もう一度お試しください。', 'The game did not start; please try again.'],
    browser: ['このブラウザではゲームを動かせません。', 'This browser cannot run the game.'],
  };
  function LoadError(cause, detail) {
    this.cause = cause;
    this.message = detail;
  }
  LoadError.prototype = Object.create(Error.prototype);

  function failed(error) {
    if (failedOnce) return;
    failedOnce = true;
    var cause = error instanceof LoadError ? error.cause : 'network';
    var detail = String(error && error.message || error);
    console.error('the game could not be loaded: ' + detail);
    document.getElementById('failure-cause').textContent = kCauses[cause][0];
    document.getElementById('failure-cause-en').textContent = kCauses[cause][1];
    document.getElementById('failure-detail').textContent = detail;
    document.getElementById('loading').hidden = true;
    document.getElementById('failure').hidden = false;
    document.getElementById('screen').style.visibility = 'hidden';  // Kept in the layout, under the message.
    Module.loadFailed = detail;
    Module.loadFailure = cause;
  }
  document.getElementById('retry').addEventListener('click', function() { location.reload(); });
  Module.onAbort = failed;

  // A host's Content-Security-Policy refusing something the game needs: said as such, not as a network
  // failure (WebAssembly needs 'wasm-unsafe-eval'; every file of ours comes from our own origin). What it
  // refuses to others (an extension's script, say) the game does not need; it is only remembered, as the
  // likely cause should the game then not start.
  var refused = '';
  document.addEventListener('securitypolicyviolation', function(event) {
    var what = event.blockedURI === 'wasm-eval' ? 'WebAssembly' : event.blockedURI || 'inline';
    var ours = /^https?:/.test(event.blockedURI) && new URL(event.blockedURI, location.href).origin === location.origin;
    refused = 'Content-Security-Policy ' + event.effectiveDirective + ' refused ' + what;
    if (event.blockedURI === 'wasm-eval' || ours) {
      failed(new LoadError('policy', refused + ' (the game needs: default-src \'self\' \'wasm-unsafe-eval\')'));
    } else {
      console.warn(refused);
    }
  });

  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function(b) { return (b + 256).toString(16).slice(1); }).join('');
  }
  // Without a secure context there is no SubtleCrypto: the sizes and the unpacking's own check remain.
  function sha256(bytes, expected) {
    return window.crypto && crypto.subtle ? crypto.subtle.digest('SHA-256', bytes).then(hex) : Promise.resolve(expected);
  }

  // Progress over all files' bytes on the wire, as each arrives.
  var arrived = {}, expected = {};
  function showProgress() {
    var total = 0, got = 0;
    Object.keys(expected).forEach(function(name) {
      total += expected[name];
      got += Math.min(arrived[name] || 0, expected[name]);
    });
    var bar = document.getElementById('progress');
    bar.value = total ? got / total : 0;
    document.getElementById('loading-percent').textContent = Math.floor(bar.value * 100) + '%';
  }

  // Fetches a listed file and streams its unpacked bytes to `sink(stream)` (which returns a promise of
  // what it made of them). Resolves with that once the bytes on the wire are the ones the build recorded,
  // packed or (a host unpacked them) unpacked; rejects with what was found otherwise.
  function load(name, sink) {
    var entry = files[name];
    expected[name] = entry.packed;
    // A gzip member starts 1f 8b: packed as built. Anything else: a host already unpacked it.
    var packedForm = function(chunk) { return chunk[0] === 0x1f && (chunk.length < 2 || chunk[1] === 0x8b); };
    return fetch(entry.path).then(function(response) {
      if (!response.ok) throw new LoadError('network', entry.path + ': HTTP ' + response.status);
      if (!response.body) throw new LoadError('browser', 'no streamed responses');
      // One branch is read whole here (progress, then the size and SHA-256 check); the other is unpacked
      // and used as it comes. The check ends even when the use gives up early.
      var branches = response.body.tee();
      var wire = (function() {
        var reader = branches[0].getReader(), parts = [], length = 0, form = null;
        function next() {
          return reader.read().then(function(step) {
            if (step.done) {
              var bytes = new Uint8Array(length), at = 0;
              parts.forEach(function(part) { bytes.set(part, at); at += part.length; });
              return { bytes: bytes, packed: form !== 'unpacked' };
            }
            if (form === null) {
              form = packedForm(step.value) ? 'packed' : 'unpacked';
              if (form === 'unpacked') expected[name] = entry.size;
            }
            parts.push(step.value);
            length += step.value.length;
            arrived[name] = length;
            showProgress();
            return next();
          }, function(error) {
            throw new LoadError('network', entry.path + ': cut off after ' + length + ' bytes (' + (error.message || error) + ')');
          });
        }
        return next();
      })();
      var checked = wire.then(function(got) {
        var length = got.bytes.length, packed = got.packed;
        var want = packed ? { bytes: entry.packed, sha256: entry.sha256 } : { bytes: entry.size, sha256: entry.sha256_unpacked };
        var found = entry.path + ': ' + length + ' bytes arrived ' + (packed ? 'packed' : 'already unpacked by the server');
        if (length !== want.bytes) {
          if (packed && length < want.bytes) {
            throw new LoadError('network', entry.path + ': ' + length + ' bytes arrived, ' + entry.packed + ' expected');
          }
          throw new LoadError('changed', found + ', ' + want.bytes + ' expected');
        }
        return sha256(got.bytes, want.sha256).then(function(digest) {
          if (digest !== want.sha256) throw new LoadError('changed', found + ', not the file this page was built with');
          return got.bytes;
        });
      });
      var reader = branches[1].getReader();
      var made = reader.read().then(function(first) {
        var whole = new ReadableStream({
          start: function(out) {
            if (first.done) out.close();
            else out.enqueue(first.value);
          },
          pull: function(out) {
            return reader.read().then(function(step) {
              if (step.done) out.close();
              else out.enqueue(step.value);
            });
          },
          cancel: function(reason) { return reader.cancel(reason); },
        });
        var packed = !first.done && packedForm(first.value);
        return sink(packed ? whole.pipeThrough(new DecompressionStream('gzip')) : whole, entry.size);
      });
      // A failure of the check is the cause to report; the use's own failure (a broken gzip stream, bytes
      // that are no wasm) only when the bytes were right.
      return Promise.all([checked, made.then(function(value) { return { value: value }; },
                                             function(error) { return { error: error }; })])
        .then(function(both) {
          var error = both[1].error;
          if (error) throw error instanceof LoadError ? error : new LoadError('changed', entry.path + ': ' + (error.message || error));
          keep(entry.path, both[0]);
          return both[1].value;
        });
    });
  }

  // Verified: kept for the service worker, which then need not download it again for playing offline.
  var kept = [];
  function keep(path, bytes) {
    try {
      if (!window.caches || !window.isSecureContext) return;
      kept.push(caches.open(cacheName).then(function(cache) {
        return cache.put(path, new Response(bytes, { headers: { 'Content-Type': 'application/octet-stream' } }));
      }).catch(function() {}));
    } catch (error) {
      // An opaque origin (a sandbox without allow-same-origin) has no storage: nothing to keep.
    }
  }

  // The unpacked bytes into one buffer of the size the build recorded (more is an error at once).
  function fill(buffer) {
    return function(stream, size) {
      var view = new Uint8Array(buffer), at = 0, reader = stream.getReader();
      function next() {
        return reader.read().then(function(step) {
          if (step.done) {
            if (at !== size) throw new LoadError('changed', 'unpacked to ' + at + ' bytes, ' + size + ' expected');
            return buffer;
          }
          if (at + step.value.length > size) {
            reader.cancel();
            throw new LoadError('changed', 'unpacks to more than ' + size + ' bytes');
          }
          view.set(step.value, at);
          at += step.value.length;
          return next();
        });
      }
      return next();
    };
  }
  // The wasm compiled as its bytes come out of the unpacking (counted: exactly the recorded size).
  function compile(stream, size) {
    var at = 0;
    var counted = stream.pipeThrough(new TransformStream({
      transform: function(chunk, out) {
        at += chunk.length;
        if (at > size) throw new LoadError('changed', 'unpacks to more than ' + size + ' bytes');
        out.enqueue(chunk);
      },
      flush: function() {
        if (at !== size) throw new LoadError('changed', 'unpacked to ' + at + ' bytes, ' + size + ' expected');
      },
    }));
    var response = new Response(counted, { headers: { 'Content-Type': 'application/wasm' } });
    var compiled = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(response)
      : response.arrayBuffer().then(function(bytes) { return WebAssembly.compile(bytes); });
    return compiled.catch(function(error) {
      // A policy without 'wasm-unsafe-eval' refuses the compiling itself.
      if (/Content.Security.Policy|unsafe-eval/i.test(error.message)) {
        throw new LoadError('policy', 'Content-Security-Policy refused WebAssembly (the game needs: default-src \'self\' \'wasm-unsafe-eval\')');
      }
      throw error;
    });
  }

  // The bar goes once the first frame is on the canvas (or the page says something else: a notice).
  function started() {
    var status = Module.kitStatus && Module.kitStatus();
    return failedOnce || !document.getElementById('notice').hidden || (status && status.frames > 0);
  }
  function whenStarted() {
    if (started()) document.getElementById('loading').hidden = true;
    else requestAnimationFrame(whenStarted);
  }
  // No first frame long after the last byte: said, not left at "starting" for ever. The wait counts only
  // while the page shows (a page opened in the background starts when seen), and runs on a timer, since
  // a runtime that never draws may also leave the animation frames idle.
  var lastByteAt = 0;
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'visible' && lastByteAt) lastByteAt = Math.max(lastByteAt, performance.now());
  });
  function watchStart() {
    setTimeout(function() {
      if (started()) return;
      if (document.visibilityState !== 'visible' || performance.now() - lastByteAt < kStartWithin) {
        watchStart();
        return;
      }
      var detail = 'no first frame ' + kStartWithin / 1000 + ' s after the files arrived';
      failed(refused ? new LoadError('policy', detail + ' (' + refused + ')') : new LoadError('stalled', detail));
    }, Math.max(500, lastByteAt + kStartWithin - performance.now()));
  }

  function start() {
    if (typeof DecompressionStream !== 'function' || typeof TransformStream !== 'function' || typeof WebAssembly !== 'object') {
      failed(new LoadError('browser', 'no DecompressionStream, TransformStream or WebAssembly'));
      return;
    }
    var data = new ArrayBuffer(files['game.data'].size);
    var wasm = load('game.wasm', compile);
    var dataIn = load('game.data', fill(data));
    var all = Promise.all([wasm, dataIn]);
    // The runtime asks for the game's files as it starts and gets this buffer, filled by the time the
    // wasm is handed over (it runs nothing before that).
    Module.getPreloadedPackage = function() { return data; };
    Module.instantiateWasm = function(imports, receive) {
      all.then(function(loaded) {
        return WebAssembly.instantiate(loaded[0], imports).then(function(instance) { receive(instance, loaded[0]); });
      }).catch(failed);
      return {};
    };
    var runtime = document.createElement('script');
    runtime.src = files['game.js'].path;
    runtime.integrity = files['game.js'].integrity;
    runtime.crossOrigin = 'anonymous';
    runtime.onerror = function() { failed(new LoadError('network', files['game.js'].path + ': the runtime did not load')); };
    document.body.appendChild(runtime);
    all.then(function() {
      lastByteAt = performance.now();
      document.getElementById('loading-text').textContent = '起動中';
      document.getElementById('loading-text-en').textContent = 'Starting';
      requestAnimationFrame(whenStarted);
      watchStart();
      // The copy for playing offline, once this visit's files are in.
      if ('serviceWorker' in navigator && window.isSecureContext) {
        Promise.all(kept).then(function() { return navigator.serviceWorker.register('sw.js'); }).catch(function(error) {
          console.warn('no offline copy: ' + error.message);
        });
      }
    }).catch(failed);
  }

  // One game per browser profile: a second tab waits for the first before it fetches anything (the kit
  // takes the lock itself once the game runs; this only spares the download).
  function lockHeld() {
    try {
      if (!navigator.locks || !navigator.locks.query) return Promise.resolve(null);
      return navigator.locks.query().then(function(state) {
        var held = (state.held || []).filter(function(lock) { return /^netaporon:/.test(lock.name); });
        return held.length ? held[0].name : null;
      }).catch(function() { return null; });
    } catch (error) {
      return Promise.resolve(null);  // An opaque origin has no locks.
    }
  }
  lockHeld().then(function(name) {
    if (!name) {
      start();
      return;
    }
    var notice = document.getElementById('notice');
    notice.textContent = 'ネタポロンはほかのタブで開いています。そのタブを閉じると、ここで始まります。\n' +
                         'Netaporon is open in another tab. It starts here when that tab is closed.';
    notice.hidden = false;
    document.getElementById('loading').hidden = true;
    document.getElementById('screen').style.visibility = 'hidden';
    // Once the other tab lets go, this page starts afresh.
    navigator.locks.request(name, function() { location.reload(); }).catch(function() {});
  });
})();
