#!/usr/bin/env python3
"""The Debian package as a player gets it.

    package_tests.py <case> --deb FILE --version X.Y.Z --headless-shot EXE

lintian   lintian finds no error and no warning (overrides are explained in the package's override file).
metadata  the desktop entry and the AppStream metainfo validate; the version and the project's release
          day reach every place they are shown; the copyright file and the manual page state each part's
          licence as packaging/licences.txt does; the program is stripped and built with Debian's
          hardening flags.
install   installs the package on this machine (never over an installed copy; purged again whatever
          happens), starts `netaporon` as an unprivileged user with a fresh home and a login PATH from
          another folder on a private desktop, and checks the window, the player's folder, a second copy,
          the launcher's handling of that folder and its --help and --version; then removing the package
          leaves none of its files.
"""
import argparse
import gzip
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from desktop import HEIGHT, WIDTH, Desktop, Game, png_to_rgb, wait_until  # noqa: E402

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import licence_texts  # noqa: E402

PACKAGE = "netaporon"
ASSETS = "/usr/share/games/netaporon"
DESKTOP_FILE = "/usr/share/applications/netaporon.desktop"
PLAYER = "nobody"      # The unprivileged user the game runs as; its files live only in our temp folder.
APT_LOCK_WAIT = ["-o", "DPkg::Lock::Timeout=300"]  # Another apt run on the machine is waited for.


def fail(message):
    raise AssertionError(message)


def run(argv, check=True, timeout=120, **kwargs):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, **kwargs)
    output = result.stdout.decode(errors="replace")
    if check and result.returncode != 0:
        fail("%s exited with %d:\n%s" % (" ".join(argv), result.returncode, output))
    return output


def extract(deb):
    folder = tempfile.mkdtemp(prefix="netaporon-deb-")
    run(["dpkg-deb", "-x", deb, folder])
    return folder


# ---- Static checks -------------------------------------------------------------------------------------

def lintian(args):
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", "--pedantic",
                             "--display-experimental", "--show-overrides", args.deb],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    output = result.stdout.decode(errors="replace")
    print(output)
    tags = re.findall(r"^([EWIPXO]): ", output, re.MULTILINE)
    print("lintian: %d errors, %d warnings, %d info, %d pedantic, %d experimental, %d overridden"
          % tuple(tags.count(t) for t in "EWIPXO"))
    if result.returncode != 0 or any(tag in ("E", "W") for tag in tags):
        fail("lintian exited with %d (errors or warnings, or it could not check the package)" % result.returncode)


