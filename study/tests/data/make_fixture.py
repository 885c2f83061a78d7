#!/usr/bin/python3
# Writes the price-series fixture of the formula tests: 300 daily bars of a seeded random walk
# with its market index (some dates missing), a minute series whose index lacks some bars,
# share-capital records and the real-time values. Run it again only to change the fixture.
import datetime
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = "# date time open high low close volume amount inamt outamt advance decline\n"


def walk(rng, count, start, dates, times):
    rows = []
    close = start
    for i in range(count):
        open_ = round(close * (1 + rng.uniform(-0.02, 0.02)), 2)
        close = round(max(1.0, open_ * (1 + rng.uniform(-0.05, 0.05))), 2)
        high = round(max(open_, close) * (1 + rng.uniform(0, 0.02)), 2)
        low = round(min(open_, close) * (1 - rng.uniform(0, 0.02)), 2)
        volume = rng.randrange(1000, 500000) * 100
        amount = round(volume * (open_ + close) / 2, -2)
        inamt = round(amount * rng.uniform(0.3, 0.7), -2)
        outamt = amount - inamt
        advance = rng.randrange(0, 1200)
        decline = rng.randrange(0, 1200)
        rows.append((dates[i], times[i], open_, high, low, close, volume, amount, inamt, outamt, advance, decline))
    return rows


def write(name, rows):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(HEADER)
        for r in rows:
            f.write("%d %d %.2f %.2f %.2f %.2f %d %.0f %.0f %.0f %d %d\n" % r)


def main():
    rng = random.Random(20240105)
    day = datetime.date(2023, 1, 3)
    dates = []
    while len(dates) < 300:
        if day.weekday() < 5:
            dates.append(int(day.strftime("%Y%m%d")))
        day += datetime.timedelta(days=1)
    write("daily.txt", walk(rng, 300, 12.0, dates, [0] * 300))
    index = walk(rng, 300, 3200.0, dates, [0] * 300)
    write("daily_index.txt", [r for i, r in enumerate(index) if i % 37 != 5])

    times = []
    t = datetime.datetime(2024, 3, 1, 9, 31)
    while len(times) < 30:
        times.append(int(t.strftime("%H%M%S")))
        t += datetime.timedelta(minutes=1)
    write("minute.txt", walk(rng, 30, 8.5, [20240301] * 30, times))
    mindex = walk(rng, 30, 3100.0, [20240301] * 30, times)
    # The index lacks some minutes and has one the symbol lacks.
    kept = [r for i, r in enumerate(mindex) if i not in (0, 4, 5, 17, 29)]
    kept.insert(8, (20240301, 93930) + kept[8][2:])
    write("minute_index.txt", sorted(kept))

    with open(os.path.join(HERE, "capital.txt"), "w") as f:
        f.write("# date value (10,000 shares)\n")
        f.write("20230301 52000.5\n20230301 52100\n20230815 60000\n20231001 61234.5\n20240601 70000\n")
    with open(os.path.join(HERE, "realtime.txt"), "w") as f:
        f.write("# the real-time bar and latest values\n")
        f.write("time 140000\nopen 12.5\nhigh 12.9\nlow 12.3\nclose 12.75\nvolume 1234500\namount 15700000\n")
        f.write("refPrice 12.4\ncurVolume 3300\nitem1504 0.75\nunit 100\nperiod D\n")


if __name__ == "__main__":
    main()
