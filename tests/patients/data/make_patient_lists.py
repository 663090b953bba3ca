#!/usr/bin/python3
# Writes the small workbooks of the fund's patient-list layout that the tests read: patient_list.xls (Excel
# 97-2003, written with Debian's python3-xlwt) and patient_list.xlsx (written here by hand, so that it holds shared
# strings, an inline string, number cells and a number format of zeros), and the pair patient_list_formulas.xls and
# .xlsx, whose rows hold formulas without a calculated result, as programs that write a workbook without calculating
# it leave them. Run from this folder with /usr/bin/python3; the outputs are committed.
import zipfile

HEADER = [["Списък на лицата, регистрирани при ОПЛ"], ["РЗОК 22"], [], ["ЕГН", "Име", "Възраст", "Област",
          "Община", "Населено място", "Адрес", "Телефон"]]
# (cell A, as what?) and the rest of the row B..H. Cell A is a text, a number ("number"), or a number under the
# format "0000000000" ("zeros"), the way a spreadsheet keeps personal numbers that begin with a zero.
ROWS = [
    ("7501011234", "text", ["Иван Петров Иванов", "49", "София-град", "Столична", "София", "ул. \"Витоша\" 1", "0888123456"]),
    ("75-02-02 2345", "text", ["Мария Георгиева  Колева", "49", "Пловдив", "Пловдив", "Пловдив", "бул. <Марица> & 5", "032/123"]),
    # A letter O in place of a zero: nine digits.
    ("75O3033457", "text", ["Буква Вместо Нула", "50", "София-град", "Столична", "София", "ул. Рила 3", ""]),
    (8001011234, "number", ["Петър Петров", "44", "Варна", "Варна", "Варна", "ж.к. Чайка 3", ""]),
    ("няма", "text", ["Без Номер", "", "", "", "", "", ""]),
    # No personal number at all: a row of the list all the same, not its end.
    ("", "text", ["Без ЕГН", "", "", "", "", "", ""]),
    ("9001011234", "text", ["След Реда Без ЕГН", "", "", "", "", "", ""]),
    # Born in 2005 and in 2000: the number is 541010016 and 41010018, the zeros are the format's or missing.
    (541010016, "zeros", ["Родена Две Хиляди И Пета", "19", "Русе", "Русе", "Русе", "", ""]),
    (41010018, "number", ["Роден Две Хилядна", "24", "Русе", "Русе", "Русе", "", ""]),
    # Nine digits that are no personal number with a zero before them either.
    (541010017, "number", ["Сгрешен Номер", "", "", "", "", "", ""]),
    # A wholly empty row ends the list.
    ("", "text", ["", "", "", "", "", "", ""]),
    ("9101011231", "text", ["След Празния Ред", "", "", "", "", "", ""]),
]

# Cell A as a formula ("formula": its text), and cells B..H that are ("formula", text): no result is stored.
FORMULA_ROWS = [
    ("7501011234", "text", ["Преди Формулата", "", "", "", "", "", ""]),
    # A row that holds nothing but a formula.
    ('"80"&"01011234"', "formula", ["", "", "", "", "", "", ""]),
    ("8001011234", "text", ["След Формулата", "", "", "", "", "", ""]),
    # A name that is a formula.
    ("9001011234", "text", [("formula", 'CONCATENATE("Петър"," ","Петров")'), "", "", "", "", "", ""]),
    ("6001011236", "text", ["Последен В Листата", "", "", "", "", "", ""]),
]


def is_formula(v):
    return isinstance(v, tuple) and v[0] == "formula"


def write_xls(rows, name):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Лист1")
    wb.add_sheet("Втори")  # a second sheet the reader must not take
    for r, cells in enumerate(HEADER):
        for c, v in enumerate(cells):
            ws.write(r, c, v)
    zeros = xlwt.easyxf(num_format_str="0000000000")
    for i, (a, kind, rest) in enumerate(rows):
        r = 4 + i
        if kind == "zeros":
            ws.write(r, 0, a, zeros)
        elif kind == "formula":
            ws.write(r, 0, xlwt.Formula(a))
        elif a != "":
            ws.write(r, 0, a)
        for c, v in enumerate(rest, start=1):
            if is_formula(v):
                ws.write(r, c, xlwt.Formula(v[1]))
            elif v != "":
                ws.write(r, c, v)
    wb.save(name)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;")


def col(c):
    return "ABCDEFGH"[c]


def write_xlsx(rows_in, name):
    strings = []

    def sst(s):
        if s not in strings:
            strings.append(s)
        return strings.index(s)

    rows = []
    for r, cells in enumerate(HEADER, start=1):
        cs = "".join('<c r="%s%d" t="s"><v>%d</v></c>' % (col(c), r, sst(v)) for c, v in enumerate(cells))
        rows.append('<row r="%d">%s</row>' % (r, cs))
    for i, (a, kind, rest) in enumerate(rows_in):
        r = 5 + i
        cs = ""
        if kind == "zeros":
            cs += '<c r="A%d" s="1"><v>%d</v></c>' % (r, a)
        elif kind == "formula":
            cs += '<c r="A%d"><f>%s</f></c>' % (r, esc(a))
        elif kind == "number":
            cs += '<c r="A%d"><v>%d</v></c>' % (r, a)
        elif i == 1:
            cs += '<c r="A%d" t="inlineStr"><is><t>%s</t></is></c>' % (r, esc(a))
        elif a != "":
            cs += '<c r="A%d" t="s"><v>%d</v></c>' % (r, sst(a))
        for c, v in enumerate(rest, start=1):
            if v == "":
                continue
            if is_formula(v):
                cs += '<c r="%s%d" t="str"><f>%s</f></c>' % (col(c), r, esc(v[1]))
            elif c == 1 and i == 0 and rows_in is ROWS:  # a rich-text shared string: two runs and a phonetic hint
                strings.append(None)
                cs += '<c r="B%d" t="s"><v>%d</v></c>' % (r, len(strings) - 1)
            else:
                cs += '<c r="%s%d" t="s"><v>%d</v></c>' % (col(c), r, sst(v))
        rows.append('<row r="%d">%s</row>' % (r, cs))
    si = []
    for s in strings:
        if s is None:
            si.append('<si><r><rPr><b/></rPr><t>Иван </t></r><r><t>Петров Иванов</t></r>'
                      '<rPh sb="0" eb="1"><t>ХХ</t></rPh></si>')
        else:
            si.append('<si><t xml:space="preserve">%s</t></si>' % esc(s))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rns = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        # The first sheet of the workbook is stored as sheet2.xml, so that only the relations lead to it.
        "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook %s %s><sheets><sheet name="Лист1" sheetId="1" r:id="rId7"/><sheet name="Втори" sheetId="2" r:id="rId3"/></sheets></workbook>' % (ns, rns),
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>грешен лист</t></is></c></row></sheetData></worksheet>' % ns,
        "xl/worksheets/sheet2.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, "".join(rows)),
        "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="0000000000"/></numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>' % ns,
        "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (ns, len(si), len(si), "".join(si)),
    }
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


write_xls(ROWS, "patient_list.xls")
write_xlsx(ROWS, "patient_list.xlsx")
write_xls(FORMULA_ROWS, "patient_list_formulas.xls")
write_xlsx(FORMULA_ROWS, "patient_list_formulas.xlsx")
