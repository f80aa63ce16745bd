"""The cells of the first sheet of a flat OpenDocument spreadsheet (.fods) as LibreOffice stored
them, compared with the rows a test expects. Numbers are compared by the value LibreOffice holds
(office:value), never by how it shows them; texts by their text. Usage:
fods_cells.py FILE.fods EXPECTED.json [DIGITS], where EXPECTED.json is a list of rows, each a list of
numbers, strings and nulls (empty cells). With DIGITS, numbers need to agree only to that many
significant digits: a flat file holds 15, rounded in LibreOffice's own way."""
import json
import math
import sys
import xml.etree.ElementTree as ET

NS = {
    'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
}


def attribute(element, prefix, name):
    return element.get('{%s}%s' % (NS[prefix], name))


def cells(path):
    sheet = ET.parse(path).getroot().find('.//table:table', NS)
    rows = []
    for row in sheet.findall('table:table-row', NS):
        values = []
        # A cell a merged range covers holds nothing, but keeps its place.
        for cell in row:
            if cell.tag not in ('{%s}table-cell' % NS['table'], '{%s}covered-table-cell' % NS['table']):
                continue
            kind = attribute(cell, 'office', 'value-type')
            if kind == 'float':
                value = float(attribute(cell, 'office', 'value'))
            elif kind == 'boolean':
                value = 1 if attribute(cell, 'office', 'boolean-value') == 'true' else 0
            elif kind == 'string':
                value = '\n'.join(''.join(p.itertext()) for p in cell.findall('text:p', NS))
            else:
                value = None
            values += [value] * int(attribute(cell, 'table', 'number-columns-repeated') or 1)
        while values and values[-1] is None:
            values.pop()
        repeat = int(attribute(row, 'table', 'number-rows-repeated') or 1)
        rows += [values] * min(repeat, 1 if not values else repeat)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def same(a, b, tolerance):
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y, tolerance) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and tolerance:
        return math.isclose(a, b, rel_tol=tolerance, abs_tol=0)
    return a == b


got = cells(sys.argv[1])
with open(sys.argv[2], encoding='utf-8') as file:
    expected = json.load(file)
tolerance = 10.0 ** (1 - int(sys.argv[3])) if len(sys.argv) > 3 else 0
if not same(got, expected, tolerance):
    print('LibreOffice read:', json.dumps(got, ensure_ascii=False))
    print('expected:        ', json.dumps(expected, ensure_ascii=False))
    sys.exit(1)
