#!/usr/bin/env python3
"""Writes a corpus of ad texts as JSON lines for `karvista-cli analyse`.

The ads are recombined from the clauses of the demo ads and the labelled ads:
the head of one ad, a few middle clauses of others, the tail of a third. The
seed fixes the output, so two runs of the analysis can be compared line by line.

    make_corpus.py [COUNT] [SEED] > corpus.jsonl
"""
import json
import os
import random
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", ".."))
count = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 2026)

ads = []  # (text, newspaper, city)
with open(os.path.join(root, "demo", "DemoAds.txt"), encoding="utf-8") as f:
    for line in f:
        fields = line.rstrip("\n").split("|")
        if len(fields) >= 7:
            ads.append((fields[6], fields[0], fields[1]))
truth = os.path.join(root, "..", "shared", "ads-truth", "ads-truth.jsonl")
for path in (truth, os.path.join(root, "tests", "data", "ads-truth.jsonl")):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                o = json.loads(line)
                ads.append((o["ad"], o.get("newspaper", ""), o.get("city", "")))
        break

clauses = [a[0].split(", ") for a in ads if a[0]]
heads = [c[0] for c in clauses]
tails = [c[-1] for c in clauses if len(c) > 1]
middles = [m for c in clauses for m in c[1:-1]]
for _ in range(count):
    _, newspaper, city = rng.choice(ads)
    parts = [rng.choice(heads)] + rng.sample(middles, rng.randint(1, 8)) + [rng.choice(tails)]
    print(json.dumps({"ad": ", ".join(parts), "newspaper": newspaper, "city": city}, ensure_ascii=False))
