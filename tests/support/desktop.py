"""A private X desktop for driving the real game: Xvfb (display picked with -displayfd), openbox,
xdotool for input and ImageMagick's `import` for reading the window's pixels.

Everything started here is stopped again when the `with Desktop() as d:` block ends, also on failure.
Only Python's standard library is used. A test script finds this module with
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

WIDTH, HEIGHT = 640, 480
WHITE = b"\xff\xff\xff"


class TimedOut(AssertionError):
    pass


class ShotFailed(AssertionError):
    """The window could not be read whole (say, while it is being mapped)."""


def wait_until(condition, timeout, what, interval=0.05):
    """Polls condition() until it returns something truthy; fails with `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimedOut("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Game:
    """One running copy of the game, its window and what it writes."""

    def __init__(self, desktop, process, workdir):
        self.desktop = desktop
        self.process = process
        self.workdir = workdir
        self.window = None

    @property
    def pid(self):
        return self.process.pid

    def wait_window(self, timeout=20):
        """Waits until the game's window, its only one, is mapped; returns its X id."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError("the game exited with %d before showing a window" % self.process.returncode)
            ids = self.desktop.window_ids(self.pid)
            return ids[0] if len(ids) == 1 else None
        self.window = wait_until(find, timeout, "the game's window")
        return self.window

    def windows(self):
        """The game's visible windows as {id: title}; fails once the game has exited."""
        if self.process.poll() is not None:
            raise AssertionError("the game exited with %d" % self.process.returncode)
        return self.desktop.windows(self.pid)

    def wait_dialog(self, accept, timeout, what):
        """Waits for a visible window of the game besides its main one for which accept(id, title) holds.
        accept sees every such window each time (so it may fail on one it must never meet); returns the
        first accepted id."""
        def find():
            accepted = [w for w, title in self.windows().items() if w != self.window and accept(w, title)]
            return accepted[0] if accepted else None
        return wait_until(find, timeout, what)

    def shot(self):
        """The window's client area as 640 x 480 RGB bytes."""
        return self.desktop.shot(self.window)

    def wait_frame(self, predicate, timeout, what, interval=0.1):
        """Takes screenshots until predicate(shot) holds; returns that shot."""
        def attempt():
            try:
                pixels = self.shot()
            except ShotFailed:
                return None
            return pixels if predicate(pixels) else None
        return wait_until(attempt, timeout, what, interval=interval)

    def wait_pixels(self, expected, timeout, what):
        """Waits until the window shows exactly `expected` (RGB bytes); says by how many pixels it differs
        when it never does."""
        try:
            self.wait_frame(lambda pixels: pixels == expected, timeout, what)
        except AssertionError:
            raise AssertionError("%s: the window differs in %d pixels"
                                 % (what, differing_pixels(self.shot(), expected))) from None

    def wait_still(self, timeout, what):
        """Takes screenshots until two in a row are the same and not all black; returns that one."""
        previous = [None]

        def still(pixels):
            same = pixels == previous[0]
            previous[0] = pixels
            return same and any(pixels)
        return self.wait_frame(still, timeout, what)

    def shot_sized(self, width, height):
        """The window's client area as width x height RGB bytes (a window larger than the canvas)."""
        return self.desktop.shot(self.window, width, height)

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.desktop.run(["xwininfo", "-id", self.window])
        value = {}
        for line in info.splitlines():
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
        return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
                int(value["Width"]), int(value["Height"]))

    def click(self, x, y, button=1):
        self.desktop.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", str(button)])

    def click_burst(self, x, y, count, delay_ms):
        """`count` quick left clicks at one point, `delay_ms` apart."""
        self.desktop.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y),
                          "click", "--repeat", str(count), "--delay", str(delay_ms), "1"], timeout=60)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimedOut("the game did not exit within %g s" % timeout)

    def close_by_alt_f4(self, timeout=5):
        """Closes the game as a player does: its window brought to the front, then Alt+F4 pressed for the
        window manager to see (keys sent to the window itself would reach only the game, which ignores
        them, or race its closing); returns the exit status."""
        self.desktop.run(["xdotool", "windowactivate", "--sync", self.window])
        self.desktop.run(["xdotool", "key", "alt+F4"])
        return self.wait_exit(timeout)

    def cpu_ticks(self):
        """utime + stime of the game, in clock ticks."""
        with open("/proc/%d/stat" % self.pid) as fh:
            fields = fh.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def log(self, missing_ok=True):
        """The game's Log.txt so far; "" while there is none, unless missing_ok is False."""
        try:
            with open(os.path.join(self.workdir, "Log.txt"), "rb") as fh:
                return fh.read().decode("cp932", "replace")
        except OSError:
            if not missing_ok:
                raise
            return ""


class Desktop:
    """Xvfb + openbox on a display of their own, with a throw-away HOME and runtime directory.

    env: variables to set for everything started on it, over the defaults; None unsets one.
    """

    def __init__(self, game_dir, depth=24, width=1024, height=768, env=None):
        self.game_dir = os.path.abspath(game_dir)
        self.depth, self.width, self.height = depth, width, height
        self.overrides = dict(env or {})
        self.processes = []
        self.tmp = None
        self.env = None

    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="netaporon-desktop-")
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ)
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory",
                   SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=os.path.join(home, ".config"))
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "NETAPORON_FRAME_TIMES"):
            env.pop(name, None)
        for name, value in self.overrides.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        try:
            read_end, write_end = os.pipe()
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 "%dx%dx%d" % (self.width, self.height, self.depth), "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            self.processes.append(xvfb)
            os.close(write_end)
            number = b""
            with os.fdopen(read_end, "rb") as reader:
                while not number.endswith(b"\n"):
                    chunk = reader.read(1)
                    if not chunk:
                        raise AssertionError("Xvfb did not report its display")
                    number += chunk
            env["DISPLAY"] = ":" + number.decode().strip()
            self.env = env
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
            self.processes.append(wm)
            wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                       self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                       10, "openbox to manage the display")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        self.processes = []
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def run(self, argv, check=True, timeout=20, env=None):
        result = subprocess.run(argv, env=env or self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
        return result.stdout.decode(errors="replace")

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def type_line(self, text):
        """Replaces what the focused text field holds with text, then presses Return."""
        self.xdotool("key", "ctrl+a")  # A name field starts with the offered name selected, or empty.
        # The chooser's completion popup can take keys while it opens: give it time after each folder.
        folder, slash, name = text.rpartition("/")
        if slash:
            self.xdotool("type", "--delay", 40, folder + slash)
            time.sleep(0.7)
        self.xdotool("type", "--delay", 40, name)
        time.sleep(0.5)  # The completion popup would swallow an earlier Return.
        self.xdotool("key", "Return")

    def window_ids(self, pid):
        """The visible windows of a process (by its _NET_WM_PID)."""
        return self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False).split()

    def windows(self, pid):
        """The visible windows of a process, as {id: title} (the UTF-8 _NET_WM_NAME)."""
        return {w: self.run(["xdotool", "getwindowname", w], check=False).strip() for w in self.window_ids(pid)}

    def start(self, program, workdir=None, env=None, **popen):
        """Starts an X client; it is stopped with the desktop."""
        full_env = dict(self.env)
        full_env.update(env or {})
        process = subprocess.Popen(program, cwd=workdir, env=full_env, start_new_session=True, **popen)
        self.processes.append(process)
        return process

    def start_game(self, env=None, workdir=None, program=None, stderr=subprocess.DEVNULL):
        """Starts the game in a working directory of its own (its own Log.txt) beside the staged assets,
        or in workdir as it is. program: the command line, by default the staged game."""
        if workdir is None:
            workdir = tempfile.mkdtemp(prefix="game-", dir=self.tmp)
            for folder in ("img", "sound"):
                os.symlink(os.path.join(self.game_dir, folder), os.path.join(workdir, folder))
        process = self.start(program or [os.path.join(self.game_dir, "netaporon")], workdir=workdir, env=env,
                             stdout=subprocess.DEVNULL, stderr=stderr)
        return Game(self, process, workdir)

    def shot(self, window, width=WIDTH, height=HEIGHT):
        raw = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20).stdout
        if len(raw) != width * height * 3:
            raise ShotFailed("screenshot of %s has %d bytes, not a %dx%d RGB image" % (window, len(raw), width, height))
        return raw

    def set_xft_dpi(self, dpi):
        """Sets the desktop's Xft.dpi resource, as a desktop's scale setting does (for programs started later)."""
        self.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                  "Xft.dpi:\t%d\n" % dpi])

    def save_screen(self, path):
        """The whole screen as a picture file."""
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=20)


def png_to_rgb(path, env=None, channels="rgb"):
    """A picture file as raw RGB (or with channels="rgba", RGBA) bytes (ImageMagick)."""
    return subprocess.run(["convert", path, "-depth", "8", channels + ":-"], env=env, stdout=subprocess.PIPE,
                          check=True, timeout=20).stdout


def differing_pixels(a, b):
    """How many pixels of two RGB pictures differ (over their common length)."""
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


def region(pixels, x1, y1, x2, y2):
    """The RGB bytes of x1 <= x < x2, y1 <= y < y2, row by row."""
    return b"".join(pixels[(y * WIDTH + x1) * 3:(y * WIDTH + x2) * 3] for y in range(y1, y2))


def white_pixels(pixels, x1, y1, x2, y2):
    data = region(pixels, x1, y1, x2, y2)
    return sum(1 for i in range(0, len(data), 3) if data[i:i + 3] == WHITE)


def in_visit(pixels):
    """A visit prints its white clock in the top strip; the title has none there."""
    return white_pixels(pixels, 0, 0, 80, 16) > 20


def on_bill(pixels):
    """The bill's two white click hints stand at rows 96..128, where a visit shows only lane wood."""
    return white_pixels(pixels, 0, 96, 200, 128) > 200


def enlarge(pixels, scale, width, height, x=0, y=0):
    """A 640 x 480 RGB picture enlarged `scale` times with exact square pixels, at (x, y) in a black picture
    of width x height: what a whole-factor view with black bars shows."""
    black_row = b"\0" * (width * 3)
    rows = [black_row] * height
    for cy in range(HEIGHT):
        line = pixels[cy * WIDTH * 3:(cy + 1) * WIDTH * 3]
        wide = b"".join(line[i:i + 3] * scale for i in range(0, len(line), 3))
        full = b"\0" * (x * 3) + wide + b"\0" * ((width - x - WIDTH * scale) * 3)
        for k in range(scale):
            rows[y + cy * scale + k] = full
    return b"".join(rows)


def shrink(pixels, scale, width, x=0, y=0):
    """The 640 x 480 canvas back out of a view enlarged `scale` times at (x, y): one pixel of each square."""
    return b"".join(pixels[((y + cy * scale) * width + x + cx * scale) * 3:((y + cy * scale) * width + x + cx * scale) * 3 + 3]
                    for cy in range(HEIGHT) for cx in range(WIDTH))


def picture_box(pixels, width, height):
    """(x1, y1, x2, y2): the smallest box holding every non-black pixel of a width x height RGB picture."""
    rows = [y for y in range(height) if pixels[y * width * 3:(y + 1) * width * 3].strip(b"\0")]
    if not rows:
        return None
    x1, x2 = width, 0
    for y in rows:
        line = pixels[y * width * 3:(y + 1) * width * 3]
        left = (len(line) - len(line.lstrip(b"\0"))) // 3
        right = (len(line.rstrip(b"\0")) + 2) // 3
        x1, x2 = min(x1, left), max(x2, right)
    return x1, rows[0], x2, rows[-1] + 1


def sample_canvas(pixels, width, box):
    """The 640 x 480 canvas as near as a smoothly reduced picture at box (x1, y1, x2, y2) gives it back: the
    picture pixel at each canvas pixel's centre (blended a little with its neighbours at their edges)."""
    x1, y1, x2, y2 = box
    columns = [x1 + (2 * cx + 1) * (x2 - x1) // (2 * WIDTH) for cx in range(WIDTH)]
    out = bytearray()
    for cy in range(HEIGHT):
        row = y1 + (2 * cy + 1) * (y2 - y1) // (2 * HEIGHT)
        line = pixels[row * width * 3:(row + 1) * width * 3]
        for x in columns:
            out += line[x * 3:x * 3 + 3]
    return bytes(out)


def canvas_to_screen(box, cx, cy):
    """The screen pixel at the centre of canvas pixel (cx, cy) in a picture at box."""
    x1, y1, x2, y2 = box
    return x1 + (2 * cx + 1) * (x2 - x1) // (2 * WIDTH), y1 + (2 * cy + 1) * (y2 - y1) // (2 * HEIGHT)


def near_white_pixels(pixels, x1, y1, x2, y2):
    data = region(pixels, x1, y1, x2, y2)
    return sum(1 for i in range(0, len(data), 3) if min(data[i:i + 3]) >= 200)


def in_visit_reduced(pixels):
    """in_visit for a canvas sampled from a smoothly reduced picture: the clock's light strokes."""
    return near_white_pixels(pixels, 0, 0, 80, 16) > 20
