#!/usr/bin/env python3
"""A database of N ads for timing `karvista-cli update`.

    make_update_db.py TEMPLATE.sqlite DemoAds.txt N OUT.sqlite

TEMPLATE: a database of the program (the built demo database will do): its
tables and reference rows are copied, its ads left out. Each ad is a line
of DemoAds.txt (in turn) made unique by its number, stored as the bench_db
upkeep file stores it (text, newspaper, extraction time, no telephones);
every third ad also has the line's city code. The derived and market columns
are left empty: the file is as `karvista-cli clear` leaves it.
"""
import shutil
import sqlite3
import sys


def main():
    template, ads_file, count, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    shutil.copyfile(template, out)
    lines = []
    with open(ads_file, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                lines.append(line.split("|"))
    db = sqlite3.connect(out)
    db.execute("DELETE FROM tblAd")
    db.execute("DELETE FROM sqlite_sequence WHERE name='tblAd'")
    db.commit()

    def rows():
        for i in range(count):
            f = lines[i % len(lines)]
            ad = (f[6] + " (%d)" % i)[:255]
            yield ad, f[0], f[3], f[1] if i % 3 == 0 else ""

    db.executemany("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2, AddTime, CityCode) VALUES (?, ?, '', '', ?, ?)",
                   rows())
    db.commit()
    db.execute("VACUUM")
    db.close()


if __name__ == "__main__":
    main()
