"""Clicks sent straight to the X server through XTest, with the time taken just before each press goes out
(an xdotool process spends tens of milliseconds starting, so its own timing cannot place a click)."""
import ctypes
import time


class Mouse:
    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError("XTest: cannot open display " + display)

    def move(self, x, y):
        """The pointer to (x, y) on the screen."""
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def click(self):
        """A left click where the pointer is; returns time.monotonic() just before the press."""
        at = time.monotonic()
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)
        return at

    def click_until(self, until, every):
        """Clicks where the pointer is every `every` s until time.monotonic() passes `until`; returns each
        click's time, as click() does."""
        clicks = []
        while time.monotonic() < until:
            clicks.append(self.click())
            time.sleep(every)
        return clicks

    def close(self):
        self.x11.XCloseDisplay(self.display)
