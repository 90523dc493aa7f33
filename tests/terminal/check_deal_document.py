#!/usr/bin/python3
"""Writes the demo deal's information document (with and without shippers) through
the sample writer and reads it back with openpyxl: cell texts of every row, merged
ranges, fonts, alignment, borders, column widths and page setup."""
import os
import re
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter

writer, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


NORVEX = '"Норвекс"'
HEAD = ["Регистрационный номер сделки (xx/dddddddd-nnn)", "Наименование товара, код ТН ВЭД ТС",
        "Соответствие качества товара стандартам и другим документам", "Местонахождение товара",
        "Количество товара", "Цена (без НДС)", "Ставка НДС", "Сумма НДС", "Стоимость (с учётом НДС)",
        "Условия поставки"]
DEAL = ["02/20261213-007", "Пиловочник ели, 4403 12 000 0", "ГОСТ 9463-2016", "ст. Вологда-2", "200 м3",
        "3 125.50 EUR", "20%", "125 020.00 EUR", "750 120.00 EUR", "FCA ст. Вологда-2"]
CLOSING = ("Совершенная биржевая сделка оформляется биржевым договором. Условия, содержащиеся в биржевом договоре, "
           "должны соответствовать  существу совершенной биржевой сделки. ")
NOTE = "xx-код секции; dddddddd-дата торгов, nnn-порядковый номер регистрации сделки"

# (row, first column, last column, text, format); formats: size, bold, centred, framed
FORMATS = {"F1": (10, True, True, False), "F2": (7, False, True, True), "F3": (9, False, True, True),
           "F4": (7, False, False, False), "F5": (9, False, False, False), "F6": (10, True, True, True),
           "F7": (9, False, True, False)}


def expected(with_cargo):
    k = 1 if with_cargo else 0
    cells = [
        (2, 1, 10, "Открытое акционерное общество " + NORVEX, "F1"),
        (4, 1, 10, "ИНФОРМАЦИЯ О СОВЕРШЕННОЙ БИРЖЕВОЙ СДЕЛКЕ", "F1"),
        (6, 1, 2, "Лесоматериалы", "F6"),
        (6, 3, 4, "Торговая сессия №41", "F6"),
        (6, 5, 6, "09.01.2027", "F6"),
        (8, 1, 8, "На биржевых торгах в ОАО " + NORVEX + " совершена следующая сделка:", "F7"),
        (9, 2, 5, "Продавец", "F3"),
        (9, 6, 10, "Покупатель", "F3"),
    ]
    parties = [
        ("Рег. номер участника", "S-0101", "B-0202"),
        ("Сведения об участнике биржевой торговли", 'ООО "Лесэкспорт"', 'ЗАО "Балтийский лес"'),
        # The seller trades on its own account: it is its own client; the buyer's is another firm.
        ("Регистр. номер клиента", "S-0101", "C-0303"),
        ("Сведения о клиенте, в интересах которого совершена сделка", 'ООО "Лесэкспорт"', "ИП Смирнов"),
        ("Сведения о структурном подразделении", 'Филиал "Север"', "Отдел закупок"),
        ("Трейдер (Ф.И.О.), регистрационный номер", "Иванов Иван Иванович,  T-11", "Петров Пётр Петрович,  T-22"),
    ]
    for i, (label, seller, buyer) in enumerate(parties):
        cells += [(10 + i, 1, 1, label, "F2"), (10 + i, 2, 5, seller, "F3"), (10 + i, 6, 10, buyer, "F3")]
    cells += [(17, c + 1, c + 1, t, "F3") for c, t in enumerate(HEAD)]
    cells += [(18, c + 1, c + 1, t, "F3") for c, t in enumerate(DEAL)]
    cells += [
        (19, 1, 10, "Условия оплаты: Предоплата 100%", "F5"),
        (20, 1, 10, "Срок поставки : Январь 2027", "F5"),
        (21, 1, 11, "Дополнительные условия : Сертификат происхождения прилагается", "F5"),
    ]
    if with_cargo:
        cells.append((22, 1, 11, 'Грузоотправители : ООО "Лесэкспорт", Вологда, 120 м3; ООО "Тайга", Котлас, 80 м3',
                      "F5"))
    cells += [(22 + k, 1, 10, CLOSING, "F4"), (24 + k, 1, 10, NOTE, "F5")]
    return cells


