"""Pixel art for the shop: belt lane, salmon plate, burst, title and sign."""
import math
import random

from canvas import Canvas, lerp, scale

# ---------------------------------------------------------------- lane --
LANE_W, LANE_H = 640, 120
BELT_TOP, BELT_BOTTOM = 12, 68      # plates ride on rows 16..64 of a lane
RAIL_TOP = (4, BELT_TOP)
RAIL_BOTTOM = (BELT_BOTTOM, 76)
COUNTER_TOP = 80

STEEL = [(238, 242, 246), (206, 213, 220), (182, 190, 198), (160, 168, 177),
         (138, 146, 156), (112, 119, 129), (84, 90, 99), (58, 62, 70)]
BELT = (120, 150, 170)
BELT_LIGHT = (146, 176, 194)
BELT_DARK = (82, 104, 122)
WOOD = (226, 186, 132)
WOOD_GRAIN = (206, 164, 110)
WOOD_DARK = (170, 124, 76)
WOOD_EDGE = (246, 214, 166)
SHADOW = (70, 44, 30)


def lane():
    rnd = random.Random(20240601)
    c = Canvas(LANE_W, LANE_H, (0, 0, 0, 255))

    # Rows 0..3: front lip of the counter above, seen in shadow, so stacked
    # lanes read as counter / belt / counter / belt.
    for y, col in enumerate([(120, 82, 50), (96, 64, 40), (76, 50, 32), (60, 40, 26)]):
        c.rect(0, y, LANE_W, y + 1, col)

    # Steel rails either side of the belt, with screw heads.
    for y in range(*RAIL_TOP):
        c.rect(0, y, LANE_W, y + 1, STEEL[y - RAIL_TOP[0]])
    for y in range(*RAIL_BOTTOM):
        c.rect(0, y, LANE_W, y + 1, STEEL[y - RAIL_BOTTOM[0]])
    for x in range(40, LANE_W, 80):
        for ry in (RAIL_TOP[0] + 3, RAIL_BOTTOM[0] + 3):
            c.rect(x - 1, ry - 1, x + 2, ry + 2, STEEL[5])
            c.set(x - 1, ry - 1, STEEL[0])
            c.set(x, ry, STEEL[7])

    # The belt: overlapping crescent plates that point the way it runs (left).
    seg = 32
    mid = (BELT_TOP + BELT_BOTTOM - 1) / 2.0
    half = (BELT_BOTTOM - BELT_TOP) / 2.0
    for y in range(BELT_TOP, BELT_BOTTOM):
        t = (y - mid) / half
        bow = int(round(7 * t * t))           # seam curves back at the edges
        for x in range(LANE_W):
            u = (x - bow) % seg
            if u == 0:
                col = BELT_DARK
            elif u == 1:
                col = BELT_LIGHT
            elif u >= seg - 3:
                col = lerp(BELT, BELT_DARK, 0.35)   # shade before the next lip
            else:
                col = BELT
            # the belt is a little brighter in the middle, like brushed steel
            col = scale(col, 1.06 - 0.12 * t * t)
            c.set(x, y, col)
    for x in range(LANE_W):                 # belt edges tuck under the rails
        c.set(x, BELT_TOP, BELT_DARK)
        c.set(x, BELT_BOTTOM - 1, scale(BELT_DARK, 0.8))

    # Shadow where the rail meets the counter.
    for y, col in zip(range(76, 80), [(46, 40, 38), (92, 62, 40), (150, 108, 66), (196, 154, 102)]):
        c.rect(0, y, LANE_W, y + 1, col)

    # Counter: pale wood planks with grain.
    for y in range(COUNTER_TOP, LANE_H):
        c.rect(0, y, LANE_W, y + 1, WOOD)
    c.rect(0, COUNTER_TOP, LANE_W, COUNTER_TOP + 2, WOOD_EDGE)
    for y in range(COUNTER_TOP + 4, LANE_H - 3):
        # long wavy grain lines, a few per plank row
        if (y - COUNTER_TOP) % 5 != 2:
            continue
        phase = rnd.random() * 6.28
        x = 0
        while x < LANE_W:
            run = rnd.randint(30, 90)
            gap = rnd.randint(8, 40)
            for xx in range(x, min(LANE_W, x + run)):
                dy = int(round(math.sin(xx / 23.0 + phase)))
                c.set(xx, y + dy, WOOD_GRAIN)
            x += run + gap
    for px in (213, 426):                    # plank joints
        c.rect(px, COUNTER_TOP + 2, px + 1, LANE_H - 2, WOOD_DARK)
        c.rect(px + 1, COUNTER_TOP + 2, px + 2, LANE_H - 2, WOOD_EDGE)
    for y, col in zip(range(LANE_H - 3, LANE_H), [WOOD_GRAIN, WOOD_DARK, (140, 98, 58)]):
        c.rect(0, y, LANE_W, y + 1, col)

    tea_cup(c, 584, 86)
    soy_dish(c, 56, 92)
    chopsticks(c, 94, 90)
    ginger_box(c, 300, 86)
    return c


