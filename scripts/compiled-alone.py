#!/usr/bin/env python3
# Lists the product libraries' .cpp files that are compiled on their own instead of a few at a time (see
# QUORVEL_COMPILED_ALONE in CMakeLists.txt), so that no file-local name of one file (anonymous namespace, static,
# macro) nor a file-scope using-directive can reach another file of the same unit.
# A file is set aside when one of its file-local names appears unqualified in another file of its folder that opens
# the same or an inner namespace (an added overload would be chosen silently); of each linked pair one file is set
# aside. Usage: scripts/compiled-alone.py . platform shell ...  (needs Universal Ctags)
import json, re, subprocess, sys, collections, os
root = sys.argv[1]; folders = sys.argv[2:]
def scan(path):
    out = subprocess.run(["ctags", "--output-format=json", "--fields=+KZsfSe", "--kinds-C++=+px", "-f", "-", path],
                         capture_output=True, text=True).stdout
    names = {}; spaces = set()
    for line in out.splitlines():
        t = json.loads(line)
        if t.get("_type") != "tag": continue
        n, k = t["name"], t.get("kind"); sc = t.get("scope", ""); sk = t.get("scopeKind", "")
        if k == "namespace":
            full = (sc + "::" + n) if sc else n
            spaces.add("::".join(x for x in full.split("::") if not x.startswith("__anon")))
            continue
        if n.startswith("__anon") or sk == "function" or k in ("local", "parameter", "label"): continue
        ns = "::".join(x for x in sc.split("::") if not x.startswith("__anon"))
        if k == "macro": names[n] = ("macro", ""); continue
        anon_ns = "__anon" in sc and sk == "namespace"
        anon_enum = "__anon" in sc and k == "enumerator" and sc.split("::")[-1].startswith("__anon")
        static_ = t.get("file") and sk in ("namespace", "") and k in ("function", "variable", "prototype", "typedef")
        if anon_ns or anon_enum or static_: names[n] = (k, ns)
    return names, spaces
usingre = re.compile(r"^using namespace [\w:]+;", re.M)
def encloses(a, b):  # namespace a is b or encloses b
    return a == "" or b == a or b.startswith(a + "::")
for f in folders:
    files = sorted(os.path.relpath(os.path.join(dp, x), root) for dp, _, fs in os.walk(os.path.join(root, f)) for x in fs
                   if x.endswith(".cpp") and not x.startswith("main_") and "/modules/" not in os.path.join(dp, x))
    info = {p: scan(os.path.join(root, p)) for p in files}
    text = {p: open(os.path.join(root, p), encoding="utf-8", errors="replace").read() for p in files}
    edges = collections.defaultdict(set); why = {}
    alone = {}
    for p in files:
        if usingre.search(text[p]): alone[p] = "file-scope using-directive"
    for a in files:
        for n, (k, ns) in info[a][0].items():
            pat = re.compile(r"(?<![\w.>])(?<!->)(?<!::)" + re.escape(n) + r"\b")
            for b in files:
                if b == a: continue
                if k == "macro":
                    hit = pat.search(text[b])
                else:
                    hit = any(encloses(ns, s) for s in info[b][1] | {""}) and pat.search(text[b])
                if hit:
                    edges[a].add(b); edges[b].add(a); why.setdefault((a, b), n)
    # greedy cover: set aside the file with most links until no link is left among the rest
    left = {p for p in files if p not in alone}
    while True:
        deg = {p: len(edges[p] & left) for p in left}
        best = max(deg, key=lambda p: (deg[p], p), default=None)
        if best is None or deg[best] == 0: break
        other = sorted(edges[best] & left)[0]
        alone[best] = "name %s meets %s" % (why.get((best, other)) or why.get((other, best)), other)
        left.discard(best)
    print("  # %s: %d of %d on their own" % (f, len(alone), len(files)))
    for p in sorted(alone): print("  %s  # %s" % (p, alone[p]))
