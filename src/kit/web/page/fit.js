// The page around the game (a file, not inline, so a host's strict Content-Security-Policy allows it): the
// canvas as large as the window allows, placed by the same rule as the desktop's fullscreen: a whole number
// of device pixels per game pixel where that fills three quarters of the room's limiting side, else the
// fitting size. A whole scale is the canvas itself, drawn nearest-neighbour; the fitting size is #view over
// it, the canvas enlarged nearest-neighbour to the next whole scale and reduced smoothly from there, so
// every game pixel shows as wide as the next. The canvas stays where it is underneath (transparent),
// taking the pointer. The controls go beside the game or below it (whichever leaves the game larger), or
// behind one small button in a frame about the game's own size; the touch help and control show on touch
// screens.
(function() {
  var kWidth = 640, kHeight = 480;
  var body = document.body, stage = document.getElementById('stage');
  var canvas = document.getElementById('screen'), side = document.getElementById('side');
  var menu = document.getElementById('menu-button');
  var view = document.getElementById('view'), viewContext = view.getContext('2d', { alpha: false });
  var enlarged = document.createElement('canvas'), enlargedContext = enlarged.getContext('2d', { alpha: false });
  var shown = null;  // The presentation drawn now, in device pixels.
  // The picture for a room of width x height device pixels: { whole, width, height, exact }.
  function presentationFor(width, height) {
    width = Math.floor(width);
    height = Math.floor(height);
    if (width <= 0 || height <= 0) return { whole: 1, width: 0, height: 0, exact: false };
    var widthLimits = width * kHeight <= height * kWidth;
    var whole = Math.min(Math.floor(width / kWidth), Math.floor(height / kHeight));
    if (whole >= 1 && (widthLimits ? 4 * kWidth * whole >= 3 * width : 4 * kHeight * whole >= 3 * height))
      return { whole: whole, width: kWidth * whole, height: kHeight * whole, exact: true };
    var w = widthLimits ? width : Math.floor(height * kWidth / kHeight);
    var h = widthLimits ? Math.floor(width * kHeight / kWidth) : height;
    for (whole = 1; kWidth * whole < w || kHeight * whole < h; whole++) {}
    return { whole: whole, width: w, height: h, exact: false };
  }
  function pictureFor(width, height) {
    var ratio = window.devicePixelRatio || 1;
    return presentationFor(width * ratio, height * ratio);
  }
  // Draws the canvas into #view when the presentation is the fitting size; kit_web.js calls it after
  // each frame. Returns the milliseconds it took, or -1 when the canvas shows itself.
  function present() {
    if (!shown || shown.exact || view.hidden) return -1;
    var started = performance.now();
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(canvas, 0, 0, enlarged.width, enlarged.height);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'low';  // Bilinear.
    viewContext.drawImage(enlarged, 0, 0, view.width, view.height);
    return performance.now() - started;
  }
  function fit() {
    var root = document.documentElement;
    var width = root.clientWidth, height = root.clientHeight, picture;
    var ratio = window.devicePixelRatio || 1;
    if (document.fullscreenElement === stage) {
      picture = pictureFor(window.innerWidth, window.innerHeight);
    } else {
      var kGap = 16;
      body.classList.remove('compact');
      body.classList.add('wide');
      var beside = pictureFor(width - side.offsetWidth - 2 * kGap, height - kGap);
      body.classList.remove('wide');
      var below = pictureFor(width - kGap, height - side.offsetHeight - 2 * kGap);
      body.classList.toggle('wide', beside.width > below.width);
      picture = beside.width > below.width ? beside : below;
      // A frame about the game's own size (a portal's iframe of 640x480): the game alone at 1:1, the
      // controls behind one small button, rather than the game shrunk to make room for them.
      var alone = pictureFor(width, height);
      if (picture.width < kWidth * ratio && alone.exact && alone.width >= kWidth * ratio &&
          width < kWidth + 200 && height < kHeight + 160) {
        body.classList.remove('wide');
        body.classList.add('compact');
        picture = alone;
      }
    }
    menu.hidden = !body.classList.contains('compact');
    if (menu.hidden) setMenuOpen(false);
    canvas.style.width = picture.width / ratio + 'px';
    canvas.style.height = picture.height / ratio + 'px';
    var smooth = !picture.exact && picture.width > 0 && canvas.style.visibility !== 'hidden';
    view.hidden = !smooth;
    canvas.style.opacity = smooth ? '0' : '';
    if (smooth) {
      if (view.width !== picture.width || view.height !== picture.height) {
        view.width = picture.width;
        view.height = picture.height;
      }
      if (enlarged.width !== kWidth * picture.whole) {
        enlarged.width = kWidth * picture.whole;
        enlarged.height = kHeight * picture.whole;
      }
      view.style.width = canvas.style.width;
      view.style.height = canvas.style.height;
      view.style.left = canvas.offsetLeft + 'px';
      view.style.top = canvas.offsetTop + 'px';
    }
    shown = picture;
    present();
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
  window.netaporonPresent = present;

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

