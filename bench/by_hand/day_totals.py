#!/usr/bin/env python3
"""Each day's totals against its sessions, for one account, in copies of the records and the backend's file.

For every day: the seconds of the account's sessions by category and by application (the records'
AppSession), against the day's hourly category and application totals in the records
(HourlyCategoryAggregate, HourlyAppAggregate) and in the cloud (hourly_category_aggregates,
hourly_app_aggregates). Prints the days compared, the days whose totals differ on each side, and the
first few differences.

  day_totals.py --records RECORDS.sqlite --cloud CLOUD.sqlite --user USER_ID
"""

import argparse
import collections
import json
import sqlite3


def day(text):
    return str(text)[:10]


def local_totals(db, user):
    category_of = {local: cloud_id for local, cloud_id in db.execute("SELECT _local_id, id FROM Category")}
    sessions_by_category = collections.Counter()
    sessions_by_app = collections.Counter()
    for start, seconds, category, app in db.execute(
            "SELECT start_time, duration_seconds, category_Category_local_id, app_name FROM AppSession "
            "WHERE user_id = ?", (user,)):
        sessions_by_category[(day(start), category_of.get(category))] += seconds or 0
        sessions_by_app[(day(start), app)] += seconds or 0
    by_category = collections.Counter()
    for hour, seconds, category in db.execute(
            "SELECT hour, duration_seconds, category_Category_local_id FROM HourlyCategoryAggregate "
            "WHERE user_id = ?", (user,)):
        by_category[(day(hour), category_of.get(category))] += seconds or 0
    by_app = collections.Counter()
    for hour, seconds, app in db.execute(
            "SELECT hour, duration_seconds, app_name FROM HourlyAppAggregate WHERE user_id = ?", (user,)):
        by_app[(day(hour), app)] += seconds or 0
    return sessions_by_category, sessions_by_app, by_category, by_app


def cloud_totals(db, user):
    by_category = collections.Counter()
    by_app = collections.Counter()
    for table, body in db.execute(
            "SELECT table_name, body FROM table_rows WHERE table_name IN "
            "('hourly_category_aggregates', 'hourly_app_aggregates')"):
        row = json.loads(body)
        if row.get("user_id") != user:
            continue
        if table == "hourly_category_aggregates":
            by_category[(day(row["hour"]), row.get("category_id"))] += row.get("duration_seconds") or 0
        else:
            by_app[(day(row["hour"]), row.get("app_name"))] += row.get("duration_seconds") or 0
    return by_category, by_app


def differing_days(expected, found):
    days = collections.defaultdict(list)
    for key in set(expected) | set(found):
        if expected.get(key, 0) != found.get(key, 0):
            days[key[0]].append((key[1], expected.get(key, 0), found.get(key, 0)))
    return days


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", required=True)
    parser.add_argument("--cloud", required=True)
    parser.add_argument("--user", required=True)
    args = parser.parse_args()
    records = sqlite3.connect(f"file:{args.records}?mode=ro", uri=True)
    cloud = sqlite3.connect(f"file:{args.cloud}?mode=ro", uri=True)
    sessions_by_category, sessions_by_app, by_category, by_app = local_totals(records, args.user)
    cloud_by_category, cloud_by_app = cloud_totals(cloud, args.user)
    days = sorted({k[0] for k in sessions_by_category})
    print(f"days with sessions: {len(days)} ({days[0] if days else '-'} .. {days[-1] if days else '-'}); "
          f"session hours {sum(sessions_by_category.values()) / 3600:.1f}")
    for name, expected, found in (("records, by category", sessions_by_category, by_category),
                                  ("records, by application", sessions_by_app, by_app),
                                  ("cloud, by category", sessions_by_category, cloud_by_category),
                                  ("cloud, by application", sessions_by_app, cloud_by_app)):
        wrong = differing_days(expected, found)
        extra = sum(max(0, f - e) for d in wrong.values() for _, e, f in d)
        missing = sum(max(0, e - f) for d in wrong.values() for _, e, f in d)
        print(f"{name}: {len(wrong)} days whose totals differ from their sessions "
              f"(totals {sum(found.values()) / 3600:.1f} h; over the sessions {extra / 3600:.2f} h, "
              f"under {missing / 3600:.2f} h)")
        for d in sorted(wrong)[:3]:
            print(f"    {d}: " + "; ".join(f"{k}: sessions {e} s, totals {f} s" for k, e, f in wrong[d][:4]))


if __name__ == "__main__":
    main()
