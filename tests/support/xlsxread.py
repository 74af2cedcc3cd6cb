#!/usr/bin/python3
"""Reads an XLSX workbook with openpyxl, a reader independent of the writer, and prints what a
test needs as JSON on standard output: the document's title and author, and for each sheet its
name, frozen cell, autofilter range, column widths and every cell with its type, number format,
formula and the value stored with it. A package whose parts do not all read back whole (their
CRC-32 and sizes checked by Python's zipfile) is refused first."""
import datetime
import json
import sys
import zipfile

import openpyxl


def plain(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return value


def main(path):
    with zipfile.ZipFile(path) as package:
        bad = package.testzip()
        if bad is not None:
            sys.exit(f"{path}: the part {bad} does not read back whole")
    formulas = openpyxl.load_workbook(path, data_only=False)
    values = openpyxl.load_workbook(path, data_only=True)
    out = {
        "title": formulas.properties.title,
        "creator": formulas.properties.creator,
        "sheets": [],
    }
    for ws in formulas.worksheets:
        vs = values[ws.title]
        rows = []
        for row in ws.iter_rows():
            cells = []
            for c in row:
                cells.append({
                    "type": c.data_type,  # n number, s text, d date, f formula
                    "value": plain(vs[c.coordinate].value),
                    "formula": c.value if c.data_type == "f" else None,
                    "format": c.number_format,
                    "bold": bool(c.font and c.font.b),
                })
            rows.append(cells)
        widths = {k: v.width for k, v in ws.column_dimensions.items() if v.width}
        out["sheets"].append({
            "name": ws.title,
            "freeze": ws.freeze_panes,
            "autofilter": ws.auto_filter.ref,
            "widths": widths,
            "rows": rows,
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
