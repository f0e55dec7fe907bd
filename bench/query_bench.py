#!/usr/bin/python3
"""Query latency: libvexasrv.so against SQLite FTS5 and Recoll, in one run.

    /usr/bin/python3 bench/query_bench.py QUERY_BENCH INDEX [CORPUS] [WORKDIR] [REPS]

QUERY_BENCH: the built program (build/bin/query_bench). INDEX: our index of CORPUS, e.g.
made by `xvexai -run -full` over a profile holding CORPUS (bench/index_bench.py does
that). CORPUS: default /work/corpus (the shared make_corpus.sh builds it; never inside
the repo). WORKDIR: default /tmp/vexa-query-bench; the peers' indexes are built there
once and reused (delete it to rebuild). REPS: runs per query and engine (default 10).

Every engine is measured in-process on the 30 queries of the shared queries.txt, with
excerpts, all runs pooled per class (median / 90th percentile in ms):
- ours: vexasrv_srx_search through the C API (20 results, excerpts, marked words, the
  HTML fragment; the index reopened by every search, as the library always does);
- FTS5 over the texts the shared extract_text.py extracts from CORPUS: the shared
  fts5_bench.py statement, bm25 order, snippet(), LIMIT 20, all rows fetched;
- Recoll through python3-recoll: execute + 20 docs + makedocabstract for each, as the
  shared recoll_bench.py measures it (its index built by recoll_bench.py build).
The query semantics differ: ours ranks every document holding any query word (or its
synonyms), the peers require all words. The helper scripts are the shared ones in
../shared/bench beside the repository.

A second table times the query language's forms (bench/query_forms.txt): phrases,
required and excluded words, prefixes and the folder, extension and date filters, each
beside the plain query of the same words (ours; budget: the form within 2x of it, median
and p90) and the peers' nearest query in their own languages.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEERS = os.path.normpath(os.path.join(REPO, "..", "shared", "bench"))
sys.path.insert(0, PEERS)
from fts5_bench import SQL, fts_query, pct, read_queries  # noqa: E402

PY = "/usr/bin/python3"
os.environ["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def stats(xs):
    return statistics.median(xs), pct(xs, 90)


def ours(program, index, queries, reps):
    out = subprocess.run([program, index, queries, str(reps)], check=True,
                         capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        m = re.match(r"table search (\S+) \d+ (\S+) (\S+) \S+$", line)
        if m:
            table[m.group(1)] = (float(m.group(2)), float(m.group(3)))
    return table


def fts5_db(corpus, work):
    extracted, fts = os.path.join(work, "extracted.db"), os.path.join(work, "fts.db")
    if not os.path.exists(fts):
        subprocess.run([PY, os.path.join(PEERS, "extract_text.py"), corpus, extracted, "2"], check=True)
        subprocess.run([PY, os.path.join(PEERS, "fts5_bench.py"), "build", extracted, fts, "1"], check=True)
    import sqlite3
    return sqlite3.connect(fts)


def fts5(corpus, work, queries, reps):
    return fts5_timed(fts5_db(corpus, work),
                      [(cls, fts_query(q), None) for cls, q in read_queries(queries)], reps)


# The shared statement, with a GLOB on the path for the folder and extension rows; for
# filters alone (no MATCH) the first 20 paths with the text's beginning as the snippet.
SQL_PATH = SQL.replace(" ORDER BY", " AND path GLOB ? ORDER BY")
SQL_PATH_ONLY = "SELECT path, substr(body, 1, 200) FROM fts WHERE path GLOB ? LIMIT 20"


def fts5_timed(db, rows, reps):
    by_class = {}
    for cls, match, path in rows:
        if path is None:
            sql, args = SQL, (match,)
        elif match is None:
            sql, args = SQL_PATH_ONLY, (path,)
        else:
            sql, args = SQL_PATH, (match, path)
        for _ in range(reps):
            t0 = time.perf_counter()
            db.execute(sql, args).fetchall()
            by_class.setdefault(cls, []).append((time.perf_counter() - t0) * 1000)
    return {cls: stats(xs) for cls, xs in by_class.items()}


def recoll_db(corpus, work):
    conf = os.path.join(work, "recoll")
    if not os.path.exists(os.path.join(conf, "xapiandb")):
        subprocess.run([PY, os.path.join(PEERS, "recoll_bench.py"), "build", corpus, conf, "1"], check=True)
    # As recoll_bench.py: a sibling config on the same index with the automatic spelling
    # expansion off, so the module searches what recollq would.
    conf2 = conf + "-inproc"
    os.makedirs(conf2, exist_ok=True)
    with open(os.path.join(conf2, "recoll.conf"), "w") as f:
        f.write(open(os.path.join(conf, "recoll.conf")).read())
        f.write(f"dbdir = {os.path.join(conf, 'xapiandb')}\nautoSpellRarityThreshold = 2000000000\n")
    from recoll import recoll as rcl
    return rcl.connect(confdir=conf2)


def recoll(corpus, work, queries, reps):
    return recoll_timed(recoll_db(corpus, work), read_queries(queries), reps)


def recoll_timed(db, rows, reps):
    by_class = {}
    for cls, q in rows:
        for _ in range(reps):
            t0 = time.perf_counter()
            query = db.query()
            query.execute(q, stemming=1)
            for d in query.fetchmany(20):
                query.makedocabstract(d)
            by_class.setdefault(cls, []).append((time.perf_counter() - t0) * 1000)
    return {cls: stats(xs) for cls, xs in by_class.items()}


def read_forms(path, corpus):
    """(class, ours, plain, fts5 match or None, fts5 path glob or None, recoll) per line,
    with {corpus} replaced by the corpus folder."""
    out = []
    for line in open(path, encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            cls, q, plain, match, glob, rq = line.rstrip("\n").replace("{corpus}", corpus).split("\t")
            out.append((cls, q, plain, None if match == "-" else match, None if glob == "-" else glob, rq))
    return out


def prefix_words(index, plain):
    """PLAIN with each {words:PRE} replaced by the words the prefix PRE* stands for in
    INDEX (its 50 most frequent stored words beginning with PRE), lower case."""
    import sqlite3
    db = sqlite3.connect(f"file:{index}?mode=ro", uri=True)

    def words(m):
        low = m.group(1).upper()
        high = low[:-1] + chr(ord(low[-1]) + 1)
        rows = db.execute("select KWord from Words where KWord>=? and KWord<? "
                          "order by NN desc, KWord limit 50", (low, high))
        return " ".join(w.lower() for (w,) in rows)
    return re.sub(r"\{words:([^}]+)\}", words, plain)


def forms(program, index, corpus, work, reps):
    rows = [(cls, q, prefix_words(index, plain), *rest) for cls, q, plain, *rest in
            read_forms(os.path.join(REPO, "bench", "query_forms.txt"), os.path.abspath(corpus))]
    peers = {"FTS5 + snippet": fts5_timed(fts5_db(corpus, work), [(r[0], r[3], r[4]) for r in rows], reps),
             "Recoll + abstracts": recoll_timed(recoll_db(corpus, work), [(r[0], r[5]) for r in rows], reps)}
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        for cls, q, plain, *_ in rows:
            f.write(f"form-{cls}\t{q}\nplain-{cls}\t{plain}\n")
    try:
        table = ours(program, index, f.name, reps)
    finally:
        os.unlink(f.name)
    print(f"\nquery forms: median / p90 in ms, {reps} runs per query pooled per form")
    heads = ["form", "plain words", "ratio", *peers]
    print(f"{'form':10}" + "".join(f"{h:>22}" for h in heads) + "  budget")
    for cls in sorted({r[0] for r in rows}):
        form, plain = table[f"form-{cls}"], table[f"plain-{cls}"]
        ratio = (form[0] / plain[0], form[1] / plain[1])
        # Within 2x of the plain words and ahead of every peer, median and p90.
        held = max(ratio) <= 2 and all(form[i] < peers[p][cls][i] for p in peers for i in (0, 1))
        cells = ["%.1f / %.1f" % form, "%.1f / %.1f" % plain, "%.2f / %.2f" % ratio,
                 *("%.1f / %.1f" % peers[p][cls] for p in peers)]
        print(f"{cls:10}" + "".join(f"{c:>22}" for c in cells) + ("  held" if held else "  MISSED"))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, index = sys.argv[1], sys.argv[2]
    corpus = sys.argv[3] if len(sys.argv) > 3 else "/work/corpus"
    work = sys.argv[4] if len(sys.argv) > 4 else "/tmp/vexa-query-bench"
    reps = int(sys.argv[5]) if len(sys.argv) > 5 else 10
    queries = os.path.join(PEERS, "queries.txt")
    os.makedirs(work, exist_ok=True)
    # Peers first: building their indexes loads the machine; our run comes after.
    results = {"FTS5 + snippet": fts5(corpus, work, queries, reps),
               "Recoll + abstracts": recoll(corpus, work, queries, reps)}
    results = {"VexaDoc (C API)": ours(program, index, queries, reps), **results}
    print(f"\nmedian / p90 in ms, {reps} runs per query pooled per class "
          f"({os.cpu_count()} cores, load {os.getloadavg()[0]:.1f})")
    engines = list(results)
    print(f"{'class':10}" + "".join(f"{e:>22}" for e in engines))
    for cls in sorted(results[engines[0]]):
        row = "".join(f"{'%.1f / %.1f' % results[e][cls]:>22}" if cls in results[e] else f"{'-':>22}"
                      for e in engines)
        print(f"{cls:10}{row}")
    forms(program, index, corpus, work, reps)


if __name__ == "__main__":
    main()
