"""Writes an .xlsx workbook of about the given size for the preview benchmark.

  /usr/bin/python3 bench/preview/make_workbook.py OUT.xlsx MEGABYTES

The parts are written as a spreadsheet application writes them (shared strings, a date
style, a second small sheet), streamed into the container so that any size can be made.
"""

import sys
import zipfile
from xml.sax.saxutils import escape

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Notes" sheetId="2" r:id="rId2"/></sheets></workbook>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>"""
SHEET_START = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>"""
SHEET_END = "</sheetData></worksheet>"
HEADER = ["id", "name", "price", "quantity", "date", "active", "note"]
COLUMNS = "ABCDEFG"


def main(out, megabytes):
    strings = {}

    def shared(text):
        return strings.setdefault(text, len(strings))

    target = megabytes * 1024 * 1024
    with open(out, "wb") as raw, zipfile.ZipFile(raw, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as book:
        for name, text in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                           ("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
                           ("xl/styles.xml", STYLES)):
            book.writestr(name, text)
        with book.open("xl/worksheets/sheet1.xml", "w") as sheet:
            sheet.write(SHEET_START.encode())
            cells = "".join(f'<c r="{c}1" t="s"><v>{shared(h)}</v></c>' for c, h in zip(COLUMNS, HEADER))
            sheet.write(f'<row r="1">{cells}</row>'.encode())
            row = 1
            # The shared strings come after the sheet, about as large as its compressed text.
            while raw.tell() < target * 0.85:
                rows = []
                for _ in range(2000):
                    row += 1
                    i = row - 1
                    rows.append(
                        f'<row r="{row}"><c r="A{row}"><v>{i}</v></c>'
                        f'<c r="B{row}" t="s"><v>{shared(f"item {i}")}</v></c>'
                        f'<c r="C{row}"><v>{(i % 997) * 3.25}</v></c><c r="D{row}"><v>{i % 50}</v></c>'
                        f'<c r="E{row}" s="1"><v>{45292 + i % 366}</v></c><c r="F{row}" t="b"><v>{i % 2}</v></c>'
                        f'<c r="G{row}" t="s"><v>{shared(f"note {i % 1000}")}</v></c></row>')
                sheet.write("".join(rows).encode())
            sheet.write(SHEET_END.encode())
        book.writestr("xl/worksheets/sheet2.xml", SHEET_START + '<row r="1"><c r="A1" t="inlineStr"><is><t>made for the benchmark</t></is></c></row>' + SHEET_END)
        with book.open("xl/sharedStrings.xml", "w") as sst:
            sst.write(f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="{len(strings)}" uniqueCount="{len(strings)}">'.encode())
            texts = list(strings)
            for start in range(0, len(texts), 10000):
                sst.write("".join(f"<si><t>{escape(text)}</t></si>" for text in texts[start:start + 10000]).encode())
            sst.write(b"</sst>")
    print(row)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]))