def metadata(args):
    root = extract(args.deb)
    try:
        desktop_file = root + DESKTOP_FILE
        run(["desktop-file-validate", desktop_file])
        metainfo = [os.path.join(root, "usr/share/metainfo", name)
                    for name in os.listdir(os.path.join(root, "usr/share/metainfo"))]
        if len(metainfo) != 1:
            fail("expected one metainfo file, found %s" % metainfo)
        run(["appstreamcli", "validate", "--no-net", "--explain", metainfo[0]])

        man_page = gzip.open(root + "/usr/share/man/man6/netaporon.6.gz", "rt").read()
        changelog_text = gzip.open(root + "/usr/share/doc/netaporon/changelog.gz", "rt").read()
        metainfo_text = open(metainfo[0]).read()
        # The project's version, in every place a player sees one.
        shown = {
            "package": run(["dpkg-deb", "-f", args.deb, "Version"]).strip(),
            "man page": re.search(r'^\.TH .*"netaporon ([^"]+)"', man_page, re.MULTILINE).group(1),
            "changelog": re.match(r"netaporon \(([^)]+)\)", changelog_text).group(1),
            "metainfo": re.search(r'<release version="([^"]+)"', metainfo_text).group(1),
        }
        wrong = {where: version for where, version in shown.items() if version != args.version}
        if wrong:
            fail("version %s expected, found %s" % (args.version, wrong))
        # The project's release day (root CMakeLists.txt, also the Windows archives' file times), likewise.
        changelog_day = run(["date", "-u", "+%Y-%m-%d", "-d", re.search(r"^ -- .*?  (.+)$", changelog_text,
                                                                     re.MULTILINE).group(1)]).strip()
        days = {"man page": re.search(r'^\.TH \S+ \S+ "([^"]+)"', man_page, re.MULTILINE).group(1),
                "changelog": changelog_day,
                "metainfo": re.search(r'<release [^>]*date="([^"]+)"', metainfo_text).group(1)}
        wrong = {where: day for where, day in days.items() if day != args.release_date}
        if wrong:
            fail("release day %s expected, found %s" % (args.release_date, wrong))

        # Stripped, and built with dpkg-buildflags' hardening (stack protector, fortify, relro, bindnow).
        program = root + "/usr/lib/games/netaporon/netaporon"
        sections = run(["readelf", "-SW", program])
        dynamic = run(["readelf", "-dW", program])
        symbols = run(["readelf", "--dyn-syms", "-W", program])
        segments = run(["readelf", "-lW", program])
        checks = {
            "stripped (no .symtab)": ".symtab" not in sections,
            "immediate binding": "BIND_NOW" in dynamic,
            "read-only relocations": "GNU_RELRO" in segments,
            "stack protector": "__stack_chk_fail" in symbols,
            "fortified calls": re.search(r"__\w+_chk\b", symbols.replace("__stack_chk_fail", "")) is not None,
        }
        missing = [what for what, ok in checks.items() if not ok]
        if missing:
            fail("the program lacks: %s" % ", ".join(missing))
        # Reproducible: every file time in the package is the release's date from its changelog, not the
        # time of the build.
        changelog = os.path.join(root, "changelog")
        with open(changelog, "w") as out:
            out.write(gzip.open(root + "/usr/share/doc/netaporon/changelog.gz", "rt").read())
        released = int(run(["dpkg-parsechangelog", "-l", changelog, "-STimestamp"]))
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", args.deb], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(files)) as data:
            later = [member.name for member in data.getmembers() if member.mtime != released]
        if later:
            fail("file times differ from the release date %d: %s" % (released, later[:5]))
        # Each part's licence, as packaging/licences.txt says, in the copyright file and the manual page;
        # the program's own stanza and the metainfo give the licence of the whole.
        copyright_text = open(root + "/usr/share/doc/netaporon/copyright").read()
        problems = (licence_texts.check(copyright_text, ["linux"], "copyright")
                    + licence_texts.check(man_page, ["linux"], "netaporon.6"))
        whole = licence_texts.licences.licence("The program as a whole")
        stanza = re.search(r"^Files: usr/lib/games/netaporon/netaporon\n(?:[ A-Z].*\n)*?License: (\S+)",
                           copyright_text, re.MULTILINE)
        if stanza is None or stanza.group(1) != {"GPL-2.0-or-later": "GPL-2+"}.get(whole, whole):
            problems.append("the copyright file's stanza for the program has License: %s, not the whole's %s"
                            % (stanza and stanza.group(1), whole))
        project_license = re.search(r"<project_license>([^<]*)<", metainfo_text).group(1)
        if not project_license.startswith(whole + " AND ") or "WITH" in project_license:
            problems.append("the metainfo's project_license %r does not start with the whole's %s"
                            % (project_license, whole))
        if problems:
            fail("; ".join(problems))
    finally:
        shutil.rmtree(root, ignore_errors=True)


# ---- Installed on this machine -------------------------------------------------------------------------

