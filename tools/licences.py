#!/usr/bin/env python3
"""Reads packaging/licences.txt, the one list of the parts we ship and their licences.

    licences.py lines PRODUCT [PREFIX]   the "PART: LICENCE" lines of PRODUCT (linux, windows or web), each
                                         after PREFIX, for a text that states the licences
    licences.py licence PART             the licence of PART

Imported by the web build's notices page and by tests/package/licence_texts.py."""
import pathlib
import sys

TABLE = pathlib.Path(__file__).resolve().parent.parent / "packaging" / "licences.txt"
PRODUCTS = ("linux", "windows", "web")


def read(table=TABLE):
    """[(part, licence, {products})], in the table's order."""
    parts = []
    for number, line in enumerate(pathlib.Path(table).read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [field.strip() for field in line.split("|")]
        products = set(fields[2].split()) if len(fields) == 3 else set()
        if len(fields) != 3 or not fields[0] or not fields[1] or not products or not products <= set(PRODUCTS):
            sys.exit("licences: %s:%d: want 'part | licence | %s...'" % (table, number, " ".join(PRODUCTS)))
        parts.append((fields[0], fields[1], products))
    return parts


def lines(product, table=TABLE):
    """The statement of each part of PRODUCT, as every text must hold it."""
    return ["%s: %s" % (part, licence) for part, licence, products in read(table) if product in products]


def licence(part, table=TABLE):
    for name, licence_text, _ in read(table):
        if name == part:
            return licence_text
    sys.exit("licences: no part %r in %s" % (part, table))


def main(argv):
    if len(argv) >= 2 and argv[0] == "lines" and argv[1] in PRODUCTS and len(argv) <= 3:
        prefix = argv[2] if len(argv) == 3 else ""
        print("\n".join(prefix + line for line in lines(argv[1])))
    elif len(argv) == 2 and argv[0] == "licence":
        print(licence(argv[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
