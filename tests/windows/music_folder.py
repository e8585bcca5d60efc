"""A copy of the game's folder with a long generated tone as its music (and, when asked, sound files no
decoder takes), for hearing the Windows game play music it must stream (tests and the benchmark; the
recording is tests/support/pulse.py's). Standard library only."""
import os
import shutil
import subprocess
import tempfile

TONE_HZ = 440


def tone_mp3(path, seconds, rate):
    """A TONE_HZ sine of `seconds` at `rate` (mono), as an MP3 with LAME's gapless tag."""
    sox = subprocess.Popen(["sox", "-n", "-r", str(rate), "-c", "1", "-b", "16", "-t", "wav", "-", "synth",
                            str(seconds), "sine", str(TONE_HZ), "vol", "0.5"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    subprocess.run(["lame", "--quiet", "-b", "32", "-q", "7", "-", path], stdin=sox.stdout, check=True, timeout=120)
    sox.stdout.close()
    if sox.wait() != 0:
        raise AssertionError("sox could not make the tone")


def game_folder(assets, parent, music_seconds, music_rate, broken=()):
    """A copy of the game's folder: img/ and the sounds as shipped, except bgm.mp3, a tone of
    music_seconds at music_rate, and each name in `broken`, a file no decoder takes. Returns the folder."""
    folder = tempfile.mkdtemp(prefix="long-music-", dir=parent)
    os.symlink(os.path.join(os.path.abspath(assets), "img"), os.path.join(folder, "img"))
    sound = os.path.join(folder, "sound")
    shutil.copytree(os.path.join(assets, "sound"), sound)
    tone_mp3(os.path.join(sound, "bgm.mp3"), music_seconds, music_rate)
    for name in broken:
        with open(os.path.join(sound, name), "wb") as fh:
            fh.write(b"not a sound, only text standing where one should be\n" * 64)
    return folder