def tea_cup(c, x, y):
    """A yunomi with a green band, for the customer at this seat."""
    body, body_dark = (236, 232, 220), (188, 182, 170)
    band = (74, 128, 86)
    ink = (60, 46, 40)
    c.shape(lambda px, py: ((px - x - 12) / 14.0) ** 2 + ((py - y - 26) / 3.5) ** 2 <= 1,
            (x - 4, y + 20, x + 30, y + 32), (160, 118, 72))          # shadow on wood
    c.shape(lambda px, py: x <= px < x + 24 and y + 3 <= py < y + 28 - (1 if px in (x, x + 23) else 0),
            (x, y, x + 24, y + 30), body, ink,
            lambda px, py, col: body_dark if px > x + 17 else col)
    c.rect(x + 1, y + 12, x + 23, y + 17, band)
    c.rect(x + 18, y + 12, x + 23, y + 17, scale(band, 0.75))
    for i, px in enumerate(range(x + 4, x + 20, 5)):              # a little pattern
        c.set(px, y + 14, (190, 220, 190))
    c.shape(lambda px, py: ((px - x - 11.5) / 12.5) ** 2 + ((py - y - 4) / 2.6) ** 2 <= 1,
            (x - 2, y, x + 26, y + 8), (110, 150, 70), ink)            # green tea
    c.rect(x + 5, y + 3, x + 12, y + 4, (160, 196, 110))
    # steam
    for i, (sx, sy) in enumerate([(8, -2), (9, -3), (9, -4), (8, -5), (14, -1), (15, -2), (15, -3)]):
        c.set(x + sx, y + sy, (250, 240, 226, 170))


def soy_dish(c, x, y):
    ink = (70, 50, 40)
    c.shape(lambda px, py: ((px - x) / 16.0) ** 2 + ((py - y - 2) / 7.0) ** 2 <= 1,
            (x - 18, y - 8, x + 18, y + 12), (176, 134, 84))             # shadow
    c.shape(lambda px, py: ((px - x) / 15.4) ** 2 + ((py - y) / 7.4) ** 2 <= 1,
            (x - 16, y - 8, x + 16, y + 8), (244, 244, 240), ink)
    c.shape(lambda px, py: ((px - x) / 10.4) ** 2 + ((py - y) / 4.4) ** 2 <= 1,
            (x - 11, y - 5, x + 11, y + 5), (96, 46, 28))
    c.rect(x - 5, y - 2, x - 1, y - 1, (150, 86, 56))


def chopsticks(c, x, y):
    """A pair on a little rest, laid across the counter."""
    c.shape(lambda px, py: x + 10 <= px < x + 18 and y + 4 <= py < y + 10,
            (x + 10, y + 4, x + 18, y + 10), (90, 130, 170), (40, 60, 90))   # rest
    for off in (0, 4):
        for i in range(70):
            px, py = x + i, y + off + 6 - i // 12
            col = (150, 64, 44) if i < 50 else (226, 200, 150)
            c.set(px, py, col)
            c.set(px, py + 1, scale(col, 0.7))


