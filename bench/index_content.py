#!/usr/bin/python3
"""Compares the stored content of two indexes of the same folder.

    /usr/bin/python3 bench/index_content.py OLD.db NEW.db

Two builds of the indexer must store the same documents: FILES rows (name, size, date,
word counts, fingerprint, BODY bytes), FILES_S rows, WORDS (keyword, NN, the keyword of
its synonym group's head) and DOCS (P bytes). Row ids follow the order in which a folder
lists its files, so rows are named by file and keyword instead. Prints the number of rows
per table and "identical", or the first differences; exits 1 when they differ.
"""
import hashlib
import sqlite3
import sys

QUERIES = {
    "FILES": "select FName, Len, DT, NW, NKW, MD5, BODY from FILES",
    "FILES_S": "select s.FName, s.Len, s.DT, f.FName from FILES_S s join FILES f using (IDf)",
    "WORDS": "select w.KWord, w.NN, h.KWord from WORDS w left join WORDS h on h.IDw = w.SYN",
    "DOCS": "select f.FName, w.KWord, d.P from DOCS d join FILES f using (IDf) "
            "join WORDS w using (IDw)",
}


def rows(path, table):
    """The table's rows as sorted tuples, blobs as digests."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    out = []
    for row in db.execute(QUERIES[table]):
        out.append(tuple(hashlib.md5(v).hexdigest() if isinstance(v, bytes) else v
                         for v in row))
    db.close()
    out.sort(key=repr)
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    same = True
    for table in QUERIES:
        old, new = rows(sys.argv[1], table), rows(sys.argv[2], table)
        if old == new:
            print("%-8s %9d rows  identical" % (table, len(old)))
            continue
        same = False
        only_old = sorted(set(old) - set(new), key=repr)[:5]
        only_new = sorted(set(new) - set(old), key=repr)[:5]
        print("%-8s %9d / %d rows  DIFFER" % (table, len(old), len(new)))
        for row in only_old:
            print("   - %r" % (row,))
        for row in only_new:
            print("   + %r" % (row,))
    sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()
