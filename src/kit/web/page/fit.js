// The page around the game (a file, not inline, so a host's strict Content-Security-Policy allows it): the
// canvas as large as the window allows with its pixels square (a whole number of device pixels per game pixel
// where that still fills three quarters of the room, else the fitting size, drawn nearest-neighbour), the
// controls beside it or below it (whichever leaves the game larger), fullscreen at the largest whole scale,
// and the touch help and control for touch screens.
(function() {
  var kWidth = 640, kHeight = 480;
  var body = document.body, stage = document.getElementById('stage');
  var canvas = document.getElementById('screen'), side = document.getElementById('side');
  var menu = document.getElementById('menu-button');
  function scaleFor(width, height, whole) {
    var ratio = window.devicePixelRatio || 1;
    var fitting = Math.max(0, Math.min(width * ratio / kWidth, height * ratio / kHeight));
    var largestWhole = Math.floor(fitting);
    if (largestWhole >= 1 && (whole || largestWhole >= 0.75 * fitting)) return largestWhole / ratio;
    return fitting / ratio;
  }
  function fit() {
    var root = document.documentElement;
    var width = root.clientWidth, height = root.clientHeight, scale;
    if (document.fullscreenElement === stage) {
      scale = scaleFor(window.innerWidth, window.innerHeight, true);
    } else {
      var kGap = 16;
      body.classList.remove('compact');
      body.classList.add('wide');
      var beside = scaleFor(width - side.offsetWidth - 2 * kGap, height - kGap, false);
      body.classList.remove('wide');
      var below = scaleFor(width - kGap, height - side.offsetHeight - 2 * kGap, false);
      body.classList.toggle('wide', beside > below);
      scale = Math.max(beside, below);
      // A frame about the game's own size (a portal's iframe of 640x480): the game alone at 1:1, the
      // controls behind one small button, rather than the game shrunk to make room for them.
      var alone = scaleFor(width, height, true);
      if (scale * (window.devicePixelRatio || 1) < 1 && alone * (window.devicePixelRatio || 1) >= 1 &&
          width < kWidth + 200 && height < kHeight + 160) {
        body.classList.remove('wide');
        body.classList.add('compact');
        scale = alone;
      }
    }
    menu.hidden = !body.classList.contains('compact');
    if (menu.hidden) setMenuOpen(false);
    // Rounded down to a device pixel, so the layout never outgrows the window by a fraction.
    var ratio = window.devicePixelRatio || 1;
    canvas.style.width = Math.floor(kWidth * scale * ratio) / ratio + 'px';
    canvas.style.height = Math.floor(kHeight * scale * ratio) / ratio + 'px';
  }
  function setMenuOpen(open) {
    body.classList.toggle('menu-open', open);
    menu.setAttribute('aria-expanded', open ? 'true' : 'false');
  }
  menu.addEventListener('click', function() { setMenuOpen(!body.classList.contains('menu-open')); });
  // The open menu closes when the game is played again.
  canvas.addEventListener('pointerdown', function() { setMenuOpen(false); });
  window.addEventListener('resize', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  document.addEventListener('fullscreenchange', fit);
  window.netaporonFit = fit;

  // Touch screens get the touch help and the right-click control: at once when the device says it has
  // one, else at the first touch.
  function touchFound() {
    if (body.classList.contains('touch')) return;
    body.classList.add('touch');
    fit();
  }
  if ((window.matchMedia && matchMedia('(any-pointer: coarse)').matches) || navigator.maxTouchPoints > 0) touchFound();
  window.addEventListener('pointerdown', function(event) { if (event.pointerType === 'touch') touchFound(); }, true);

  var fullscreen = document.getElementById('fullscreen-button');
  if (!document.fullscreenEnabled) fullscreen.hidden = true;
  fullscreen.addEventListener('click', function() {
    var change = document.fullscreenElement ? document.exitFullscreen() : stage.requestFullscreen();
    if (change && change.catch) change.catch(function(error) { console.warn('fullscreen refused: ' + error.message); });
  });
  fit();
})();

