#!/usr/bin/python3
"""The rows of `r13 bench-render --synthetic ROWS`, made in memory the same way, laid out on a
comparable page and written to PDF with ReportLab (python3-reportlab), so that the engine's speed
is measured against a PDF toolkit in the same run rather than remembered.

The page follows the report's: A4 portrait, a page header with the title and six filter lines,
the grid's heading cells, a production-order heading every 40 rows, one grid row per weighing
(eleven cells with their borders, the status text cut to its cell), the order's and the entry
date's totals, and a footer with the user and "Página N". Layout is done here as the engine
does it: rows are placed until the page is full, an order's group starts a new page when it
would not fit on this one, headers repeat on each page.

Prints one line: reportlab rows=N pages=P make_rows_s=... whole_run_s=... pages_per_s=... peak_mb=...
usage: bench/reportlab_rows.py ROWS OUT.pdf
"""
import resource
import sys
import time

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfgen import canvas


def make_rows(n):
    rows = []
    for i in range(n):
        op = i // 40
        rows.append((
            46340 + i // 500,  # entry date as a day count
            "%d DIANTEIRO BOVINO - Abate: 14/11/2026" % op, op, 1234,
            "(1) DESOSSA 01", "(1) DESOSSA 01", "Serviço de Inspeção Federal - 1234",
            i % 9, i % 50, i // 2, "B" if i % 2 else "A", str(105350017099420 + i),
            40 + (i % 300) / 10.0, "12:34:56", "CHILE",
            "CHILE, CHINA" if i % 17 else "CHILE, CHINA, SINGAPURA, UNIAO EUROPEIA, HILTON, MEXICO",
            "DEMO"))
    return rows


def date_text(days):
    # Day counts from 30/12/1899, as the report prints them.
    import datetime
    d = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(days))
    return d.strftime("%d/%m/%Y")


def number(v, decimals):
    text = "{:,.{}f}".format(v, decimals)
    return text.replace(",", "X").replace(".", ",").replace("X", ".")


# Grid columns: (heading, left mm, width mm)
COLUMNS = [("Câmara", 12, 12), ("Lote", 24, 10), ("Seq.", 34, 10), ("Banda", 44, 10),
           ("SISBOV", 54, 30), ("Peso (kg)", 84, 18), ("SIF", 102, 10), ("Horário", 112, 18),
           ("Habilitação", 130, 20), ("Conforme Para", 150, 48)]


def render(rows, path):
    width, height = A4
    c = canvas.Canvas(path, pagesize=A4, pageCompression=1)
    top, bottom, row_h = height - 12 * mm, 15 * mm, 4.2 * mm
    page = [0]
    y = [0.0]

    def page_header():
        page[0] += 1
        c.setFont("Helvetica-Bold", 11)
        c.drawString(40 * mm, top - 4 * mm, "R13 - Mapeamento de Quartos Desossados")
        c.setFont("Helvetica", 7)
        c.drawString(40 * mm, top - 8 * mm, rows[0][6])
        c.drawString(40 * mm, top - 11 * mm, "Linha: " + rows[0][4])
        for k, label in enumerate(("Família: <Todas>", "Habilitação: <Todas>", "OP: <Todas>",
                                   "Data de Abate:", "Entrada na Desossa:", "Câmara: <Todas>")):
            c.drawString(12 * mm + (k % 3) * 62 * mm, top - (15 + 3 * (k // 3)) * mm, label)
        c.rect(12 * mm, top - 26 * mm, 186 * mm, 6 * mm)
        c.setFont("Helvetica-Bold", 6.5)
        for name, left, w in COLUMNS:
            c.rect(left * mm, top - 26 * mm, w * mm, 6 * mm)
            c.drawString((left + 1) * mm, top - 24 * mm, name)
        c.setFont("Helvetica", 7)
        c.drawString(12 * mm, 8 * mm, "Usuário: " + rows[0][16])
        c.drawRightString(198 * mm, 8 * mm, "Página %d" % page[0])
        c.line(12 * mm, 11 * mm, 198 * mm, 11 * mm)
        y[0] = top - 26 * mm

    def need(h):
        if y[0] - h < bottom:
            c.showPage()
            page_header()

    page_header()
    op_count = op_weight = day_count = day_weight = 0
    for i, r in enumerate(rows):
        if i == 0 or r[2] != rows[i - 1][2]:
            # An order's group stays on one page when it fits on one, as the report keeps it.
            size = 1
            while i + size < len(rows) and rows[i + size][2] == r[2]:
                size += 1
            need((size + 2) * row_h if (size + 2) * row_h <= top - 26 * mm - bottom else 2 * row_h)
            c.setFont("Helvetica-Bold", 7)
            y[0] -= row_h
            c.drawString(12 * mm, y[0] + 1.2 * mm, "Data: " + date_text(r[0]) + "   OP: " + r[1])
            c.drawString(140 * mm, y[0] + 1.2 * mm, "Linha: " + r[5])
        need(row_h)
        y[0] -= row_h
        c.setFont("Helvetica", 6.5)
        cells = (str(r[7]), str(r[8]), str(r[9]), r[10], r[11], number(r[12], 3), str(r[3]), r[13], r[14], r[15])
        for (name, left, w), text in zip(COLUMNS, cells):
            c.rect(left * mm, y[0], w * mm, row_h)
            if c.stringWidth(text, "Helvetica", 6.5) > (w - 2) * mm:
                while text and c.stringWidth(text + "...", "Helvetica", 6.5) > (w - 2) * mm:
                    text = text[:-1]
                text += "..."
            if name == "Peso (kg)":
                c.drawRightString((left + w - 1) * mm, y[0] + 1.2 * mm, text)
            else:
                c.drawString((left + 1) * mm, y[0] + 1.2 * mm, text)
        op_count += 1
        op_weight += r[12]
        last = i + 1 == len(rows)
        if last or rows[i + 1][2] != r[2]:
            need(row_h)
            y[0] -= row_h
            c.setFont("Helvetica-Bold", 7)
            c.drawString(60 * mm, y[0] + 1.2 * mm, "Total OP: %d" % op_count)
            c.drawRightString(101 * mm, y[0] + 1.2 * mm, number(op_weight, 3) + " kg")
            day_count += op_count
            day_weight += op_weight
            op_count = op_weight = 0
        if last or rows[i + 1][0] != r[0]:
            need(row_h)
            y[0] -= row_h
            c.drawString(60 * mm, y[0] + 1.2 * mm, "Total Data: %d" % day_count)
            c.drawRightString(101 * mm, y[0] + 1.2 * mm, number(day_weight, 3) + " kg")
            day_count = day_weight = 0
    c.showPage()
    c.save()
    return page[0]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    n, out = int(sys.argv[1]), sys.argv[2]
    start = time.perf_counter()
    rows = make_rows(n)
    made = time.perf_counter() - start
    pages = render(rows, out)
    whole = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
    print("reportlab rows=%d pages=%d make_rows_s=%.3f whole_run_s=%.3f pages_per_s=%.0f peak_mb=%d"
          % (n, pages, made, whole, pages / whole, peak))


if __name__ == "__main__":
    main()