def package_status():
    """dpkg's status of the package: "" when dpkg has never heard of it."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.stdout.decode().strip() if result.returncode == 0 else ""


def is_installed_in_any_way():
    return package_status() not in ("", "un")


class Player:
    """An unprivileged user with a fresh home, a runtime folder and a folder to start the game from."""

    def __init__(self, base):
        self.base = base
        self.home = os.path.join(base, "home")
        self.runtime = os.path.join(base, "runtime")
        self.elsewhere = os.path.join(base, "elsewhere")
        for folder, mode in ((self.home, 0o755), (self.runtime, 0o700), (self.elsewhere, 0o755)):
            os.makedirs(folder)
            shutil.chown(folder, PLAYER, "nogroup")
            os.chmod(folder, mode)
        self.state = os.path.join(self.home, ".local", "state", "netaporon")

    def command(self, display, line, extra_env=()):
        """argv running `line` in a login shell as the player, with only the environment a session has.
        setpriv changes user in place, so the game keeps this process id (its windows are found by it)."""
        env = ["HOME=" + self.home, "XDG_RUNTIME_DIR=" + self.runtime, "GSETTINGS_BACKEND=memory",
               "SDL_AUDIODRIVER=dummy"] + list(extra_env)
        if display:
            env.append("DISPLAY=" + display)
        return (["setpriv", "--reuid=" + PLAYER, "--regid=nogroup", "--clear-groups", "env", "-i"] + env
                + ["sh", "-lc", 'cd "$1" && ' + line, "sh", self.elsewhere])


def headless_title(args, tmp):
    """The title frame of a headless run on the installed pictures and sounds."""
    folder = tempfile.mkdtemp(prefix="headless-", dir=tmp)
    for name in ("img", "sound"):
        os.symlink(os.path.join(ASSETS, name), os.path.join(folder, name))
    run([args.headless_shot, folder, os.path.join(folder, "title-"), "5"], timeout=60)
    expected = png_to_rgb(os.path.join(folder, "title-5.png"))
    if len(expected) != WIDTH * HEIGHT * 3:
        fail("the headless title is not 640 x 480")
    return expected


def check_window_and_folder(args, d, player, base):
    expected = headless_title(args, base)
    login_path = run(player.command(None, 'printf %s "$PATH"'))
    if run(player.command(None, "command -v netaporon")).strip() != "/usr/games/netaporon":
        fail("a login shell's PATH (%s) does not find /usr/games/netaporon" % login_path)

    first = Game(d, d.start(player.command(d.env["DISPLAY"], "exec netaporon"), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL), player.state)
    first.wait_window()
    try:
        first.wait_frame(lambda p: p == expected, 10, "the headless title in the installed game's window")
    except AssertionError:
        shown = first.shot()
        differing = sum(1 for i in range(0, len(shown), 3) if shown[i:i + 3] != expected[i:i + 3])
        fail("the installed game's window differs from the headless title in %d pixels" % differing)

    entry = open(DESKTOP_FILE).read()
    wm_class = re.findall(r'"([^"]*)"', d.run(["xprop", "-id", first.window, "WM_CLASS"]))
    startup_class = re.search(r"^StartupWMClass=(.*)$", entry, re.MULTILINE).group(1)
    if startup_class not in wm_class:
        fail("the desktop entry's StartupWMClass=%s is not the window's WM_CLASS %s" % (startup_class, wm_class))

    # Task bars that read only the legacy WM_NAME (Latin-1) get a plain ASCII name, not UTF-8 mislabelled as
    # Latin-1; desktops read the real title from _NET_WM_NAME.
    wm_name = d.run(["xprop", "-id", first.window, "WM_NAME"]).strip()
    legacy = re.match(r'WM_NAME\((STRING|COMPOUND_TEXT)\) = "(.*)"$', wm_name)
    if not legacy or not legacy.group(2) or not all(" " <= c <= "~" and c not in '\\"' for c in legacy.group(2)):
        fail("the window's WM_NAME is not a readable Latin-1 name: %s" % wm_name)
    net_wm_name = d.run(["xprop", "-id", first.window, "_NET_WM_NAME"]).strip()
    if net_wm_name != '_NET_WM_NAME(UTF8_STRING) = "ネタポロン"':
        fail("the window's _NET_WM_NAME is not the game's title: %s" % net_wm_name)

    wait_until(lambda: first.log(), 5, "Log.txt in %s" % player.state)
    for name in ("img", "sound"):
        link = os.path.join(player.state, name)
        if not os.path.islink(link) or os.readlink(link) != os.path.join(ASSETS, name):
            fail("%s is not a link to %s/%s" % (link, ASSETS, name))
    strays = [where for where in (player.elsewhere, player.home) if os.path.exists(os.path.join(where, "Log.txt"))]
    if strays:
        fail("Log.txt also written in %s" % strays)
    if os.stat(player.state).st_uid != os.stat(player.home).st_uid:
        fail("the game's folder does not belong to the player")

    # The second copy is started the way the menu starts it: the desktop entry's command line.
    menu_command = re.search(r"^Exec=(.*)$", entry, re.MULTILINE).group(1)
    started = time.monotonic()
    second = d.start(player.command(d.env["DISPLAY"], "exec " + menu_command), stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    try:
        status = second.wait(timeout=5)
    except subprocess.TimeoutExpired:
        fail("the second copy was still running after 5 s")
    if status != 255:
        fail("the second copy exited with %d, not 255" % status)
    if first.process.poll() is not None:
        fail("the first copy ended when the second started")
    print("window, folder and second copy: ok (second copy gave up in %.2f s)" % (time.monotonic() - started))

    if first.close_by_alt_f4() != 0:
        fail("Alt+F4 did not end the installed game with 0")


def check_launcher_folders(player, base):
    """The launcher's folder handling, with no display (the game itself then leaves with 255 at once)."""
    shutil.rmtree(os.path.dirname(player.state))  # The default folder must be made again below.
    state_home = os.path.join(base, "state-home")
    folder = os.path.join(state_home, "netaporon")
    os.makedirs(os.path.join(folder, "img"))
    open(os.path.join(folder, "img", "mine.png"), "w").close()
    os.symlink("/nonexistent/sound", os.path.join(folder, "sound"))
    locked = os.path.join(base, "locked")  # Owned by root, 0755: the player cannot make a folder in it.
    os.makedirs(locked)
    for path in (state_home, folder, os.path.join(folder, "img"), os.path.join(folder, "sound")):
        os.lchown(path, os.stat(player.home).st_uid, os.stat(player.home).st_gid)

    cases = [
        # (what, environment, exit status, check afterwards)
        ("XDG_STATE_HOME with a real img folder and a stale sound link",
         ["XDG_STATE_HOME=" + state_home], 255,
         lambda: (os.path.isdir(os.path.join(folder, "img")) and not os.path.islink(os.path.join(folder, "img"))
                  and os.path.exists(os.path.join(folder, "img", "mine.png"))
                  and os.readlink(os.path.join(folder, "sound")) == ASSETS + "/sound")),
        ("a relative XDG_STATE_HOME (ignored)", ["XDG_STATE_HOME=relative"], 255,
         lambda: os.readlink(os.path.join(player.state, "img")) == ASSETS + "/img"
         and os.stat(player.state).st_uid == os.stat(player.home).st_uid
         and not os.path.exists(os.path.join(player.elsewhere, "relative"))),
        ("an XDG_STATE_HOME the player cannot write", ["XDG_STATE_HOME=" + locked], 1,
         lambda: not os.listdir(locked)),
    ]
    for what, env, want, holds in cases:
        result = subprocess.run(player.command(None, "exec netaporon", env), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=20)
        if result.returncode != want:
            fail("%s: the launcher exited with %d, not %d (%s)"
                 % (what, result.returncode, want, result.stderr.decode(errors="replace").strip()))
        if want == 1 and b"netaporon: " not in result.stderr:
            fail("%s: no message on stderr" % what)
        if not holds():
            fail("%s: the game's folder is not as expected" % what)
    print("launcher folders: ok")


