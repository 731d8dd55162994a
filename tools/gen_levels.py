#!/usr/bin/env python3
"""Writes the level set: the level and bonus templates (content/Levels, content/Bonus), the matrix units,
modules and patterns for the road pieces, the level slots (holders) of the level matrix, and the level
name lists of the game scene. The matrix entries themselves are then drawn by the generator:

    python3 tools/gen_pieces.py && python3 tools/gen_levels.py
    build/release/stampede-author matrix-generate --seed 17

Level count c plays matrix entry c with template name c (every fifth level a bonus). The curve: the first
levels teach one idea each, later slots draw from patterns whose modules open up with the level index, and
the late slots end on big pickups so the crowd passes 100 runners before the finish.
"""
import json
import os
import random
import re

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "content")

# ---- generator assets: units (interchangeable pieces), modules (a unit in a level range), patterns ----

# unit name -> (pieces, colour in the matrix view). Existing units keep their files; listed ones are rewritten.
UNITS = {
    "Crowd12": (["Crowd12"], "#81C784FF"),
    "Crowd20": (["Crowd20"], "#4CAF50FF"),
    "Crowd30": (["Crowd30"], "#2E7D32FF"),
    "Crowd50": (["Crowd50"], "#1B5E20FF"),
    "Rush": (["Rush40"], "#FFD54FFF"),
    "SidePickups": (["SidePickups"], "#A5D6A7FF"),
    "SawGate": (["SawGate"], "#E57373FF"),
    "SawSlalom": (["SawSlalom"], "#D32F2FFF"),
    "LavaLanes": (["LavaLanes"], "#FF7043FF"),
    "LavaRiver": (["LavaRiver"], "#BF360CFF"),
    "DropDeck": (["DropDeck"], "#FFB300FF"),
    "NarrowBridge": (["NarrowBridge"], "#4DD0E1FF"),
    "SplitBridges": (["SplitBridges"], "#0097A7FF"),
    # Main's trap, zone and giant pieces, one unit each so a level slot can ask for exactly one.
    "MergeZone": (["MergeZone"], "#7E57C2FF"),
    "GiantWall": (["GiantWall"], "#5E35B1FF"),
    "DissolveZone": (["DissolveZone"], "#B39DDBFF"),
    "SpeedZones": (["SpeedZones"], "#29B6F6FF"),
    "SawSlide": (["SawSlide"], "#EC407AFF"),
    "TrapDrop": (["TrapDrop"], "#AD1457FF"),
    "HammerSwing": (["HammerSwing"], "#F06292FF"),
    "Spinner": (["Spinner"], "#C2185BFF"),
    # The three boss kinds in arenas lined with hexagon walls: once each in order, then drawn, never the same
    # twice running. Bonus levels end in a gem rush: twice the walls.
    "Boss": (["Arena", "ArenaRobot", "ArenaYeti"], "#AB47BCFF"),
    "GemRush": (["GemRush", "GemRushRobot", "GemRushYeti"], "#FFD740FF"),
}

# module name -> (unit, level-index intervals). Modules of the hand-made units are kept as they are.
MODULES = {
    "Crowd12": ("Crowd12", [[0, 12]]),
    "Crowd20": ("Crowd20", [[5, 999]]),
    "Crowd30": ("Crowd30", [[10, 999]]),
    "Crowd50": ("Crowd50", [[15, 999]]),
    "Rush": ("Rush", [[0, 999]]),
    "RushLate": ("Rush", [[14, 999]]),
    "SawsAndLava": ("Hazards", [[3, 9]]),  # a 3 m gap: too narrow for the crowds of later levels
    "SidePickups": ("SidePickups", [[0, 999]]),
    "SawGate": ("SawGate", [[5, 999]]),
    "SawSlalom": ("SawSlalom", [[10, 999]]),
    "LavaLanes": ("LavaLanes", [[7, 999]]),
    "LavaRiver": ("LavaRiver", [[13, 999]]),
    "DropDeck": ("DropDeck", [[6, 999]]),
    "NarrowBridge": ("NarrowBridge", [[6, 999]]),
    "SplitBridges": ("SplitBridges", [[11, 999]]),
    "SpeedZones": ("SpeedZones", [[6, 999]]),
    "SawSlide": ("SawSlide", [[5, 999]]),
    "TrapDrop": ("TrapDrop", [[4, 999]]),
    "HammerSwing": ("HammerSwing", [[8, 999]]),
    "Spinner": ("Spinner", [[7, 999]]),
    "GemRush": ("GemRush", [[0, 999]]),
}

