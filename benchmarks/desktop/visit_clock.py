"""A visit's wall time from the game's own present timestamps: 3600 game frames, one present each, from
the first frame presented after the first click to closing time. Shared by the Linux and Windows benches."""
import subprocess
import time

VISIT_GAME_FRAMES = 3600


def visit_seconds(stamps_us, clicked_us):
    """Seconds from the first present after clicked_us to the 3600th after it, and the game frames a second."""
    first = next(i for i, t in enumerate(stamps_us) if t >= clicked_us)
    last = first + VISIT_GAME_FRAMES
    if last >= len(stamps_us):
        raise AssertionError("the visit did not run its %d frames" % VISIT_GAME_FRAMES)
    seconds = (stamps_us[last] - stamps_us[first]) / 1e6
    return seconds, VISIT_GAME_FRAMES / seconds


def click_until(env, end):
    """Six clicks a second wherever the pointer is, as one xdotool process, until time.monotonic() == end."""
    clicker = subprocess.Popen(["xdotool", "click", "--repeat", "600", "--delay", "166", "1"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(max(0.0, end - time.monotonic()))
    clicker.kill()
    clicker.wait()
