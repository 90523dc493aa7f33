#!/usr/bin/env python3
"""Checks a session's results protocol (XLSX) against the exchange's SQLite database.

usage: check_protocol.py PROTOCOL.xlsx EXCHANGE.sqlite SESSION

Everything expected is computed here from the tables themselves, not by the exchange's
code: every lot of the session in lot-number order, its start and final cost, its bids,
winner and deal number, and the totals by currency and unit; then the print setup.
"""
import sqlite3
import sys
from decimal import Decimal

import openpyxl


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def amount(units, decimals):
    return Decimal(int(units)).scaleb(-int(decimals))


def cell_decimal(value):
    # A number cell holds the decimal's own digits; a text cell the decimal itself.
    if value is None:
        return None
    if isinstance(value, str):
        return Decimal(value)
    return Decimal(repr(value)) if isinstance(value, float) else Decimal(value)


def quantity(value):
    return Decimal(format(float(value), ".15g"))


def main():
    path, db_path, session = sys.argv[1], sys.argv[2], int(sys.argv[3])
    db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True)
    lots = db.execute(
        "SELECT l.id, l.num_lot, l.start_cost, l.cur_cost, c.decimals, c.name_eng, u.name_sh, l.lot_value, "
        "f.name_sh, l.currency_code, l.unit_code FROM lots l JOIN currencies c ON c.code = l.currency_code "
        "JOIN units u ON u.code = l.unit_code JOIN firms f ON f.id = l.seller_firm_id "
        "WHERE l.session_id = ? ORDER BY l.num_lot", (session,)).fetchall()
    bids = dict(db.execute("SELECT lot_id, COUNT(*) FROM bids GROUP BY lot_id").fetchall())
    live = {r[0]: r[1:] for r in db.execute(
        "SELECT d.lot_id, d.reg_number, d.cost, f.name_sh FROM deals d JOIN firms f ON f.id = d.buyer_firm_id "
        "WHERE d.status = 0 AND d.session_id = ?", (session,)).fetchall()}
    last_cancelled = {}
    for lot_id, reg in db.execute("SELECT lot_id, reg_number FROM deals WHERE status = 1 AND session_id = ? "
                                  "ORDER BY id", (session,)).fetchall():
        last_cancelled[lot_id] = reg
    if not lots:
        fail("the session has no lots")
    if not live:
        fail("the day made no deal: nothing to check the deals against")

    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    if ws["A1"].value != "Протокол торгов":
        fail("title %r" % ws["A1"].value)
    if "сессия № %d" % session not in (ws["A2"].value or ""):
        fail("session line %r" % ws["A2"].value)
    header_row = 5
    captions = {ws.cell(header_row, c).value: c for c in range(1, ws.max_column + 1)}
    need = ["№ лота", "ID лота", "Продавец", "Валюта", "Ед. изм.", "Количество", "Начальная стоимость",
            "Итоговая стоимость", "Заявок", "Победитель", "№ сделки", "Сделка"]
    for name in need:
        if name not in captions:
            fail("no column %r (captions %r)" % (name, list(captions)))

    def at(row, name):
        return ws.cell(row, captions[name]).value

    totals = {}
    row = header_row + 1
    for lot in lots:
        lot_id, num, start, cur, dec, cur_name, unit, value, seller, cur_code, unit_code = lot
        where = "lot %d (row %d)" % (num, row)
        if at(row, "№ лота") != num or at(row, "ID лота") != lot_id:
            fail("%s: row holds lot %r id %r" % (where, at(row, "№ лота"), at(row, "ID лота")))
        deal = live.get(lot_id)
        final = amount(deal[1], dec) if deal else amount(cur, dec)
        expected = {
            "Продавец": seller,
            "Валюта": cur_name,
            "Ед. изм.": unit,
            "Заявок": bids.get(lot_id, 0),
            "Победитель": deal[2] if deal else None,
            "№ сделки": deal[0] if deal else last_cancelled.get(lot_id),
            "Сделка": "заключена" if deal else ("снята" if lot_id in last_cancelled else "нет"),
        }
        for name, want in expected.items():
            got = at(row, name)
            if (got or None) != (want or None) and got != want:
                fail("%s: %s is %r, the database says %r" % (where, name, got, want))
        if cell_decimal(at(row, "Начальная стоимость")) != amount(start, dec):
            fail("%s: start cost %r, the database says %s" % (where, at(row, "Начальная стоимость"),
                                                             amount(start, dec)))
        if cell_decimal(at(row, "Итоговая стоимость")) != final:
            fail("%s: final cost %r, the database says %s" % (where, at(row, "Итоговая стоимость"), final))
        if quantity(at(row, "Количество")) != quantity(value):
            fail("%s: quantity %r, the database says %r" % (where, at(row, "Количество"), value))
        t = totals.setdefault((cur_code, unit_code), {"cur": cur_name, "unit": unit, "lots": 0,
                                                      "qty": Decimal(0), "start": Decimal(0),
                                                      "final": Decimal(0), "deals": 0, "deals_cost": Decimal(0)})
        t["lots"] += 1
        t["qty"] += quantity(value)
        t["start"] += amount(start, dec)
        t["final"] += final
        if deal:
            t["deals"] += 1
            t["deals_cost"] += amount(deal[1], dec)
        row += 1
    if ws.cell(row, 1).value not in (None, ""):
        fail("a row after the session's last lot: %r" % ws.cell(row, 1).value)

    while row <= ws.max_row and ws.cell(row, 1).value != "Итоги по валютам и единицам измерения":
        row += 1
    if row > ws.max_row:
        fail("no totals")
    row += 1  # the captions follow the title
    tcols = {ws.cell(row, c).value: c for c in range(1, ws.max_column + 1) if ws.cell(row, c).value}
    names = ["Валюта", "Ед. изм.", "Лотов", "Количество", "Начальная стоимость", "Итоговая стоимость", "Сделок",
             "Стоимость сделок"]
    for name in names:
        if name not in tcols:
            fail("totals: no column %r (captions %r)" % (name, list(tcols)))
    row += 1
    seen = 0
    for key in sorted(totals):
        t = totals[key]
        got = {name: ws.cell(row, tcols[name]).value for name in names}
        want = {"Валюта": t["cur"], "Ед. изм.": t["unit"], "Лотов": t["lots"], "Количество": t["qty"],
                "Начальная стоимость": t["start"], "Итоговая стоимость": t["final"], "Сделок": t["deals"],
                "Стоимость сделок": t["deals_cost"]}
        got_cmp = dict(got)
        got_cmp["Количество"] = quantity(got["Количество"])
        for name in ("Начальная стоимость", "Итоговая стоимость", "Стоимость сделок"):
            got_cmp[name] = cell_decimal(got[name])
        if got_cmp != want:
            fail("totals row %d: %r, the database says %r" % (row, got, want))
        row += 1
        seen += 1
    if ws.cell(row, tcols["Валюта"]).value not in (None, ""):
        fail("more totals rows than currency and unit pairs")

    ps = ws.page_setup
    if ps.orientation != "landscape":
        fail("orientation %r" % ps.orientation)
    if str(ps.paperSize) != "9":
        fail("paper %r, not A4" % ps.paperSize)
    if not ws.sheet_properties.pageSetUpPr or not ws.sheet_properties.pageSetUpPr.fitToPage:
        fail("not fitted to the page")
    if str(ps.fitToWidth or 1) != "1" or str(ps.fitToHeight) != "0":
        fail("fit %r wide, %r tall: not to the page's width" % (ps.fitToWidth, ps.fitToHeight))
    if (ws.print_title_rows or "").replace("$", "") != "%d:%d" % (header_row, header_row):
        fail("repeated rows %r" % ws.print_title_rows)
    print("ok: %d lots, %d deals in force, %d totals rows" % (len(lots), len(live), seen))


if __name__ == "__main__":
    main()
