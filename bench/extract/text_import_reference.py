#!/usr/bin/env python3
"""The reference of a text file's import: the page the file converts to,
parsed with Python's html.parser, each paragraph of at least 30 characters
inserted as a row in one transaction.

    text_import_reference.py page FILE.txt PAGE.htm   # write the converted page (untimed)
    text_import_reference.py store PAGE.htm DB.sqlite # the reference: parse and insert
    text_import_reference.py textfile COUNT SEED > FILE.txt   # ads from make_corpus.py, one a line, UTF-8, CR LF
"""
import html
import html.parser
import json
import os
import sqlite3
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))


def page(src, dst):
    with open(src, encoding="utf-8", errors="replace", newline="") as f:
        lines = f.read().splitlines()
    with open(dst, "w", encoding="utf-8", newline="") as out:
        out.write('<html>\r\n<head><meta charset="utf-8"></head>\r\n')
        for line in lines:
            out.write("<p>" + html.escape(line, quote=False) + "</p>\r\n")
        out.write("</html>\r\n")


class Paragraphs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts = []
        self.inside = False
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            self.inside = True
            self.parts = []

    def handle_endtag(self, tag):
        if tag == "p" and self.inside:
            text = " ".join("".join(self.parts).split())
            if len(text) >= 30:
                self.texts.append(text)
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.parts.append(data)


def store(src, db):
    parser = Paragraphs()
    with open(src, encoding="utf-8") as f:
        parser.feed(f.read())
    con = sqlite3.connect(db)
    with con:
        con.executemany(
            "INSERT OR IGNORE INTO tblAd (Ad, Newspaper, Phone1, Phone2, AddTime, CityCode, SourceUrl) "
            "VALUES (?, ?, '', '', '2027-01-03 10:00:00', '', ?)",
            ((t, src, "file://" + src) for t in parser.texts))
    con.close()


def textfile(count, seed):
    corpus = subprocess.run([sys.executable, os.path.join(here, "..", "analysis", "make_corpus.py"), count, seed],
                            check=True, capture_output=True, text=True).stdout
    out = sys.stdout.buffer
    for line in corpus.splitlines():
        out.write(json.loads(line)["ad"].replace("\r", " ").replace("\n", " ").encode("utf-8") + b"\r\n")


if __name__ == "__main__":
    {"page": page, "store": store, "textfile": textfile}[sys.argv[1]](*sys.argv[2:])
