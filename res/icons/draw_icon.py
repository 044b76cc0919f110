#!/usr/bin/env python3
"""Draws icon 128, a router with two antennas, as 32x32 and 16x16 XPM images in 16 colours.

Run from this folder; it rewrites router32.xpm and router16.xpm.
"""

PALETTE = {
    " ": "None",      # transparent
    "k": "#000000",   # outline
    "g": "#808080",   # body shade
    "w": "#C0C0C0",   # body
    "W": "#FFFFFF",   # highlight
    "n": "#000080",   # front panel
    "G": "#00FF00",   # link lights
    "y": "#FFFF00",   # power light
}


def canvas(size):
    return [[" "] * size for _ in range(size)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = c


# The 32x32 glyph as filled rectangles (x0, y0, x1, y1 inclusive, colour), painted in order.
# The scalable icon of the desktop package is drawn from the same list.
GLYPH32 = [
    # antennas with flat tips
    (7, 3, 8, 15, "k"),
    (6, 2, 9, 3, "k"),
    (23, 3, 24, 15, "k"),
    (22, 2, 25, 3, "k"),
    # body: outline, top highlight, shade below
    (1, 15, 30, 27, "k"),
    (2, 16, 29, 26, "w"),
    (2, 16, 29, 16, "W"),
    (2, 25, 29, 26, "g"),
    # front panel: four link lights and the power light
    (4, 19, 27, 23, "n"),
    (6, 21, 7, 21, "G"),
    (10, 21, 11, 21, "G"),
    (14, 21, 15, 21, "G"),
    (18, 21, 19, 21, "G"),
    (24, 21, 25, 21, "y"),
    # feet
    (4, 28, 7, 29, "k"),
    (24, 28, 27, 29, "k"),
]


def router32():
    img = canvas(32)
    for x0, y0, x1, y1, c in GLYPH32:
        rect(img, x0, y0, x1, y1, c)
    return img


# At 16 pixels scaling loses the outline, so the small image is drawn by hand.
SMALL = [
    "                ",
    "   k        k   ",
    "   k        k   ",
    "   k        k   ",
    "   k        k   ",
    "   k        k   ",
    "   k        k   ",
    " kkkkkkkkkkkkkk ",
    " kWWWWWWWWWWWWk ",
    " kwnnnnnnnnnnwk ",
    " kwnGnGnGnnynwk ",
    " kwnnnnnnnnnnwk ",
    " kggggggggggggk ",
    " kkkkkkkkkkkkkk ",
    "  kk        kk  ",
    "                ",
]


def write(name, img):
    size = len(img)
    used = [c for c in PALETTE if any(c in row for row in img)]
    lines = [f"{size} {size} {len(used)} 1"]
    lines += [f"{c} c {PALETTE[c]}" for c in used]
    lines += ["".join(row) for row in img]
    body = ",\n".join(f'"{line}"' for line in lines)
    with open(f"{name}.xpm", "w") as out:
        out.write(f"/* XPM */\nstatic const char* const {name}_xpm[] = {{\n{body}}};\n")


if __name__ == "__main__":
    write("router32", router32())
    write("router16", [list(row) for row in SMALL])
