"""Excel workbooks for the tests, made by openpyxl, and checks of what a series run wrote into one,
by openpyxl and by the bytes of the package. Usage:

  workbooks.py make DIR
      writes DIR/openpyxl.xlsx: a design on its first sheet "Terv" (a run label, three factors
      formatted "0" so that 12,5 shows as 13, a formula, a boolean column, a merged note beside
      it, a table over it, bold and filled headers, column widths), a defined name, and a second
      sheet "Jegyzet".
  workbooks.py check BEFORE AFTER EXPECTED.json
      EXPECTED.json: {"added": {"EREDMENY": ["%a" of each case, ...], ...}}. Checks that AFTER is
      BEFORE with the added columns only: every zip part but the first sheet byte for byte; the
      sheet's bytes equal once the new cells and the dimension are taken out; openpyxl reads
      every old value unchanged and the added columns' headers and values bit-exact.
"""
import json
import re
import sys
import zipfile


def make(folder):
    from openpyxl import Workbook
    from openpyxl.styles import Font, PatternFill
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.table import Table

    book = Workbook()
    sheet = book.active
    sheet.title = 'Terv'
    sheet.append(['Futás', 'Hőmérséklet', 'Idő', 'Nyomás', 'Összeg', 'Kész'])
    rows = [('f1', 12.5, 227.5, 60.25, True), ('f2', 240, 490, 100, False),
            ('f3', 120.5, 350.25, 50, True), ('f4', 1 / 3, 400, 0.0025, False)]
    for number, (label, x1, x2, x3, done) in enumerate(rows, start=2):
        sheet.append([label, x1, x2, x3, '=B%d+C%d' % (number, number), done])
        for column in 'BCD':
            sheet[column + str(number)].number_format = '0'
    for cell in sheet[1]:
        cell.font = Font(bold=True)
        cell.fill = PatternFill('solid', fgColor='FFFF00')
    sheet.column_dimensions['B'].width = 14
    sheet['H1'] = 'Megjegyzés a tervhez'
    sheet.merge_cells('H1:I2')
    sheet.add_table(Table(displayName='TervTabla', ref='A1:F5'))
    book.defined_names.append(DefinedName('Tenyezok', attr_text='Terv!$B$2:$D$5'))
    notes = book.create_sheet('Jegyzet')
    notes.append(['Mérte', 'Kiss Anna'])
    notes.append(['Dátum', 45292])
    book.save(folder + '/openpyxl.xlsx')


def first_sheet_part(package):
    # The first worksheet as the workbook's relationships name it.
    workbook = package.read('xl/workbook.xml').decode('utf-8')
    rid = re.search(r'<(?:\w+:)?sheet\b[^>]*?\br:id="([^"]+)"', workbook).group(1)
    rels = package.read('xl/_rels/workbook.xml.rels').decode('utf-8')
    for relationship in re.findall(r'<Relationship\b[^>]*>', rels):
        if 'Id="%s"' % rid in relationship:
            target = re.search(r'Target="([^"]+)"', relationship).group(1)
            return target.lstrip('/') if target.startswith('/') else 'xl/' + target
    raise SystemExit('no first sheet')


def check(before_path, after_path, expected_path):
    from openpyxl import load_workbook

    with open(expected_path, encoding='utf-8') as file:
        added = json.load(file)['added']
    failures = []
    before = zipfile.ZipFile(before_path)
    after = zipfile.ZipFile(after_path)
    sheet_part = first_sheet_part(before)
    if sorted(before.namelist()) != sorted(after.namelist()):
        failures.append('parts differ: %s / %s' % (before.namelist(), after.namelist()))
    for name in before.namelist():
        if name != sheet_part and name in after.namelist() and before.read(name) != after.read(name):
            failures.append('part %s changed' % name)
    old_sheet = load_workbook(before_path).worksheets[0]
    new_book = load_workbook(after_path)
    new_sheet = new_book.worksheets[0]
    width = old_sheet.max_column

    old = before.read(sheet_part).decode('utf-8')
    new = after.read(sheet_part).decode('utf-8')
    # Our cells, in the columns after the old ones, carry a reference, an inline string or a
    # value, and nothing else.
    ours = r'<(?:\w+:)?c r="([A-Z]+)\d+"(?: t="inlineStr")?>(?:<(?:\w+:)?is><(?:\w+:)?t(?: xml:space="preserve")?>' \
           r'[^<]*</(?:\w+:)?t></(?:\w+:)?is>|<(?:\w+:)?v>[^<]*</(?:\w+:)?v>)</(?:\w+:)?c>'

    def column(letters):
        number = 0
        for letter in letters:
            number = number * 26 + ord(letter) - ord('A') + 1
        return number

    def without_ours(match):
        return '' if column(match.group(1)) > width else match.group(0)

    dimension = r'(<(?:\w+:)?dimension ref=")[^"]*(")'
    stripped = re.sub(dimension, r'\1\2', re.sub(ours, without_ours, new))
    if stripped != re.sub(dimension, r'\1\2', old):
        failures.append('the sheet changed beyond the new cells and its dimension')
    for row in old_sheet.iter_rows():
        for cell in row:
            if new_sheet[cell.coordinate].value != cell.value:
                failures.append('%s changed: %r -> %r' % (cell.coordinate, cell.value,
                                                          new_sheet[cell.coordinate].value))
    headers = {new_sheet.cell(1, c).value: c for c in range(width + 1, new_sheet.max_column + 1)}
    for name, values in added.items():
        if name not in headers:
            failures.append('no column %s after column %d: %s' % (name, width, headers))
            continue
        got = [new_sheet.cell(r, headers[name]).value for r in range(2, 2 + len(values))]
        if [float(v).hex() if isinstance(v, (int, float)) else repr(v) for v in got] != \
                [float.fromhex(v).hex() for v in values]:
            failures.append('%s: %r, expected %r' % (name, got, [float.fromhex(v) for v in values]))
    if [s.title for s in new_book.worksheets] != [s.title for s in load_workbook(before_path).worksheets]:
        failures.append('sheets changed')
    if failures:
        print('\n'.join(failures))
        sys.exit(1)


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3], sys.argv[4])
