#!/usr/bin/env python3
"""Every text we ship that states licences agrees with packaging/licences.txt, the one list of parts.

    licence_texts.py PRODUCTS=FILE...      e.g. linux,windows,web=README.md windows=README.txt

Each FILE (plain text, Markdown, a manual page, a Debian copyright file or an HTML page; a byte-order mark
and CR LF are allowed) must hold, for every part of each of its PRODUCTS, the line "PART: LICENCE" as the
table gives it (line breaks and markup aside). No text may claim Unifont's font embedding exception
(Debian's copyright file of unifont states none, and it covers documents, not programs), and none may
carry a line left over from a temporary file. check() is also called by tests/windows/check_zip.py."""
import html
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import licences  # noqa: E402

# Claims no text may make, whatever it describes.
FORBIDDEN = [
    (re.compile(r"with (the )?font[ -]embedding[ -]exception|WITH Font-exception", re.IGNORECASE),
     "claims the font embedding exception for Unifont"),
    (re.compile(r"\.tmp\b"), "carries a line left over from a temporary file"),
]


def plain(text, name):
    """The words of TEXT as a reader sees them: markup, roff requests and line breaks aside."""
    text = text.lstrip("\ufeff").replace("\r\n", "\n")
    if name.endswith((".html", ".htm")):
        text = html.unescape(re.sub(r"<[^>]*>", " ", text))
    elif re.search(r"\.[1-9](\.in|\.gz)?$", name):  # A manual page.
        text = "\n".join(re.sub(r"^\.(B|I|BR|IR|RB|RI|TP|PP|P|LP|br|SH|SS|nf|fi)\b ?", "", line)
                         for line in text.splitlines() if not line.startswith('.\\"'))
        text = text.replace("\\-", "-").replace("\\(aq", "'").replace("\\(cq", "'").replace("\\(em", "\u2014")
    elif os.path.basename(name).startswith("copyright"):  # A Debian copyright file: " ." is a blank line.
        text = "\n".join("" if line.strip() == "." else line for line in text.splitlines())
    return " ".join(text.split())


def check(text, products, name):
    """The problems of one text, as sentences (none: it agrees with the table)."""
    problems = []
    words = plain(text, name)
    wanted = []
    for product in products:
        wanted += [line for line in licences.lines(product) if line not in wanted]
    for line in wanted:
        if " ".join(line.split()) not in words:
            problems.append("%s does not state %r" % (name, line))
    for pattern, what in FORBIDDEN:
        found = pattern.search(text)
        if found:
            at = text.rfind("\n", 0, found.start()) + 1
            problems.append("%s %s: %r" % (name, what, text[at:text.find("\n", found.end())].strip()[:100]))
    return problems


def main(argv):
    if not argv:
        sys.exit(__doc__)
    problems, checked = [], 0
    for argument in argv:
        products, _, path = argument.partition("=")
        products = products.split(",")
        if not path or not set(products) <= set(licences.PRODUCTS):
            sys.exit("licence_texts: %r is not PRODUCTS=FILE" % argument)
        with open(path, encoding="utf-8") as fh:
            problems += check(fh.read(), products, path)
        checked += 1
    for problem in problems:
        print("licence_texts:", problem)
    if problems:
        return 1
    print("licence_texts: %d texts agree with %s (%d parts)" % (checked, licences.TABLE, len(licences.read())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