PATTERNS = {
    # More runners: the bigger fields open up later.
    "Growth": ["Crowd12", "Crowd20", "Crowd30", "Crowd50", "SidePickups", "Pickups", "RushLate"],
    # Something that takes runners away.
    "Hazard": ["SawsAndLava", "SawGate", "LavaLanes", "SawSlalom", "LavaRiver"],
    # Something that moves: traps, sliding and turning obstacles, speed zones.
    "Traps": ["SawSlide", "TrapDrop", "HammerSwing", "Spinner", "SpeedZones"],
    # Something to climb, jump off or cross.
    "Traverse": ["Jumps", "Climb", "Walls", "DropDeck", "NarrowBridge", "SplitBridges"],
}

# ---- the levels: one slot per level count; "u:" unit, "m:" module, "p:" pattern ----

GIANT = ["u:MergeZone", "u:GiantWall", "u:DissolveZone"]  # a giant run: merge, break a wall, dissolve again

# A giant run comes early in a level: merging a crowd of more than about 40 takes too long.
LEVELS = [
    # 1-4: one idea each
    ("L01", ["u:Straight", "u:Pickups", "u:Jumps"]),                     # steer to the runners, jump a ledge
    ("L02", ["u:Crowd12", "u:Pickups", "u:Crowd20"]),                    # a crowd that grows
    ("L03", ["u:Crowd12", "u:Climb", "u:Pickups"]),                      # a wall
    ("L04", ["u:Crowd12", "u:Hazards", "u:Crowd12"]),                    # saws and lava
    ("B01", ["u:Rush", "u:SpeedZones", "u:Rush", "u:Rush"]),             # runner rush at speed
    # 5-8: one new piece each, with what came before
    ("L05", ["u:Crowd12", "u:TrapDrop", "u:Crowd20", "u:Jumps"]),        # a trap
    ("L06", ["u:Crowd20"] + GIANT + ["u:Crowd20"]),                      # the giant
    ("L07", ["u:Crowd20", "u:SpeedZones", "u:SawSlide", "u:Crowd20"]),   # speed zones, a sliding saw
    ("L08", ["u:Crowd20", "u:Spinner", "u:Climb", "u:HammerSwing", "u:Crowd20"]),  # turning obstacles
    ("B02", ["u:Rush", "u:SidePickups", "u:SpeedZones", "u:Rush", "u:Crowd30"]),
    # 9-12: combinations
    ("L09", ["p:Growth"] + GIANT + ["p:Hazard", "p:Traverse", "u:Crowd30"]),
    ("L10", ["p:Growth", "p:Traverse", "p:Traps", "p:Growth", "p:Hazard", "u:Crowd30"]),
    ("L11", ["u:Crowd30", "p:Hazard", "p:Traverse", "p:Traps", "u:SawSlalom", "u:Crowd30"]),
    ("L12", ["p:Growth"] + GIANT + ["p:Traps", "p:Growth", "u:Crowd30"]),
    ("B03", ["u:Rush", "u:Rush", "u:SpeedZones", "u:Rush", "u:Rush"]),
    # 13-20: long roads, big crowds: the last hazard comes early enough for the crowd to grow past 100
    ("L13", ["p:Growth", "p:Traps", "u:Crowd30", "p:Traverse", "u:LavaRiver", "u:Crowd50"]),
    ("L14", ["u:Crowd20"] + GIANT + ["p:Hazard", "u:Crowd50", "u:Crowd30"]),
    ("L15", ["p:Growth", "p:Traps", "p:Traverse", "u:Crowd30", "p:Hazard", "u:Crowd50", "u:Crowd20"]),
    ("L16", ["u:Crowd30", "p:Traverse", "p:Traps", "u:Crowd30", "p:Traverse", "u:Crowd50", "u:Crowd20"]),
    ("B04", ["u:Rush", "u:Rush", "u:Rush", "u:SpeedZones", "u:Rush", "u:Rush"]),
    ("L17", ["u:Crowd20"] + GIANT + ["p:Traps", "u:Crowd50", "u:Crowd50"]),
    ("L18", ["u:Crowd30", "p:Traverse", "p:Traps", "p:Growth", "p:Hazard", "u:Crowd50", "u:Crowd30"]),
    ("L19", ["p:Growth", "p:Traps", "u:Crowd30", "p:Traverse", "p:Hazard", "u:Crowd50", "u:Crowd30"]),
    ("L20", ["u:Crowd20"] + GIANT + ["p:Hazard", "u:Crowd50", "u:Crowd50"]),
]


