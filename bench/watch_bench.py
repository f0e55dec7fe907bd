#!/usr/bin/python3
"""Watch benchmark: how soon a saved file is found, bursts, and the watch at rest.

    /usr/bin/python3 bench/watch_bench.py XVEXAI VEXAQ [CORPUS] [WORKDIR] [COPIES]

Indexes CORPUS (default /work/corpus, from the shared make_corpus.sh) with a full run,
COPIES times over (default 1; 4 gives about 30,000 files: one copy in WORKDIR, so that
nothing else touching CORPUS meets the benchmark, and the others hard links to it), then
starts `xvexai -watch` and, once its first run is over, measures:
- 20 single-file saves, each a new text file with a word of its own in the corpus folder
  holding the most entries: seconds from the file's close to the first `vexaq` search
  that finds it (searches every 50 ms), median and p90 (budget: p90 within 5 s);
- a burst of 1,000 new files: seconds until every one of them is found (each file has a
  word of its own; they are searched 50 words to a query), against the time of a `-run`
  that takes up the same 1,000 files (budget: within 2x);
- 60 s of rest: CPU time used (budget: at most 1 % of one core) and resident memory at
  the end (budget: at most 50 MB).
With INSIDE=1 in the environment, the index, the logs and the configuration lie inside
the watched tree, as with a profile of the whole home folder.
The files written are removed afterwards.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from index_bench import PROFILE  # one profile of one folder, no masks


def found(vexaq, ifile, env, word):
    out = subprocess.run([vexaq, "-i", ifile, word], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    return out.startswith("1 documents found")


def wait_found(vexaq, ifile, env, word, since, limit=60):
    while time.time() - since < limit:
        if found(vexaq, ifile, env, word):
            return time.time() - since
        time.sleep(0.05)
    return float("inf")


def wait_all_found(vexaq, ifile, env, words, since, limit=600):
    """Seconds from `since` until every word of `words` is found, 50 to a query."""
    chunks = [words[i:i + 50] for i in range(0, len(words), 50)]
    while chunks and time.time() - since < limit:
        out = subprocess.run([vexaq, "-i", ifile, "--"] + chunks[0], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        if out.startswith(f"{len(chunks[0])} documents found"):
            chunks.pop(0)
        else:
            time.sleep(0.05)
    return time.time() - since if not chunks else float("inf")


def write_burst(burst):
    os.makedirs(burst)
    for i in range(1000):
        with open(os.path.join(burst, f"b{i}.txt"), "w") as f:
            f.write(f"burst file {i} zqburst{i}x\n")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_at_rest(pid):
    """Returns once the process used no CPU for 3 s (its pass, maintenance included, is over)."""
    while True:
        before = cpu_seconds(pid)
        time.sleep(3)
        if cpu_seconds(pid) == before:
            return


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    xvexai, vexaq = (os.path.abspath(p) for p in sys.argv[1:3])
    corpus = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else "/work/corpus")
    work = sys.argv[4] if len(sys.argv) > 4 else "/tmp/bench-watch"
    copies = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    subprocess.run(["cp", "-a", corpus, os.path.join(tree, "copy0")], check=True)
    for n in range(1, copies):
        # Hard links: no space, and the files of each copy are separate names.
        subprocess.run(["cp", "-al", os.path.join(tree, "copy0"), os.path.join(tree, f"copy{n}")],
                       check=True)
    inside = os.environ.get("INSIDE") == "1"
    home = os.path.join(tree if inside else work, "home")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), LC_ALL="C.UTF-8")
    ifile = os.path.join(tree if inside else work, "index.db")
    os.makedirs(os.path.join(home, "data", "VexaDoc", "Profiles"))
    with open(os.path.join(home, "data", "VexaDoc", "Profiles", "watch.indp"), "w") as f:
        f.write(PROFILE.format(ifile=ifile, path=tree))
    files = sum(len(fs) for _, _, fs in os.walk(tree))
    start = time.time()
    subprocess.run([xvexai, "-run", "-full", "-normal", "watch"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    print(f"{files} files indexed in {time.time() - start:.1f} s"
          f"{' (index and logs inside the watched tree)' if inside else ''}", flush=True)

    watch = subprocess.Popen([xvexai, "-watch", "-normal", "watch"], env=env,
                             stdout=subprocess.DEVNULL)
    wait_at_rest(watch.pid)  # its first run finds nothing to do
    target = max((d for d, _, _ in os.walk(os.path.join(tree, "copy0"))),
                 key=lambda d: len(os.listdir(d)))
    print(f"saves in {target} ({len(os.listdir(target))} entries)", flush=True)
    saves = []
    for i in range(20):
        path = os.path.join(target, f"watch-save-{i}.txt")
        word = f"zqsave{i}x"
        with open(path, "w") as f:
            f.write(f"a note about {word} written now\n")
        saves.append(wait_found(vexaq, ifile, env, word, time.time()))
        time.sleep(1)
    saves.sort()
    p90 = saves[int(len(saves) * 0.9) - 1] if len(saves) >= 10 else saves[-1]
    print(f"single saves: median {statistics.median(saves):.2f} s, p90 {p90:.2f} s, "
          f"min {saves[0]:.2f} s, max {saves[-1]:.2f} s (budget: p90 5 s)", flush=True)

    burst = os.path.join(target, "watch-burst")
    burst_words = [f"zqburst{i}x" for i in range(1000)]
    since = time.time()
    write_burst(burst)
    burst_time = wait_all_found(vexaq, ifile, env, burst_words, since)
    wait_at_rest(watch.pid)
    rest_cpu, rest_start = cpu_seconds(watch.pid), time.time()
    time.sleep(60)
    rest_cpu = cpu_seconds(watch.pid) - rest_cpu
    rest_share = rest_cpu / (time.time() - rest_start) * 100
    rest_rss = rss_mb(watch.pid)
    watch.terminate()
    watch.wait()

    # The same 1,000 files taken up by a run, for comparison.
    shutil.rmtree(burst)
    subprocess.run([xvexai, "-run", "-normal", "watch"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    write_burst(burst)
    since = time.time()
    subprocess.run([xvexai, "-run", "-normal", "watch"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    run_time = time.time() - since
    print(f"burst of 1,000: all searchable after {burst_time:.1f} s; a run takes {run_time:.1f} s "
          f"(budget 2x = {2 * run_time:.1f} s)")
    print(f"at rest: {rest_share:.2f} % of a core (budget 1 %), {rest_rss:.0f} MB resident "
          f"(budget 50 MB); watch exit status {watch.returncode}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
