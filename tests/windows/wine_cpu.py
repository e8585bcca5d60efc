"""CPU time used by everything running in one Wine prefix: the program, Wine's server and the prefix's own
services and desktop process. Each of them has the prefix in its environment (tests/windows/wine.sh sets
WINEPREFIX), which tells them apart from other prefixes' programs on the same machine.

    before = prefix_cpu_seconds(prefix)
    ...
    used = prefix_cpu_seconds(prefix) - before
"""
import os

TICKS = os.sysconf("SC_CLK_TCK")


def prefix_pids(prefix):
    """The processes running in `prefix` now."""
    wanted = b"WINEPREFIX=" + os.path.abspath(prefix).encode()
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as fh:
                if wanted in fh.read().split(b"\0"):
                    pids.append(int(name))
        except OSError:
            continue
    return pids


def cpu_seconds(pid):
    """User and system time `pid` has used so far (its threads included); 0 once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as fh:
            fields = fh.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS


def prefix_cpu_seconds(prefix):
    """The CPU time used so far by every process running in `prefix` now, with the pids looked at."""
    pids = prefix_pids(prefix)
    return sum(cpu_seconds(pid) for pid in pids), pids


def per_process(prefix):
    """{pid: (command line, CPU seconds so far)} for the prefix's processes, to name a spinning one."""
    out = {}
    for pid in prefix_pids(prefix):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as fh:
                command = fh.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        out[pid] = (command, cpu_seconds(pid))
    return out