def write_json(path, doc, indent=2):
    with open(path, "w") as f:
        json.dump(doc, f, indent=indent, ensure_ascii=False)
        f.write("\n")


def asset(kind, name):
    return "asset:matrix/%s/%s" % (kind, name)


def element(slot):
    kind, name = slot.split(":")
    return asset({"u": "units", "m": "modules", "p": "patterns"}[kind], name)


def write_generator_assets():
    for name, (pieces, colour) in UNITS.items():
        module = name if name in MODULES or os.path.exists(os.path.join(CONTENT, "matrix/modules", name + ".json")) else None
        doc = {"kind": "LevelUnit",
               "unitTemplates": [{"isRandomizable": True, "template": "template:pieces/" + p} for p in pieces]}
        if module:
            doc["levelModule"] = asset("modules", module)
        write_json(os.path.join(CONTENT, "matrix/units", name + ".json"), doc)
    for name, (unit, intervals) in MODULES.items():
        path = os.path.join(CONTENT, "matrix/modules", name + ".json")
        weight = 1
        if os.path.exists(path):  # the generator's weights carry over between generations
            weight = json.load(open(path)).get("multiplier", 1)
        write_json(path, {"kind": "LevelModule", "multiplier": weight, "levelUnit": asset("units", unit),
                          "moduleSpawnableIntervals": intervals,
                          "moduleColorOnMatrix": UNITS[unit][1] if unit in UNITS else "#EF5350FF"})
    for name, modules in PATTERNS.items():
        write_json(os.path.join(CONTENT, "matrix/patterns", name + ".json"),
                   {"kind": "PatternType", "levelModules": [asset("modules", m) for m in modules]})


def write_holders():
    path = os.path.join(CONTENT, "matrix/LevelMatrix.json")
    doc = json.load(open(path))
    holders = []
    for name, slots in LEVELS:
        assert len(slots) <= 7, name + ": a level holds at most seven road pieces"
        h = {}
        for i, slot in enumerate(slots):
            h["element%d" % i] = element(slot)
        h["elementBoss"] = asset("units", "GemRush" if name.startswith("B") else "Boss")
        holders.append(h)
    for comp in doc["components"]:
        if comp.get("type") == "LevelMatrixManager":
            comp["holders"] = holders
    write_json(path, doc)


# ---- templates: the level root, its fight and merge managers, the road parent and scenery of its own ----

def decor(name, pos, scale, material, rot=None):
    node = {"name": name, "transform": {"position": [round(v, 2) for v in pos], "scale": [round(v, 2) for v in scale]},
            "components": [{"type": "MeshRenderer", "mesh": "asset:primitives/Box",
                            "sharedMaterials": ["asset:materials/" + material]}]}
    if rot:
        node["transform"]["rotation"] = list(rot)
    return node