def check_launcher_options(args, player, base):
    """--help and --version are answered by the launcher without starting the game or making its folder;
    anything else is refused. Run with a display name that leads nowhere: a started game would exit 255."""
    writable = os.path.join(base, "options")  # The player's own: an old launcher would make its folder here.
    os.makedirs(writable)
    os.chown(writable, os.stat(player.home).st_uid, os.stat(player.home).st_gid)
    state_home = os.path.join(writable, "state")
    env = ["XDG_STATE_HOME=" + state_home]
    cases = [
        # (argument, exit status, words the output must hold)
        ("--version", 0, ["netaporon " + args.version, "/usr/share/doc/netaporon/copyright"]),
        ("--help", 0, ["--version", "Alt+Enter", "F11", "Log.txt", os.path.join(state_home, "netaporon"),
                       ASSETS, "netaporon(6)"]),
        ("--fullscreen", 2, ["--fullscreen", "--help"]),
    ]
    for argument, want, words in cases:
        result = subprocess.run(player.command(":99999", "exec netaporon " + argument, env), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=20)
        out, err = result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")
        shown = out if want == 0 else err
        if result.returncode != want:
            fail("netaporon %s exited with %d, not %d (%s)" % (argument, result.returncode, want, (out + err).strip()))
        if want == 0 and err:
            fail("netaporon %s wrote to stderr: %s" % (argument, err.strip()))
        missing = [word for word in words if word not in shown]
        if missing:
            fail("netaporon %s does not say %s:\n%s" % (argument, missing, shown))
        if os.path.exists(state_home):
            fail("netaporon %s made the game's folder" % argument)
        if argument == "--version":
            problems = licence_texts.check(out, ["linux"], "netaporon --version")
            if problems:
                fail("; ".join(problems))
    print("launcher options: ok")


