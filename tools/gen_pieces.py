#!/usr/bin/env python3
"""Writes the road pieces the level set is built from (content/pieces/<Name>.json).

Each piece is a road section 10 m wide running along +z from its entry socket (child 1, at the origin)
to its exit socket (child 0). Waiting runners stand 1 m above the surface they wait on. Run it again after
changing a piece here; the other pieces (Straight, Pickups, LedgeJump, ClimbWall, SideWalls, KillLava, the
trap, zone and giant-wall pieces, Start, End and the boss arenas) are made elsewhere and not touched.

    python3 tools/gen_pieces.py
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "pieces")
HALF = 5.0  # half the road width


def box(name, pos, scale, material, layer="Ground", collider=True, trigger=False, tag=None, rot=None):
    node = {"name": name, "layer": layer, "transform": {"position": list(pos), "scale": list(scale)}}
    if rot:
        node["transform"]["rotation"] = list(rot)
    if tag:
        node["tag"] = tag
    node["components"] = [{"type": "MeshRenderer", "mesh": "asset:primitives/Box",
                           "sharedMaterials": ["asset:materials/" + material]}]
    if collider:
        node["components"].append({"type": "BoxCollider", "isTrigger": trigger})
    return node


def floor(z0, z1, top=0.0, width=2 * HALF, x=0.0, name="Floor"):
    """Road from z0 to z1 whose surface is at height `top` (1 m thick), with kerbs when full width."""
    length = z1 - z0
    nodes = [box(name, (x, top - 0.5, (z0 + z1) / 2), (width, 1, length), "Road")]
    if width >= 2 * HALF and top == 0.0:
        for side, sx in (("KerbL", -HALF - 0.15), ("KerbR", HALF + 0.15)):
            nodes.append(box(side, (sx, -0.35, (z0 + z1) / 2), (0.3, 0.9, length), "Kerb", collider=False))
    return nodes


def block(z0, z1, top, name="Deck"):
    """A raised deck: a walkable top at `top` and a decor body down to the ground."""
    length = z1 - z0
    return [box(name, (0, top - 0.5, (z0 + z1) / 2), (2 * HALF, 1, length), "Road"),
            box(name + "Side", (0, (top - 1) / 2, (z0 + z1) / 2), (2 * HALF - 0.2, max(top - 1, 0.1), length),
                "Wall", collider=False)]


def ramp(z0, z1, h0, h1, name="Ramp"):
    """A slope from height h0 at z0 to h1 at z1 (surface), 1 m thick."""
    dz, dh = z1 - z0, h1 - h0
    slope = math.atan2(dh, dz)
    # The box centre sits half a thickness under the surface's midpoint, along the slope's normal.
    cz = (z0 + z1) / 2 + 0.5 * math.sin(slope)
    cy = (h0 + h1) / 2 - 0.5 * math.cos(slope)
    return [box(name, (0, round(cy, 4), round(cz, 4)), (2 * HALF, 1, round(math.hypot(dz, dh) + 0.2, 4)), "Road",
                rot=(round(-math.degrees(slope), 4), 0, 0))]


def wall(z, height, thickness=1.0, name="Wall"):
    return [box(name, (0, height / 2, z + thickness / 2), (2 * HALF, height, thickness), "Wall")]


def kill(name, x, z, w, d, h=1.5):
    return [box(name, (x, h / 2, z), (w, h, d), "Obstacle", layer="Obstacle", trigger=True, tag="Kill")]


def lava(name, x, z, w, d):
    return [box(name, (x, 0.05, z), (w, 0.2, d), "Lava", layer="Obstacle", trigger=True, tag="Lava")]


def runner(x, z, top=0.0):
    return {"instance": "templates/Runner", "name": "WaitingRunner", "transform": {"position": [x, top + 1.0, z]}}


def grid(z0, z1, rows, cols, top=0.0, x0=-3.6, x1=3.6):
    out = []
    for r in range(rows):
        z = z0 + (z1 - z0) * (r / max(rows - 1, 1))
        shift = 0.5 * (x1 - x0) / max(cols - 1, 1) * (r % 2) if cols > 1 else 0
        for c in range(cols):
            x = x0 + (x1 - x0) * (c / max(cols - 1, 1)) if cols > 1 else (x0 + x1) / 2
            x = min(max(x + shift - (0.5 * (x1 - x0) / max(cols - 1, 1) if r % 2 else 0), x0), x1)
            out.append(runner(round(x, 2), round(z, 2), top))
    return out


def piece(name, length, children):
    sockets = [{"name": "Exit", "transform": {"position": [0, 0.0, length]}},
               {"name": "Entry", "transform": {"position": [0, 0, 0]}}]
    return {"name": name, "components": [], "children": sockets + children}


PIECES = {}


def define(fn):
    p = fn()
    PIECES[p["name"]] = p
    return fn


# ---- pickups: the crowd grows ----

@define
def crowd12():
    return piece("Crowd12", 30, floor(0, 30) + grid(6, 24, 4, 3))


@define
def crowd20():
    return piece("Crowd20", 34, floor(0, 34) + grid(5, 29, 5, 4))


@define
def crowd30():
    return piece("Crowd30", 36, floor(0, 36) + grid(4, 32, 6, 5))


@define
def crowd50():
    return piece("Crowd50", 46, floor(0, 46) + grid(4, 42, 10, 5))


@define
def rush40():
    """Bonus rush: a road packed with runners."""
    return piece("Rush40", 40, floor(0, 40) + grid(3, 37, 8, 5, x0=-4, x1=4))


@define
def side_pickups():
    """Runners only on one side, then the other: the crowd has to be steered to them."""
    return piece("SidePickups", 34, floor(0, 34) + [runner(x, z) for z in (5, 8, 11) for x in (-3.8, -2.6)] +
                 [runner(x, z) for z in (21, 24, 27) for x in (2.6, 3.8)])


# ---- steering around hazards ----

@define
def saw_gate():
    """Two kill blocks leave a gap in the middle, then one on the left; runners wait in the gaps."""
    return piece("SawGate", 36, floor(0, 36) + kill("SawL", -3.9, 10, 2.2, 1.2) + kill("SawR", 3.9, 10, 2.2, 1.2) +
                 kill("SawWide", 3.1, 24, 3.8, 1.2) + [runner(0, 6), runner(0, 13), runner(-2.5, 20), runner(-2.5, 28)])


@define
def saw_slalom():
    return piece("SawSlalom", 40, floor(0, 40) + kill("Saw1", -3.5, 8, 3.0, 1.2) + kill("Saw2", 3.5, 20, 3.0, 1.2) +
                 kill("Saw3", -3.5, 32, 3.0, 1.2) +
                 [runner(2, 12), runner(3, 13), runner(-2, 24), runner(-3, 25), runner(2, 36), runner(3, 37)])


@define
def lava_lanes():
    """Lava pools in a checkerboard; the safe path winds between them."""
    return piece("LavaLanes", 36, floor(0, 36) + lava("LavaA", -3.75, 10, 2.5, 5) + lava("LavaB", 3.75, 25, 2.5, 5) +
                 [runner(1.5, 10), runner(2.5, 11), runner(-1.5, 25), runner(-2.5, 26)])


@define
def lava_river():
    """Lava across the road but for a path in the middle."""
    return piece("LavaRiver", 30, floor(0, 30) + lava("LavaL", -3.9, 15, 2.2, 8) + lava("LavaR", 3.9, 15, 2.2, 8) +
                 [runner(0, 12), runner(0, 15), runner(0, 18)])


# ---- climbing and ledges ----

@define
def drop_deck():
    """Up a ramp onto a high deck and off its end: the crowd jumps down."""
    kids = floor(0, 4) + ramp(4, 14, 0.0, 3.0) + block(14, 24, 3.0) + floor(24, 40)
    kids += [runner(x, z, 3.0) for z in (17, 21) for x in (-3, 0, 3)]
    return piece("DropDeck", 40, kids)


# ---- falls ----

@define
def narrow_bridge():
    """A bridge 5 m wide over a void: runners that drift off fall."""
    kids = floor(0, 6) + floor(6, 28, width=5.0, name="Bridge") + floor(28, 36)
    kids += [runner(0, z) for z in (10, 15, 20, 25)]
    return piece("NarrowBridge", 36, kids)


@define
def split_bridges():
    """Two bridges with a void between them; runners on both."""
    kids = floor(0, 6) + floor(6, 30, width=4.2, x=-2.9, name="BridgeL") + floor(6, 30, width=4.2, x=2.9, name="BridgeR")
    kids += floor(30, 38) + [runner(x, z) for z in (12, 20, 26) for x in (-2.9, 2.9)]
    return piece("SplitBridges", 38, kids)


# ---- boss arenas with hexagon walls along the knock-back flight ----
# The arenas themselves are pieces/Boss, BossRobot and BossYeti: the boss stands 36 m in and the arena already
# carries a hexagon wall every 8 m from 45 to 69 m and its final wall at 80 m (tools/boss_content.py). Its flight
# lands up to 40 m further and the stop wall stands 15 m past the landing.

def arena(name, base, walls):
    kids = [{"instance": "templates/HexWall", "name": "GemRushWall%d" % i, "transform": {"position": [0, 0, z]}}
            for i, z in enumerate(walls)]
    piece = {"instance": "pieces/" + base, "name": name}
    if kids:
        piece["children"] = kids
    return piece


for kind, base in (("", "Boss"), ("Robot", "BossRobot"), ("Yeti", "BossYeti")):
    # A normal level flies through the arena's own walls; a bonus gem rush adds one halfway between each
    # two of them: twice the walls, twice the gems for the same flight.
    PIECES["Arena" + kind] = arena("Arena" + kind, base, [])
    PIECES["GemRush" + kind] = arena("GemRush" + kind, base, [49, 57, 65, 73])


def main():
    for name, p in PIECES.items():
        with open(os.path.join(ROOT, name + ".json"), "w") as f:
            json.dump(p, f, indent=1)
            f.write("\n")
    print("%d pieces written to content/pieces" % len(PIECES))


if __name__ == "__main__":
    main()
