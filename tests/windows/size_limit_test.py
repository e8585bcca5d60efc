#!/usr/bin/env python3
"""A save that the file system stops part-way (here the process's file size limit, set from outside on the
running Windows program, which Wine's writes then meet as a full disk) fails and leaves nothing: a new
file is not created and an existing receipt keeps its old bytes, with nothing left beside it. Without
the limit the same program replaces the receipt.
    size_limit_test.py --wine WINE_SH --prefix WINEPREFIX --exe WRITE_ON_CUE_EXE"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

OLD = b"an older, complete receipt\r\n"
SIZE = 65536  # Far past the limit below: the write stops part-way.
LIMIT = 4096


def fail(message):
    raise AssertionError(message)


def windows_path(path):
    """The path as the program sees it: Wine's drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_bytes(path):
    with open(path, "rb") as fh:
        return fh.read()


def write(args, target, limit):
    """Runs the program on `target`, limiting its file size to `limit` bytes once it is up (None: no
    limit); its answer, "written" or "refused"."""
    # restore_signals=False keeps SIGXFSZ ignored as Python has it, so a write past the limit fails (EFBIG)
    # instead of ending the program; the limit itself is set only once Wine is up, on that one process.
    program = subprocess.Popen([args.wine, args.prefix, "run", args.exe, windows_path(target), str(SIZE)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               restore_signals=False)
    try:
        if program.stdout.readline().strip() != b"ready":
            fail("the program did not start")
        if limit is not None:
            _, hard = resource.prlimit(program.pid, resource.RLIMIT_FSIZE)
            resource.prlimit(program.pid, resource.RLIMIT_FSIZE, (limit, hard))
        program.stdin.write(b"\n")
        program.stdin.flush()
        answer = program.stdout.readline().strip().decode()
        if program.wait(timeout=60) != 0:
            fail("the program ended with %d" % program.returncode)
        return answer
    finally:
        if program.poll() is None:
            program.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--exe", required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="netaporon-size-limit-")
    try:
        new = os.path.join(folder, "new.txt")
        if write(args, new, LIMIT) != "refused":
            fail("a write past the size limit was reported as done")
        if os.listdir(folder):
            fail("a failed write left %s" % os.listdir(folder))

        old = os.path.join(folder, "old.txt")
        with open(old, "wb") as fh:
            fh.write(OLD)
        if write(args, old, LIMIT) != "refused":
            fail("a write over the receipt past the size limit was reported as done")
        if read_bytes(old) != OLD:
            fail("the old receipt was not kept: it now holds %d bytes" % len(read_bytes(old)))
        if os.listdir(folder) != ["old.txt"]:
            fail("a failed write left %s" % sorted(os.listdir(folder)))

        if write(args, old, None) != "written" or read_bytes(old) != b"x" * SIZE:
            fail("without the limit the receipt was not replaced")
        if os.listdir(folder) != ["old.txt"]:
            fail("replacing left %s" % sorted(os.listdir(folder)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("size limit: refused, old receipt kept; replaced without the limit")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print("FAIL: %s" % error, file=sys.stderr)
        sys.exit(1)