def ginger_box(c, x, y):
    """A lidded wooden box of pickled ginger."""
    ink = (64, 38, 24)
    c.shape(lambda px, py: x - 2 <= px < x + 40 and y + 22 <= py < y + 28,
            (x - 2, y + 22, x + 40, y + 28), (176, 134, 84))
    c.shape(lambda px, py: x <= px < x + 36 and y + 6 <= py < y + 26,
            (x, y, x + 36, y + 28), (150, 96, 54), ink,
            lambda px, py, col: (128, 80, 44) if (px - x) % 9 == 0 else col)
    c.shape(lambda px, py: x - 2 <= px < x + 38 and y + 2 <= py < y + 9,
            (x - 2, y, x + 38, y + 10), (186, 122, 70), ink)
    c.rect(x + 14, y + 4, x + 22, y + 6, (232, 190, 120))               # lid handle


# -------------------------------------------------------------- salmon --
def salmon():
    c = Canvas(64, 48)
    ink = (58, 34, 32)
    # soft shadow on the belt under the plate
    c.shape(lambda x, y: ((x - 33) / 30.0) ** 2 + ((y - 35) / 11.5) ** 2 <= 1,
            (0, 20, 64, 48), (20, 30, 40, 90))
    # plate: indigo rim, white well, thin dark outline
    rim = (62, 92, 178)
    c.shape(lambda x, y: ((x - 31.5) / 30.5) ** 2 + ((y - 32.5) / 13.0) ** 2 <= 1,
            (0, 18, 64, 48), rim, (34, 44, 92),
            lambda x, y, col: scale(col, 1.25) if y < 27 else (scale(col, 0.8) if y > 41 else col))
    c.shape(lambda x, y: ((x - 31.5) / 27.0) ** 2 + ((y - 31.5) / 10.5) ** 2 <= 1,
            (0, 18, 64, 48), (250, 250, 246), (206, 214, 232),
            lambda x, y, col: (226, 230, 238) if y > 37 else col)
    # the white stripe pattern on the rim
    for x in range(4, 60, 6):
        y = 32 + int(round(12.2 * math.sqrt(max(0.0, 1 - ((x - 31.5) / 30.5) ** 2))))
        if 42 <= y <= 45:
            c.set(x, y - 1, (200, 214, 246))

    # rice: a rounded block, seen slightly from above
    rice = (252, 250, 240)
    c.shape(lambda x, y: (abs(x - 32) / 19.5) ** 3 + (abs(y - 29.5) / 8.4) ** 2 <= 1,
            (10, 16, 54, 40), rice, (150, 140, 128),
            lambda x, y, col: (224, 220, 206) if (x * 7 + y * 3) % 11 == 0 or y > 34 else col)
    # salmon: draped over the rice, orange with pale fat stripes
    flesh = (250, 124, 66)
    fat = (255, 206, 170)
    deep = (222, 88, 48)

    def fish(x, y):
        sag = 0.9 * ((x - 32) / 23.0) ** 2         # ends drape down a touch
        return (abs(x - 32) / 23.0) ** 4 + (abs(y - 19 - 4 * sag) / 8.4) ** 2 <= 1

    def fish_shade(x, y, col):
        stripe = (x + 1.6 * (y - 0.1 * (x - 32) ** 2 / 5)) % 10
        if stripe < 2:
            col = fat
        elif y >= 24 + 4 * 0.9 * ((x - 32) / 23.0) ** 2:
            col = deep                              # the cut edge in front
        if y < 15 and 20 <= x <= 40 and stripe >= 2:
            col = (255, 160, 104)                   # glossy top
        return col

    c.shape(fish, (6, 6, 58, 38), flesh, (150, 52, 34), fish_shade)
    for x, y in [(24, 14), (25, 14), (26, 14), (36, 13), (37, 13)]:
        c.set(x, y, (255, 236, 214))                # shine
    return c