def style_indexes(path):
    """The style index of every written cell, from the sheet's own XML (openpyxl gives
    the inner cells of a merged range no style of their own)."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    return {c.get("r"): c.get("s") for c in root.iterfind(".//m:sheetData/m:row/m:c", ns)}


def verify(path, with_cargo):
    wb = openpyxl.load_workbook(path)
    check("sheets", wb.sheetnames, ["12_20261213-007"])
    ws = wb.active
    cells = expected(with_cargo)
    want_merges = sorted(f"{get_column_letter(a)}{r}:{get_column_letter(b)}{r}" for r, a, b, _, _ in cells if b > a)
    check(f"{path} merges", sorted(str(m) for m in ws.merged_cells.ranges), want_merges)
    styles = style_indexes(path)
    covered = set()
    for row, first, last, text, fmt in cells:
        size, bold, centred, framed = FORMATS[fmt]
        c = ws.cell(row=row, column=first)
        where = f"{path} {c.coordinate}"
        check(where + " text", c.value, text)
        check(where + " font", (c.font.name, c.font.sz, bool(c.font.b)), ("Times New Roman", size, bold))
        check(where + " wrap", bool(c.alignment.wrap_text), True)
        check(where + " alignment", (c.alignment.horizontal, c.alignment.vertical),
              ("center", "center") if centred else ("left", "top"))
        line = "thin" if framed else None
        for col in range(first, last + 1):
            covered.add((row, col))
            inner = ws.cell(row=row, column=col)
            # Every cell of a range carries the range's format.
            check(f"{path} {inner.coordinate} style", styles.get(inner.coordinate), styles.get(c.coordinate))
            # The range is framed on its outer edges.
            b = inner.border
            check(f"{path} {inner.coordinate} top/bottom", (b.top.style, b.bottom.style), (line, line))
            if col == first:
                check(f"{path} {inner.coordinate} left", b.left.style, line)
            if col == last:
                check(f"{path} {inner.coordinate} right", b.right.style, line)
    # Nothing else is written; no cell is a run of blanks; no word mixes Latin and
    # Cyrillic letters (they look alike and defeat searching the text).
    for row in ws.iter_rows():
        for c in row:
            if c.value not in (None, "") and (c.row, c.column) not in covered:
                failures.append(f"{path} {c.coordinate}: unexpected {c.value!r}")
            if isinstance(c.value, str):
                if not c.value.strip():
                    failures.append(f"{path} {c.coordinate}: only blanks {c.value!r}")
                for word in re.findall(r"\w+", c.value):
                    if re.search("[A-Za-z]", word) and re.search("[А-Яа-яЁё]", word):
                        failures.append(f"{path} {c.coordinate}: mixed letters in {word!r}")
    widths = [4608, 4608, 4608, 3840, 3328, 3072, 2304, 3584, 3584, 3840, 2304]
    for i, w in enumerate(widths):
        got = ws.column_dimensions[get_column_letter(i + 1)].width
        # The writer stores the width with Excel's cell padding added.
        if got is None or abs(got - w / 256 - 0.7109375) > 0.01:
            failures.append(f"{path} width of column {i + 1}: {got}, want {w / 256}")
    last_fit = 22 + (1 if with_cargo else 0)
    for r in sorted({row for row, *_ in cells if 4 <= row <= last_fit}):
        h = ws.row_dimensions[r].height
        if h is None or h <= 0:
            failures.append(f"{path} row {r} has no fitted height")
    # The long rows are higher than a one-line row of the same size.
    if not ws.row_dimensions[13].height > ws.row_dimensions[9].height:
        failures.append(f"{path} row 13 not higher than row 9")
    # One deal on one A4 sheet: landscape, fitted to one page wide (as many tall as it
    # takes), no fixed scale that would override the fit, the print area the table.
    ps = ws.page_setup
    check(path + " orientation", ps.orientation, "landscape")
    check(path + " fit to page", bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
          True)
    check(path + " pages wide, tall", (int(ps.fitToWidth if ps.fitToWidth is not None else 1), int(ps.fitToHeight)),
          (1, 0))
    check(path + " scale", ps.scale, None)
    check(path + " print area", ws.print_area, ["$A$1:$K$" + ("25" if with_cargo else "24")])
    check(path + " paper", int(ps.paperSize or 0), 9)  # A4
    check(path + " copies", int(ps.copies or 0), 3)
    check(path + " printer defaults", ps.usePrinterDefaults, False)
    m = ws.page_margins
    check(path + " margins", (m.left, m.top, m.right, m.bottom, m.header, m.footer), (0.4, 0.4, 0.4, 0.04, 0, 0))


for with_cargo in (True, False):
    path = os.path.join(outdir, "with-cargo.xlsx" if with_cargo else "no-cargo.xlsx")
    args = [writer, path, "2027-01-09"] + ([] if with_cargo else ["no-cargo"])
    subprocess.run(args, check=True)
    verify(path, with_cargo)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
