#!/usr/bin/env python3
"""Draws the program's icon and the measurement picture as 16-colour XPM files.

Run once after changing a drawing; the XPM files are checked in and compiled into the program.
Each picture is drawn at its sizes and at twice them, for screens of 192 dpi.
"""
import math

PALETTE = {
    ' ': 'None', '.': '#FFFFFF', 'k': '#000000', 'n': '#000080', 'b': '#0000FF', 'r': '#C00000',
    'g': '#008000', 'G': '#00C000', 'y': '#FFFF00', 's': '#C0C0C0', 'd': '#808080',
}


def render(size, paint):
    rows = []
    for y in range(size):
        row = ''
        for x in range(size):
            # sample the pixel centre in a 0..1 coordinate system
            row += paint((x + 0.5) / size, (y + 0.5) / size, 1.0 / size)
        rows.append(row)
    return rows


def program_icon(u, v, px):
    # a sheet with a frame, axes, a response curve and measured points
    if not (0.04 <= u <= 0.96 and 0.04 <= v <= 0.96):
        return ' '
    if u < 0.04 + px or u > 0.96 - px or v < 0.04 + px or v > 0.96 - px:
        return 'n'
    if abs(u - 0.2) < px * 0.75 and 0.12 < v < 0.82:
        return 'k'
    if abs(v - 0.82) < px * 0.75 and 0.2 <= u < 0.9:
        return 'k'
    for cu, cv in ((0.3, 0.66), (0.45, 0.36), (0.6, 0.3), (0.78, 0.5)):
        if math.hypot(u - cu, v - cv) < max(0.055, px * 1.1):
            return 'b'
    curve = 0.27 + 2.2 * (u - 0.58) ** 2
    if 0.24 < u < 0.9 and abs(v - curve) < max(0.03, px * 0.6):
        return 'r'
    return '.'


def measure_picture(u, v, px):
    # a green disc with a white "start" triangle
    r = math.hypot(u - 0.5, v - 0.5)
    if r > 0.47:
        return ' '
    if r > 0.47 - max(px, 0.05):
        return 'g'
    if 0.38 < u < 0.72 and abs(v - 0.5) < (0.72 - u) * 0.75:
        return '.'
    return 'G'


def write(name, size, paint):
    rows = render(size, paint)
    used = sorted({c for row in rows for c in row})
    lines = ['/* XPM */', f'static const char *{name.replace("-", "_")}[] = {{',
             f'"{size} {size} {len(used)} 1",']
    lines += [f'"{c} c {PALETTE[c]}",' for c in used]
    lines += [f'"{row}",' for row in rows[:-1]] + [f'"{rows[-1]}"', '};']
    with open(f'{name}-{size}.xpm', 'w') as f:
        f.write('\n'.join(lines) + '\n')


for size in (16, 32, 48, 64, 96):
    write('program', size, program_icon)
for size in (16, 32, 64):
    write('measure', size, measure_picture)