def scenery(index, bonus):
    """Props beside the first stretch of road (every road is longer than it), so each level looks its own.
    Decor takes the theme's decor colour; bonus levels are lined with gold."""
    rng = random.Random(1000 + index)
    main = "Finish" if bonus else "Wall"
    accent = "Finish" if bonus else rng.choice(["Obstacle", "Kerb", "Wall"])
    style = "gold" if bonus else rng.choice(["pillars", "towers", "blocks", "arches"])
    nodes = []
    z = 6.0
    k = 0
    while z < 140:
        for side in (-1, 1):
            x = side * rng.uniform(8.5, 12.5)
            if style in ("pillars", "gold"):
                h = rng.uniform(2.5, 5.0) if style == "pillars" else 4.0
                nodes.append(decor("Pillar%d" % k, (x, h / 2, z), (1.2, h, 1.2), main))
                nodes.append(decor("Cap%d" % k, (x, h + 0.3, z), (1.8, 0.6, 1.8), accent))
            elif style == "towers":
                h = rng.uniform(5.0, 11.0)
                nodes.append(decor("Tower%d" % k, (x + side * 2, h / 2, z), (3.0, h, 3.0), main))
            elif style == "blocks":
                s = rng.uniform(1.5, 3.5)
                nodes.append(decor("Block%d" % k, (x, s / 2, z), (s, s, s), rng.choice([main, accent]),
                                   rot=(0, rng.uniform(0, 45), 0)))
            else:  # posts: a colonnade close to the road (nothing crosses over it: it would hide the crowd)
                nodes.append(decor("Post%d" % k, (side * 6.2, 2.5, z), (0.8, 5.0, 0.8), main))
                nodes.append(decor("PostCap%d" % k, (side * 6.2, 5.2, z), (1.2, 0.4, 1.2), accent))
            k += 1
        z += rng.uniform(10.0, 16.0) if style != "arches" else 14.0
    return nodes


def template(name, index, bonus):
    # Later levels hold more runners than any crowd collects, so the giant reaches a lower growth level by
    # the fight; the fighter's weakest end rises with the level to keep those fights winnable. Bonus levels
    # hold the most.
    t = 1.0 if bonus else index / (len(LEVELS) - 1)
    health = [round(80 + 40 * t), 200]
    power = [round(20 + 8 * t), 40]
    return {
        "name": name,
        "components": [
            {"type": "LevelScript", "_levelRoadParent": "#Road", "minigameController": "#.:MinigameController",
             "agentToBeCopied": "#PlayerFighter:MinigameAgent", "mergeManager": "#.:MergeManager"},
            {"type": "MinigameController", "playerAttributesCurve": "asset:curves/Linear",
             "playerHealthRange": health, "playerPowerRange": power},
            {"type": "MergeManager", "characterLayerMask": ["Agent", "Pulled"], "mergeAnimCurve": "asset:curves/Linear",
             "forceConstantsAnimCurve": "asset:curves/Linear", "dissolveAnimCurve": "asset:curves/Linear",
             # Quicker than the code's pacing so crowds of a hundred finish inside the zones and the gather.
             "mergeSpeedRange": [0.3, 0.06], "dissolveSpeedRange": [0.2, 0.03]},
        ],
        "children": [{"name": "Road"}, {"instance": "templates/PlayerFighter", "name": "PlayerFighter"},
                     {"name": "Scenery", "children": scenery(index, bonus)}],
    }


def write_templates():
    for index, (name, _) in enumerate(LEVELS):
        bonus = name.startswith("B")
        write_json(os.path.join(CONTENT, "Bonus" if bonus else "Levels", name + ".json"), template(name, index, bonus), 1)


def write_scene_names():
    """The name lists of the LevelManager in the game scene, edited in place so the rest of the file stays."""
    normal = [n for n, _ in LEVELS if n.startswith("L")]
    bonus = [n for n, _ in LEVELS if n.startswith("B")]
    # The k-th normal level uses entry k mod count, so the first level (k = 1) is entry 1 and the last is entry 0.
    ordered = normal[-1:] + normal[:-1]
    path = os.path.join(CONTENT, "scenes/Game.json")
    text = open(path).read()

    def replace(key, names, text):
        pattern = re.compile(r'("%s": \[)[^\]]*(\])' % key)
        m = pattern.search(text)
        indent = re.search(r'\n( *)"%s"' % key, text).group(1)
        body = ",".join("\n%s \"%s\"" % (indent, n) for n in names) + "\n" + indent
        return text[:m.start()] + m.group(1) + body + m.group(2) + text[m.end():]

    text = replace("_levelNames", ordered, text)
    text = replace("_bonusLevelNames", bonus, text)
    open(path, "w").write(text)


def main():
    write_generator_assets()
    write_holders()
    write_templates()
    write_scene_names()
    print("%d levels (%d bonus): templates, %d units, %d modules, %d patterns, matrix slots and scene names written"
          % (len(LEVELS), sum(n.startswith("B") for n, _ in LEVELS), len(UNITS), len(MODULES), len(PATTERNS)))


if __name__ == "__main__":
    main()
