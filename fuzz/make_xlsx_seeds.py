"""Makes fuzz/xlsx_corpus, the seeds of xlsx_fuzz: worksheets in the ways spreadsheets write them
(a first byte 1, then the sheet's XML), and two small whole workbooks (a first byte 0, then the
package), one written by openpyxl and the same saved again by LibreOffice. Needs python3-openpyxl
and LibreOffice (soffice). Usage: /usr/bin/python3 fuzz/make_xlsx_seeds.py"""
import io
import os
import subprocess
import tempfile

from openpyxl import Workbook

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'xlsx_corpus')
MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'


def sheet(rows, extra=''):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s">'
            '<dimension ref="A1:C3"/><sheetData>%s</sheetData>%s</worksheet>' % (MAIN, rows, extra))


SHEETS = {
    'shared_and_numbers': sheet(
        '<row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
        '</row><row r="2"><c r="A2" s="1"><v>12.5</v></c><c r="B2"><v>227.5</v></c><c r="C2"><f>A2+B2</f><v>240</v>'
        '</c></row><row r="3"><c r="A3"><v>1.2E-3</v></c><c r="B3" t="b"><v>1</v></c><c r="C3" t="e"><v>#N/A</v>'
        '</c></row>', '<mergeCells count="1"><mergeCell ref="E1:F2"/></mergeCells>'),
    'inline_and_cleared': sheet(
        '<row r="1"><c r="A1" t="inlineStr"><is><t>Fut&#225;s</t></is></c><c r="B1" t="inlineStr"><is><r><t>X</t>'
        '</r><r><t>2</t></r><rPh><t>p</t></rPh></is></c></row><row r="2" ht="15"/><row r="3"><c r="A3" t="str">'
        '<f>"a"</f><v>a&amp;b</v></c><c r="B3"><v>-0</v></c></row><row r="4"><c r="B4" s="2"/></row>'),
    'prefixed': '<x:worksheet xmlns:x="%s"><x:sheetData><x:row><x:c t="s"><x:v>0</x:v></x:c></x:row><x:row><x:c>'
                '<x:v>5</x:v></x:c></x:row></x:sheetData></x:worksheet>' % MAIN,
}

for name, xml in SHEETS.items():
    with open(os.path.join(CORPUS, 'sheet_' + name), 'wb') as file:
        file.write(b'\x01' + xml.encode('utf-8'))

book = Workbook()
terv = book.active
terv.title = 'Terv'
terv.append(['X1', 'X2', 'X3'])
terv.append([12.5, 227.5, 60.25])
terv.append([1 / 3, '=A2*2', True])
package = io.BytesIO()
book.save(package)
with open(os.path.join(CORPUS, 'package_openpyxl'), 'wb') as file:
    file.write(b'\x00' + package.getvalue())

TABLE = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'
CONTENT = (
    '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="%s" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"><office:body>'
    '<office:spreadsheet><table:table table:name="Terv"><table:table-column table:number-columns-repeated="3"/>'
    '<table:table-row><table:table-cell office:value-type="string"><text:p>X1</text:p></table:table-cell>'
    '<table:table-cell office:value-type="string"><text:p><text:s text:c="2"/>X<text:tab/>2</text:p>'
    '</table:table-cell><table:table-cell table:number-columns-repeated="16382"/></table:table-row>'
    '<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="float" '
    'office:value="12.5"><text:p>13</text:p></table:table-cell><table:table-cell office:value-type="date" '
    'office:date-value="2024-01-01T12:00:00"/><table:table-cell table:number-columns-spanned="2" '
    'office:value-type="boolean" office:boolean-value="true"/><table:covered-table-cell/>'
    '<table:table-cell table:style-name="ce1" table:number-columns-repeated="16380"/></table:table-row>'
    '<table:table-row><table:table-cell table:formula="of:=1/0" office:value-type="string" '
    'calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell><table:table-cell '
    'office:value-type="time" office:time-value="PT06H30M00S"/></table:table-row>'
    '<table:table-row table:number-rows-repeated="1048572"><table:table-cell '
    'table:number-columns-repeated="16384"/></table:table-row></table:table></office:spreadsheet></office:body>'
    '</office:document-content>' % TABLE)
with open(os.path.join(CORPUS, 'content_repeats'), 'wb') as file:
    file.write(b'\x03' + CONTENT.encode('utf-8'))

with tempfile.TemporaryDirectory() as folder:
    made = os.path.join(folder, 'seed.xlsx')
    with open(made, 'wb') as file:
        file.write(package.getvalue())
    saved = os.path.join(folder, 'saved')
    subprocess.run(['soffice', '--headless', '--norestore', '-env:UserInstallation=file://' + folder + '/profile',
                    '--convert-to', 'xlsx', '--outdir', saved, made], check=True, capture_output=True,
                   env=dict(os.environ, HOME=folder))
    with open(os.path.join(saved, 'seed.xlsx'), 'rb') as source, \
            open(os.path.join(CORPUS, 'package_libreoffice'), 'wb') as file:
        file.write(b'\x00' + source.read())
    subprocess.run(['soffice', '--headless', '--norestore', '-env:UserInstallation=file://' + folder + '/profile',
                    '--convert-to', 'ods', '--outdir', saved, made], check=True, capture_output=True,
                   env=dict(os.environ, HOME=folder))
    with open(os.path.join(saved, 'seed.ods'), 'rb') as source, \
            open(os.path.join(CORPUS, 'package_libreoffice_ods'), 'wb') as file:
        file.write(b'\x02' + source.read())
