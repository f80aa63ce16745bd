"""Checks what a series run wrote into an OpenDocument spreadsheet, by the bytes of its package and
by its cells as Python's own XML parser reads them. Usage:

  ods_check.py BEFORE.ods AFTER.ods EXPECTED.json
      EXPECTED.json: {"added": {"EREDMENY": ["%a" of each case, ...], ...}}. Checks that AFTER is
      BEFORE with the added columns only: the same parts in the same order, "mimetype" first and
      stored; every part but content.xml byte for byte; every sheet but the first element for
      element; every cell of the first sheet that BEFORE has (repeats counted) unchanged; and the
      added columns, after the last column BEFORE uses, holding the headers and values bit-exact.
"""
import json
import sys
import xml.etree.ElementTree as ET
import zipfile

TABLE = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
OFFICE = 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'
TEXT = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0'


def q(namespace, name):
    return '{%s}%s' % (namespace, name)


def used(cell):
    return cell is not None and (cell.get(q(OFFICE, 'value-type')) or len(cell) or
                                 cell.tag == q(TABLE, 'covered-table-cell'))


def rows_of(table):
    # The rows of the sheet up to the last that holds anything, each a list of its cells (element
    # or None), repeats counted; and the number of all rows.
    blocks = []
    for row in table.iter(q(TABLE, 'table-row')):
        cells = []
        for cell in row:
            if cell.tag in (q(TABLE, 'table-cell'), q(TABLE, 'covered-table-cell')):
                cells += [cell] * int(cell.get(q(TABLE, 'number-columns-repeated'), '1'))
        blocks.append((cells, int(row.get(q(TABLE, 'number-rows-repeated'), '1'))))
    last = max((i for i, (cells, _) in enumerate(blocks) if any(used(c) for c in cells)), default=-1)
    rows = [cells for cells, repeat in blocks[:last + 1] for _ in range(repeat)]
    return rows, sum(repeat for _, repeat in blocks)


def value(cell):
    # What a cell holds: its type, its stored value and its text.
    if cell is None:
        return None
    kind = cell.get(q(OFFICE, 'value-type'))
    stored = {a: v for a, v in cell.attrib.items() if a.startswith('{%s}' % OFFICE)}
    text = '\n'.join(ET.tostring(p, encoding='unicode') for p in cell.findall(q(TEXT, 'p')))
    return (cell.tag, kind, sorted(stored.items()), text if kind == 'string' else None,
            cell.get(q(TABLE, 'formula')), cell.get(q(TABLE, 'style-name')))


def used_width(rows):
    width = 0
    for cells in rows:
        for index, cell in enumerate(cells):
            if used(cell):
                width = max(width, index + int(cell.get(q(TABLE, 'number-columns-spanned'), '1')))
    return width


def paragraph_text(cell):
    return '\n'.join(''.join(p.itertext()) for p in cell.findall(q(TEXT, 'p')))


def check(before_path, after_path, expected_path):
    with open(expected_path, encoding='utf-8') as file:
        added = json.load(file)['added']
    failures = []
    before = zipfile.ZipFile(before_path)
    after = zipfile.ZipFile(after_path)
    if before.namelist() != after.namelist():
        failures.append('parts differ: %s / %s' % (before.namelist(), after.namelist()))
    first = after.infolist()[0]
    if first.filename != 'mimetype' or first.compress_type != zipfile.ZIP_STORED:
        failures.append('mimetype is not the first part, stored')
    if after.testzip() is not None:
        failures.append('a part fails its CRC: %s' % after.testzip())
    for name in before.namelist():
        if name != 'content.xml' and name in after.namelist() and before.read(name) != after.read(name):
            failures.append('part %s changed' % name)
    old_tables = ET.fromstring(before.read('content.xml')).iter(q(TABLE, 'table'))
    new_tables = ET.fromstring(after.read('content.xml')).iter(q(TABLE, 'table'))
    old_tables, new_tables = list(old_tables), list(new_tables)
    for old, new in zip(old_tables[1:], new_tables[1:]):
        if ET.tostring(old) != ET.tostring(new):
            failures.append('sheet %s changed' % old.get(q(TABLE, 'name')))
    (old_rows, old_count), (new_rows, new_count) = rows_of(old_tables[0]), rows_of(new_tables[0])
    if new_count != old_count and old_count >= len(new_rows):
        failures.append('the sheet has %d rows, not %d' % (new_count, old_count))
    width = used_width(old_rows)
    for r, cells in enumerate(old_rows):
        new_cells = new_rows[r] if r < len(new_rows) else []
        for c in range(width):
            old_cell = cells[c] if c < len(cells) else None
            new_cell = new_cells[c] if c < len(new_cells) else None
            if value(old_cell) != value(new_cell):
                failures.append('row %d column %d changed: %r -> %r' % (r + 1, c + 1, value(old_cell), value(new_cell)))
    header = next(r for r, cells in enumerate(new_rows) if any(c is not None and c.get(q(OFFICE, 'value-type'))
                                                                for c in cells))
    names = {paragraph_text(cell): c for c, cell in enumerate(new_rows[header])
             if c >= width and cell is not None and cell.get(q(OFFICE, 'value-type')) == 'string'}
    for name, values in added.items():
        if name not in names:
            failures.append('no column %s after column %d: %s' % (name, width, names))
            continue
        got = []
        for cells in new_rows[header + 1:header + 1 + len(values)]:
            cell = cells[names[name]] if names[name] < len(cells) else None
            got.append(float(cell.get(q(OFFICE, 'value'))).hex() if cell is not None and
                       cell.get(q(OFFICE, 'value-type')) == 'float' else repr(cell))
        if got != [float.fromhex(v).hex() for v in values]:
            failures.append('%s: %r, expected %r' % (name, got, values))
    if failures:
        print('\n'.join(failures))
        sys.exit(1)


if __name__ == '__main__':
    check(sys.argv[1], sys.argv[2], sys.argv[3])
