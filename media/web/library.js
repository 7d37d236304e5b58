// The browser platform's JavaScript side (linked with --js-library): what the page gives that
// <emscripten/html5.h> does not: the caption, the hint, full screen on a user's gesture with
// Escape and the logo keys kept by the Keyboard Lock API, changes of the device pixel ratio,
// and a 2D canvas for the CPU renderer's picture. The page's elements: canvas#screen and #hint.

mergeInto(LibraryManager.library, {
  $moirePage: {
    gestures: null,         // the listeners that take the full screen, while the display is shown
    escapeLeft: false,      // full screen was left by Escape where no keyboard lock kept it
    context2d: null,
    picture: null,          // the CPU renderer's picture at 640 x 480, before it is scaled
    pictureData: null,
    lentData: null,         // the drawing buffer's pixels that the CPU renderer composes into
    screen: function () { return document.getElementById('screen'); },
    hint: function (shown) {
      var hint = document.getElementById('hint');
      if (hint) hint.hidden = !shown;
    },
    lockedKeys: ['Escape', 'MetaLeft', 'MetaRight'],  // Alt and Tab stay the system's
    wake: null,             // resumes the frame loop that waits for the next frame
    frameRequest: 0,        // the animation frame that it waits for
    frameCome: function () {
      var wake = moirePage.wake;
      moirePage.wake = null;
      moirePage.frameRequest = 0;
      if (wake) wake();
    },
    hiddenListened: false,
    ratioQuery: null,       // matches the device pixel ratio as it stands, while watched
    ratioChanged: false,
    ratioCame: function () {
      moirePage.ratioChanged = true;
      moirePage.watchRatio(true);
    },
    // A media query matches one ratio only, so each change arms a new one for the next.
    watchRatio: function (on) {
      var page = moirePage;
      if (page.ratioQuery) page.ratioQuery.removeEventListener('change', page.ratioCame);
      page.ratioQuery = on ? matchMedia('(resolution: ' + devicePixelRatio + 'dppx)') : null;
      if (on) page.ratioQuery.addEventListener('change', page.ratioCame);
      else page.ratioChanged = false;
    },
    keyboardLock: function () { return navigator.keyboard && navigator.keyboard.lock ? navigator.keyboard : null; },
  },

  // The browser's next frame; at once when the page is or becomes hidden, where none comes. The
  // loop waits for it every frame, so the wait is made of what lasts: one listener for the
  // page's life, and no promise. Everything but the listener happens inside handleSleep, which
  // Asyncify calls again on resuming.
  moire_next_frame__deps: ['$moirePage'],
  moire_next_frame: function () {
    var page = moirePage;
    if (!page.hiddenListened) {
      page.hiddenListened = true;
      document.addEventListener('visibilitychange', function () {
        if (page.frameRequest) cancelAnimationFrame(page.frameRequest);
        page.frameCome();
      });
    }
    Asyncify.handleSleep(function (wakeUp) {
      if (document.hidden) return wakeUp();
      page.wake = wakeUp;
      page.frameRequest = requestAnimationFrame(page.frameCome);
    });
  },

  moire_frame_parameter: function (text, size) {
    var value = new URLSearchParams(location.search).get('frame');
    if (value === null) return 0;
    stringToUTF8(value, text, size);
    return 1;
  },

  // Browsers grant full screen only inside a user's gesture, so the first key press or click
  // asks for it. In full screen the Keyboard Lock API keeps Escape from the browser, which would
  // otherwise spend it on leaving full screen, and the logo keys from the system; without that
  // API, leaving full screen while the page is in front counts as Escape.
  moire_show__deps: ['$moirePage'],
  moire_show: function (title) {
    document.title = UTF8ToString(title);
    var page = moirePage;
    var request = function () {
      if (document.fullscreenElement || !document.documentElement.requestFullscreen) return;
      document.documentElement.requestFullscreen().catch(function () {});
    };
    var changed = function () {
      var lock = page.keyboardLock();
      if (document.fullscreenElement) {
        page.hint(false);
        if (lock) lock.lock(page.lockedKeys).catch(function () {});
        return;
      }
      page.hint(true);
      if (lock) lock.unlock();
      else if (document.visibilityState === 'visible' && document.hasFocus()) page.escapeLeft = true;
    };
    page.gestures = { keydown: request, pointerdown: request, fullscreenchange: changed };
    for (var kind in page.gestures) document.addEventListener(kind, page.gestures[kind]);
    page.hint(true);
  },

  moire_hide__deps: ['$moirePage'],
  moire_hide: function () {
    var page = moirePage;
    if (page.gestures)
      for (var kind in page.gestures) document.removeEventListener(kind, page.gestures[kind]);
    page.gestures = null;
    page.escapeLeft = false;
    page.hint(false);
    var lock = page.keyboardLock();
    if (lock) lock.unlock();
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
  },

  moire_take_escape_left__deps: ['$moirePage'],
  moire_take_escape_left: function () {
    var left = moirePage.escapeLeft;
    moirePage.escapeLeft = false;
    return left;
  },

  moire_page_focused: function () {
    return document.hasFocus();
  },

  moire_watch_ratio__deps: ['$moirePage'],
  moire_watch_ratio: function (on) {
    moirePage.watchRatio(on);
  },

  moire_take_ratio_changed__deps: ['$moirePage'],
  moire_take_ratio_changed: function () {
    var changed = moirePage.ratioChanged;
    moirePage.ratioChanged = false;
    return changed;
  },

  // A canvas keeps the kind of the first context it gave: after a WebGL context, a 2D one needs
  // a fresh canvas in the same place.
  moire_renew_canvas__deps: ['$moirePage'],
  moire_renew_canvas: function () {
    var old = moirePage.screen();
    var fresh = old.cloneNode(false);
    old.replaceWith(fresh);
    if (Module['canvas'] === old) Module['canvas'] = fresh;
    moirePage.context2d = null;
    moirePage.picture = null;
  },

  moire_make_2d__deps: ['$moirePage'],
  moire_make_2d: function () {
    var context = moirePage.screen().getContext('2d', { alpha: false });
    if (!context) return false;
    moirePage.context2d = context;
    return true;
  },

  // The drawing buffer's pixels as the CPU renderer composed them, opaque, in ImageData's byte
  // order; only the part that changed is put into the canvas.
  moire_show_lent__deps: ['$moirePage'],
  moire_show_lent: function (pixels, width, height, left, top, partWidth, partHeight) {
    var page = moirePage;
    var context = page.context2d;
    if (!context) return;
    var data = page.lentData;
    if (!data || data.data.buffer !== HEAPU8.buffer || data.data.byteOffset !== pixels ||
        data.width !== width || data.height !== height) {
      page.lentData = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    }
    context.putImageData(page.lentData, 0, 0, left, top, partWidth, partHeight);
  },

  // The picture comes opaque, in ImageData's byte order (red, green, blue, alpha), and the
  // ImageData is a view of the module's memory, made anew only where that memory has grown.
  // Scaled pictures go through a canvas of their own, drawn without smoothing.
  moire_show_pixels__deps: ['$moirePage'],
  moire_show_pixels: function (colours, width, height, left, top, scale, whole) {
    var page = moirePage;
    var context = page.context2d;
    if (!context) return;
    var data = page.pictureData;
    if (!data || data.data.buffer !== HEAPU8.buffer || data.data.byteOffset !== colours ||
        data.width !== width || data.height !== height) {
      page.pictureData = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, colours, width * height * 4), width, height);
      page.picture = null;
    }
    if (whole) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, context.canvas.width, context.canvas.height);
    }
    if (scale === 1) {
      context.putImageData(page.pictureData, left, top);
      return;
    }
    if (!page.picture) {
      page.picture = document.createElement('canvas');
      page.picture.width = width;
      page.picture.height = height;
    }
    page.picture.getContext('2d').putImageData(page.pictureData, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(page.picture, left, top, width * scale, height * scale);
  },
});
