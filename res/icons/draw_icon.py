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


def router32():
    img = canvas(32)
    # antennas with flat tips
    for ax in (7, 23):
        rect(img, ax, 3, ax + 1, 15, "k")
        rect(img, ax - 1, 2, ax + 2, 3, "k")
    # body: outline, top highlight, shade below
    rect(img, 1, 15, 30, 27, "k")
    rect(img, 2, 16, 29, 26, "w")
    rect(img, 2, 16, 29, 16, "W")
    rect(img, 2, 25, 29, 26, "g")
    # front panel: four link lights and the power light
    rect(img, 4, 19, 27, 23, "n")
    for lx in (6, 10, 14, 18):
        rect(img, lx, 21, lx + 1, 21, "G")
    rect(img, 24, 21, 25, 21, "y")
    # feet
    rect(img, 4, 28, 7, 29, "k")
    rect(img, 24, 28, 27, 29, "k")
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


write("router32", router32())
write("router16", [list(row) for row in SMALL])