# -------------------------------------------------------------- effect --
def effect():
    """Sixteen 64x48 frames of a burst: flash, expanding ring, twinkling stars.

    The game shows each frame for four steps (about 1/15 s), so the flash is
    over in a quarter of a second and the stars linger and fade after it.
    """
    sheet = Canvas(512, 96)
    rnd = random.Random(77)
    star_cols = [(255, 255, 255), (255, 236, 110), (130, 230, 255), (255, 150, 190)]
    stars = []
    for i in range(12):
        ang = (i / 12.0) * 2 * math.pi + rnd.uniform(-0.25, 0.25)
        stars.append((ang, rnd.uniform(0.75, 1.1), star_cols[i % 4], rnd.randint(0, 2)))
    # hot white -> yellow -> orange -> red -> dusky purple as the ring cools
    heat = [(255, 255, 236), (255, 246, 170), (255, 214, 96), (255, 168, 64),
            (244, 120, 60), (214, 84, 70), (170, 62, 84), (120, 48, 86), (84, 38, 74)]
    cx, cy = 32, 24

    for k in range(16):
        f = Canvas(64, 48)
        t = k / 15.0
        if k < 4:                                      # the flash
            rr = 5 + 3.5 * k
            core = rr * (0.7 - 0.12 * k)
            f.shape(lambda x, y: (x - cx) ** 2 + ((y - cy) * 1.1) ** 2 <= rr * rr,
                    (0, 0, 64, 48), heat[1 + k // 2], heat[2 + k // 2],
                    lambda x, y, col: heat[0] if (x - cx) ** 2 + ((y - cy) * 1.1) ** 2 <= core * core else col)
        if 1 <= k < 13:                                # the ring
            r = 8 + 15 * (1 - (1 - (k - 1) / 11.0) ** 2)
            width = max(1.5, 5.0 - 0.35 * k)
            inner, outer = heat[min(8, k // 2 + 1)], heat[min(8, k // 2 + 2)]

            def on_ring(x, y, r=r, width=width, k=k):
                d = math.hypot(x - cx, (y - cy) * 1.25)
                if abs(d - r) > width / 2:
                    return False
                if k >= 7:                             # it breaks up as it fades
                    a = math.atan2(y - cy, x - cx)
                    return math.sin(a * 8 + k * 0.7) < 1.0 - (k - 6) * 0.22
                return True
            f.shape(on_ring, (0, 0, 64, 48), inner, None,
                    lambda x, y, col: outer if math.hypot(x - cx, (y - cy) * 1.25) > r else col)
        for i, (ang, speed, col, delay) in enumerate(stars):   # the stars
            if k < 2:
                continue
            d = (10 + 20 * (1 - (1 - t) ** 1.8)) * speed
            x = int(round(cx + math.cos(ang) * d))
            y = int(round(cy + math.sin(ang) * d * 0.72))
            life = 1.0 - max(0.0, (k - 7 - delay) / 7.0)
            if life <= 0.05 or (k > 9 and (k + i) % 4 == 0):
                continue                               # twinkle off now and then
            c = scale(col, 0.3 + 0.7 * life)
            arm = 2 if life > 0.7 else (1 if life > 0.35 else 0)
            f.set(x, y, c)
            dim = scale(c, 0.7)
            for s in range(1, arm + 1):
                for dx, dy in ((s, 0), (-s, 0), (0, s), (0, -s)):
                    f.set(x + dx, y + dy, dim if s == arm else c)
        for idx, p in enumerate(f.px):   # pure black would vanish: drop near-black
            if p[3] and max(p[:3]) < 24:
                f.px[idx] = (0, 0, 0, 0)
        sheet.blit(f, (k % 8) * 64, (k // 8) * 48)
    return sheet


# ---------------------------------------------------------------- text --
# A small 5x7 font for the Latin captions.
FONT5 = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    "-": ["00000", "00000", "00000", "01110", "00000", "00000", "00000"],
    " ": ["00000"] * 7,
}

# Bold katakana for the title, on a 12x12 grid (strokes two cells wide).
TITLE = [
    [".....##.....",   # ネ
     ".....##.....",
     ".#########..",
     ".#########..",
     ".......##...",
     "......##....",
     "....####....",
     "..##.##.##..",
     ".##..##..##.",
     "##...##...##",
     ".....##.....",
     ".....##....."],
    ["....##......",   # タ
     "...########.",
     "..##.....##.",
     ".##......##.",
     "##.##...##..",
     "....###.##..",
     "......###...",
     "......##....",
     ".....##.....",
     "....##......",
     "..###.......",
     "###........."],
    ["....##...###",   # ポ
     "....##...#.#",
     "....##...###",
     "##########..",
     "##########..",
     "....##......",
     "..#.##..#...",
     ".##.##..##..",
     "##..##...##.",
     "#...##....##",
     "..####......",
     "..##........"],
    ["............",   # ロ
     ".##########.",
     ".##########.",
     ".##......##.",
     ".##......##.",
     ".##......##.",
     ".##......##.",
     ".##......##.",
     ".##......##.",
     ".##########.",
     ".##########.",
     "............"],
    ["............",   # ン
     "##..........",
     ".###......##",
     "..###.....##",
     "...##....##.",
     ".........##.",
     "........##..",
     ".......##...",
     ".....###....",
     "...####.....",
     "#####.......",
     "###........."],
]


def unifont_glyph(code, path="/usr/share/unifont/unifont_jp.hex"):
    """16x16 bitmap rows (lists of 0/1) for one code point from Debian's unifont."""
    key = "%04X:" % code
    with open(path) as fh:
        for line in fh:
            if line.startswith(key):
                data = line.strip().split(":")[1]
                width = len(data) * 4 // 16
                rows = []
                for r in range(16):
                    bits = int(data[r * width // 4:(r + 1) * width // 4], 16)
                    rows.append([(bits >> (width - 1 - i)) & 1 for i in range(width)])
                return rows
    raise KeyError("glyph %04X not in %s" % (code, path))


def draw_bitmap(c, rows, x0, y0, cell, colour_at, outline=None, thick=1):
    """Draw a 0/1 or '#' grid scaled by `cell`, with an optional outline ring."""
    on = set()
    for r, row in enumerate(rows):
        for q, v in enumerate(row):
            if v in (1, "#", "1"):
                for yy in range(cell):
                    for xx in range(cell):
                        on.add((x0 + q * cell + xx, y0 + r * cell + yy))
    if outline is not None:
        for (x, y) in on:
            for dy in range(-thick, thick + 1):
                for dx in range(-thick, thick + 1):
                    if (x + dx, y + dy) not in on:
                        c.set(x + dx, y + dy, outline)
    for (x, y) in sorted(on):
        c.set(x, y, colour_at(x, y))
    return on


def text5(c, s, x, y, cell, colour, outline=None):
    for i, ch in enumerate(s):
        draw_bitmap(c, FONT5[ch], x + i * 6 * cell, y, cell, lambda px, py: colour, outline)


def text5_width(s, cell):
    return (len(s) * 6 - 1) * cell


# ---------------------------------------------------------------- logo --
def logo():
    c = Canvas(640, 480)
    cell = 8
    glyph = 12 * cell
    gap = 14
    total = 5 * glyph + 4 * gap
    x0 = (640 - total) // 2
    y0 = 22
    top, bottom = (255, 196, 120), (246, 104, 52)      # salmon-orange gradient
    shadow = (96, 30, 22)
    near_black = (1, 1, 1)

    # drop shadow first, then the outlined letters on top
    for i, g in enumerate(TITLE):
        gx = x0 + i * (glyph + gap)
        draw_bitmap(c, g, gx + 5, y0 + 6, cell, lambda px, py: shadow, near_black, 2)
    for i, g in enumerate(TITLE):
        gx = x0 + i * (glyph + gap)

        def colour_at(px, py, gx=gx):
            t = (py - y0) / float(glyph)
            col = lerp(top, bottom, max(0.0, min(1.0, t)))
            # pale fat stripes, like the fish itself
            if (px - gx + (py - y0)) % 24 < 4:
                col = lerp(col, (255, 240, 226), 0.7)
            return col
        draw_bitmap(c, g, gx, y0, cell, colour_at, near_black, 2)
        # a crisp highlight on the top-left of each stroke cell
        for r, row in enumerate(g):
            for q, v in enumerate(row):
                if v == "#" and (r == 0 or g[r - 1][q] != "#"):
                    c.rect(gx + q * cell, y0 + r * cell, gx + q * cell + cell, y0 + r * cell + 2,
                           (255, 236, 200))

    sub = "KAITEN SUSHI"
    sw = text5_width(sub, 2)
    sy = y0 + glyph + 12
    c.rect((640 - sw) // 2 - 14, sy - 4, (640 + sw) // 2 + 14, sy + 18, (120, 30, 34))
    c.rect((640 - sw) // 2 - 14, sy - 4, (640 + sw) // 2 + 14, sy - 3, (200, 80, 70))
    text5(c, sub, (640 - sw) // 2, sy, 2, (255, 246, 226))
    # little plates either side of the caption
    plate = salmon()
    small = half_size(plate)
    c.blit(small, (640 - sw) // 2 - 52, sy - 8)
    c.blit(small, (640 + sw) // 2 + 20, sy - 8)
    # pure black is the transparent colour: nudge any drawn black up
    for idx, p in enumerate(c.px):
        if p[3] and p[:3] == (0, 0, 0):
            c.px[idx] = (1, 1, 1, 255)
        elif p[3] and p[3] < 255:
            c.px[idx] = (p[0], p[1], p[2], 255)
    return c


def half_size(src):
    """Nearest-neighbour halving; a pixel survives if it was opaque."""
    out = Canvas(src.w // 2, src.h // 2)
    for y in range(out.h):
        for x in range(out.w):
            p = src.get(2 * x, 2 * y)
            if p[3] > 128:
                out.px[y * out.w + x] = (p[0], p[1], p[2], 255)
    return out


# ---------------------------------------------------------- close sign --
def close_sign():
    w, h = 320, 240
    c = Canvas(w, h)
    rope = (196, 160, 96)
    rope_dark = (120, 90, 50)
    nail = (150, 150, 160)
    bx0, by0, bx1, by1 = 10, 64, 310, 230
    # rope from a nail down to two eyelets on the board
    nx, ny = w // 2, 10
    for ex in (bx0 + 40, bx1 - 40):
        steps = 200
        for s in range(steps + 1):
            t = s / float(steps)
            x = int(round(nx + (ex - nx) * t))
            y = int(round(ny + (by0 + 8 - ny) * t))
            c.set(x, y, rope)
            c.set(x, y + 1, rope_dark)
    c.shape(lambda x, y: (x - nx) ** 2 + (y - ny) ** 2 <= 36, (nx - 7, ny - 7, nx + 8, ny + 8),
            nail, (60, 60, 66))
    c.set(nx - 2, ny - 2, (230, 230, 240))
    # board: rounded planks with a darker frame
    frame = (110, 62, 30)
    wood = (214, 160, 96)
    grain = (192, 138, 78)
    rnd = random.Random(5)

    def board(x, y):
        r = 10
        if not (bx0 <= x < bx1 and by0 <= y < by1):
            return False
        cx = min(max(x, bx0 + r), bx1 - 1 - r)
        cy = min(max(y, by0 + r), by1 - 1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    lines = {}
    for y in range(by0, by1):
        if y % 6 == 0:
            lines[y] = rnd.random() * 6.28

    def board_shade(x, y, col):
        if not board(x - 6, y) or not board(x + 6, y) or not board(x, y - 6) or not board(x, y + 6):
            return frame if (not board(x - 4, y) or not board(x + 4, y)
                             or not board(x, y - 4) or not board(x, y + 4)) else (160, 100, 52)
        for ly, ph in lines.items():
            if y == ly + int(round(1.5 * math.sin(x / 17.0 + ph))):
                return grain
        if (y - by0) % 42 == 0:
            return (150, 100, 56)
        return col

    c.shape(board, (bx0, by0, bx1, by1), wood, (50, 26, 14), board_shade)
    for ex in (bx0 + 40, bx1 - 40):                         # eyelets
        c.shape(lambda x, y: (x - ex) ** 2 + (y - by0 - 10) ** 2 <= 12,
                (ex - 4, by0 + 6, ex + 5, by0 + 15), (90, 90, 96), (40, 40, 44))
    # 閉店 in brushed ink, CLOSED underneath in red
    ink = (44, 22, 16)
    cell = 5
    kw = 16 * cell
    kx = (w - (2 * kw + 16)) // 2
    ky = by0 + 24
    for i, code in enumerate((0x9589, 0x5E97)):
        rows = unifont_glyph(code)
        thick_rows = [[1 if v or (q > 0 and row[q - 1]) else 0 for q, v in enumerate(row)] for row in rows]
        draw_bitmap(c, thick_rows, kx + i * (kw + 16), ky, cell,
                    lambda px, py: ink, (240, 206, 150), 1)
    label = "CLOSED"
    lw = text5_width(label, 4)
    ly = ky + kw + 10
    text5(c, label, (w - lw) // 2, ly, 4, (200, 36, 36), (250, 226, 180))
    for idx, p in enumerate(c.px):
        if p[3] and p[:3] == (0, 0, 0):
            c.px[idx] = (1, 1, 1, 255)
    return c


# ---------------------------------------------------------------- icon --
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# The web page's install icons (a web app manifest wants 192 and 512 px); 512 is the master scaled up.
WEB_ICON_SIZES = (192, 512)


def resample(src, w, h):
    """Box-filter src to w x h: each output pixel averages the source area it
    covers (premultiplied by alpha, so clear pixels do not darken edges)."""
    def weights(n_src, n_out):
        step = n_src / float(n_out)
        table = []
        for o in range(n_out):
            lo, hi = o * step, (o + 1) * step
            row = []
            for s in range(int(lo), min(n_src, int(math.ceil(hi)))):
                part = min(hi, s + 1) - max(lo, s)
                if part > 1e-9:
                    row.append((s, part / step))
            table.append(row)
        return table

    wx, wy = weights(src.w, w), weights(src.h, h)
    pre = [(p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]) for p in src.px]
    # horizontal pass, then vertical
    tmp = []
    for y in range(src.h):
        base = y * src.w
        for tab in wx:
            acc = [0.0, 0.0, 0.0, 0.0]
            for s, k in tab:
                p = pre[base + s]
                for i in range(4):
                    acc[i] += p[i] * k
            tmp.append(acc)
    out = Canvas(w, h)
    for y, tab in enumerate(wy):
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for s, k in tab:
                p = tmp[s * w + x]
                for i in range(4):
                    acc[i] += p[i] * k
            a = int(round(acc[3]))
            if a <= 0:
                continue
            out.px[y * w + x] = tuple(max(0, min(255, int(round(v / acc[3])))) for v in acc[:3]) + (min(a, 255),)
    return out


def icon_master():
    """The game's icon at 256 px: the salmon plate on a wooden counter tile."""
    size = 256
    c = Canvas(size, size)
    r, m = 44, 6
    ink = (64, 38, 24)

    def tile(x, y):
        if not (m <= x < size - m and m <= y < size - m):
            return False
        cx = min(max(x, m + r), size - 1 - m - r)
        cy = min(max(y, m + r), size - 1 - m - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def tile_shade(x, y, col):
        inner = tile(x - 8, y) and tile(x + 8, y) and tile(x, y - 8) and tile(x, y + 8)
        if not inner:
            return WOOD_EDGE if y < size // 2 else WOOD_DARK
        if (y - m) % 28 == 14:
            return WOOD_GRAIN
        return lerp(WOOD_EDGE, WOOD, min(1.0, (y - m) / 120.0))

    # the rim is drawn several pixels thick so it survives the 16 px reduction
    for k in range(5):
        c.shape(lambda x, y, k=k: tile(x, y) and not (tile(x - k - 1, y) and tile(x + k + 1, y)
                                                        and tile(x, y - k - 1) and tile(x, y + k + 1)),
                (0, 0, size, size), ink)
    c.shape(lambda x, y: tile(x - 5, y) and tile(x + 5, y) and tile(x, y - 5) and tile(x, y + 5),
            (0, 0, size, size), WOOD, None, tile_shade)
    plate = resample(salmon(), 236, 177)
    c.blit(plate, (size - plate.w) // 2, 44)
    return c


def icons():
    """(size, canvas) for every icon size desktops ask for, all from one master."""
    master = icon_master()
    return [(n, master if n == 256 else resample(master, n, n)) for n in ICON_SIZES]


def web_icons():
    """(size, canvas) for the web page's install icons."""
    master = icon_master()
    return [(n, resample(master, n, n)) for n in WEB_ICON_SIZES]
