#!/usr/bin/env python3
"""Writes the axis table (CSYSInfo.xml) from PROJ's database.

One element for every EPSG coordinate reference system whose first axis runs
north or south: geographic and projected systems by their own coordinate
system, compound systems by their horizontal part. A polar axis given as
"North along 90°E" or "South along 180°E" counts only when it is the
northing (abbreviation N or S); the easting of such a system runs along a
meridian too, but it is the x of a map and not the latitude-like axis.

    make_axis_table.py --db /usr/share/proj/proj.db --output CSYSInfo.xml
"""

import argparse
import os
import sqlite3
import sys
import tempfile
from xml.sax.saxutils import quoteattr

FIRST_AXIS = """
    SELECT crs.code, crs.name, axis.orientation, axis.abbrev
    FROM {table} AS crs
    JOIN axis ON axis.coordinate_system_auth_name = crs.coordinate_system_auth_name
             AND axis.coordinate_system_code = crs.coordinate_system_code
             AND axis.coordinate_system_order = 1
    WHERE crs.auth_name = 'EPSG'
"""

COMPOUND = """
    SELECT code, name, horiz_crs_auth_name, horiz_crs_code
    FROM compound_crs WHERE auth_name = 'EPSG'
"""


def north_or_south(orientation, abbreviation):
    """'north', 'south' or None for a first axis."""
    words = orientation.strip().lower()
    if words in ("north", "south"):
        return words
    for word in ("north", "south"):
        if words.startswith(word + " along ") and abbreviation.strip().upper() in ("N", "S"):
            return word
    return None


def read_systems(db):
    """{code: (name, 'north' | 'south')} for the EPSG systems that list north-south first."""
    first = {}
    for table in ("geodetic_crs", "projected_crs"):
        for code, name, orientation, abbreviation in db.execute(FIRST_AXIS.format(table=table)):
            first[str(code)] = (name, north_or_south(orientation, abbreviation or ""))
    systems = {code: (name, word) for code, (name, word) in first.items() if word}
    for code, name, authority, horizontal in db.execute(COMPOUND):
        horizontal = str(horizontal)
        if authority == "EPSG" and horizontal in first and first[horizontal][1]:
            systems[str(code)] = (name, first[horizontal][1])
    return systems


def epsg_version(db):
    rows = dict(db.execute("SELECT key, value FROM metadata WHERE key LIKE 'EPSG.%'"))
    return rows.get("EPSG.VERSION", "unknown"), rows.get("EPSG.DATE", "unknown")


def code_order(code):
    return (0, int(code), "") if code.isdigit() else (1, 0, code)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--db", required=True, help="PROJ's proj.db")
    parser.add_argument("--output", required=True, help="the table to write")
    args = parser.parse_args()

    db = sqlite3.connect("file:{}?mode=ro".format(args.db), uri=True)
    try:
        systems = read_systems(db)
        version, date = epsg_version(db)
    finally:
        db.close()
    if not systems:
        sys.exit("make_axis_table: no EPSG coordinate systems in " + args.db)

    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Coordinate systems whose first axis runs north or south.",
        "     Generated from the EPSG dataset {} ({}) as PROJ ships it;".format(version, date),
        "     an EPSG code that is not listed lists its east-west axis first",
        "     (or is not a horizontal system). -->",
        '<CSYSInfo version="1.0">',
    ]
    for code in sorted(systems, key=code_order):
        name, word = systems[code]
        lines.append("  <EPSG-{} axis1={} name={}/>".format(code, quoteattr(word), quoteattr(name)))
    lines.append("</CSYSInfo>")

    # Written beside the target and renamed, so a failed run leaves no half table.
    folder = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".CSYSInfo-")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        os.chmod(temporary, 0o644)
        os.replace(temporary, args.output)
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main()