def check_removal(files):
    """After `dpkg -r`, none of the package's files is left; a folder stays only if another package has it."""
    run(["apt-get", "remove", "-y", "-q"] + APT_LOCK_WAIT + [PACKAGE], timeout=400,
        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    if is_installed_in_any_way() and package_status() != "rc":
        fail("after removal dpkg reports %r" % package_status())
    left = [path for path in files if os.path.lexists(path)]
    folders = [path for path in left if os.path.isdir(path) and not os.path.islink(path)]
    shared = set()
    if folders:
        owners = subprocess.run(["dpkg-query", "-S"] + folders, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        shared = {line.split(": ", 1)[1] for line in owners.stdout.decode().splitlines() if ": " in line}
    stray = [path for path in left if path not in shared]
    if stray:
        fail("removing the package left %s" % stray)
    print("removal: ok (%d paths checked)" % len(files))


def install(args):
    if os.geteuid() != 0:
        # Installing needs root: through sudo without a password, as tools/setup.sh does.
        os.execvp("sudo", ["sudo", "-n", sys.executable] + sys.argv)
    if is_installed_in_any_way():
        fail("the package is already on this machine (dpkg status %r); this test installs and purges its own "
             "copy and leaves yours alone: remove it first with `apt-get purge %s`" % (package_status(), PACKAGE))

    base = tempfile.mkdtemp(prefix="netaporon-package-")
    os.chmod(base, 0o755)  # The player must reach its home inside.
    try:
        took = time.monotonic()
        run(["apt-get", "install", "-y", "-q", "--no-install-recommends"] + APT_LOCK_WAIT + [os.path.abspath(args.deb)],
            timeout=400, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        print("installed in %.1f s" % (time.monotonic() - took))
        files = [path for path in run(["dpkg-query", "-L", PACKAGE]).splitlines() if path not in ("/.", "/")]
        player = Player(base)
        with Desktop(ASSETS) as d:
            check_window_and_folder(args, d, player, base)
        check_launcher_folders(player, base)
        check_launcher_options(args, player, base)
        check_removal(files)
    finally:
        if is_installed_in_any_way():
            subprocess.run(["apt-get", "purge", "-y", "-q"] + APT_LOCK_WAIT + [PACKAGE], stdout=subprocess.DEVNULL,
                           timeout=400, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        shutil.rmtree(base, ignore_errors=True)
    if is_installed_in_any_way():
        fail("the package could not be purged")


CASES = {f.__name__: f for f in (lintian, metadata, install)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--deb", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--release-date", required=True, help="the project's release day, YYYY-MM-DD")
    parser.add_argument("--headless-shot", required=True)
    args = parser.parse_args()
    # CTest stops a test that overruns with SIGTERM: leave through the clean-up (purge) all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    if not os.path.isfile(args.deb):
        print("FAIL %s: no package at %s (build it with ./package)" % (args.case, args.deb))
        return 1
    try:
        CASES[args.case](args)
    except AssertionError as error:
        print("FAIL %s: %s" % (args.case, error))
        return 1
    print("ok %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
