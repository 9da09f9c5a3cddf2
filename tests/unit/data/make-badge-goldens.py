#!/usr/bin/env python3
"""Writes the unread badge's reference images (raw RGBA, 32 x 32), drawn
here independently of the C++ code from the badge's own rules, so that the
unit test compares two separate drawings. Run it from this folder."""

import math

FONT = {
    '0': ['###', '#.#', '#.#', '#.#', '###'],
    '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['###', '..#', '###', '#..', '###'],
    '3': ['###', '..#', '###', '..#', '###'],
    '4': ['#.#', '#.#', '###', '..#', '..#'],
    '5': ['###', '#..', '###', '..#', '###'],
    '6': ['###', '#..', '###', '#.#', '###'],
    '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'],
    '9': ['###', '#.#', '###', '..#', '###'],
    '+': ['...', '.#.', '###', '.#.', '...'],
}


def draw(count):
    pixels = [[(217, 45, 32, int(max(0.0, min(1.0, 16 - math.hypot(x - 15.5, y - 15.5))) * 255))
               for x in range(32)] for y in range(32)]
    text, scale = (str(count), 4) if count <= 9 else ('9+', 3)
    x0 = (32 - (4 * len(text) - 1) * scale) // 2
    y0 = (32 - 5 * scale) // 2
    for k, glyph in enumerate(text):
        for r, row in enumerate(FONT[glyph]):
            for c, cell in enumerate(row):
                if cell != '#':
                    continue
                for y in range(y0 + r * scale, y0 + (r + 1) * scale):
                    for x in range(x0 + 4 * scale * k + c * scale, x0 + 4 * scale * k + (c + 1) * scale):
                        pixels[y][x] = (255, 255, 255, 255)
    return bytes(channel for row in pixels for pixel in row for channel in pixel)


for count in (1, 9, 10, 4294967295):
    with open(f'badge-{count}.rgba', 'wb') as out:
        out.write(draw(count))
