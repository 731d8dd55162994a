#!/usr/bin/env python3
"""Writes the boss templates (content/templates/Boss<Kind>.json) and the boss pieces
(content/pieces/Boss*.json). Every boss shares the runner's bone names, so the boss clips play on all
of them; the bodies differ in proportions, segment shapes and size. Run from the repository root."""
import json
import os

BOX, SPHERE, CAPSULE, CYL = ("asset:primitives/Box", "asset:primitives/Sphere", "asset:primitives/Capsule",
                             "asset:primitives/Cylinder")

# Bone rest positions (Body space, before the body's scale) and their parents.
BONES = {
    "Hips": (None, [0, 0.95, 0]),
    "Hips/Spine": ("Hips", [0, 0.10, 0]),
    "Hips/Spine/Head": ("Hips/Spine", [0, 0.55, 0]),
    "Hips/Spine/ArmL": ("Hips/Spine", [-0.36, 0.5, 0]),
    "Hips/Spine/ArmR": ("Hips/Spine", [0.36, 0.5, 0]),
    "Hips/LegL": ("Hips", [-0.15, -0.05, 0]),
    "Hips/LegR": ("Hips", [0.15, -0.05, 0]),
}


def seg(bone, mesh, pos, scale, mat=0, rot=None):
    s = {"bone": "#Fighter/Body/" + bone, "mesh": mesh, "materialIndex": mat, "position": pos, "scale": scale}
    if rot:
        s["rotation"] = rot
    return s


KINDS = {
    # A heavy reptile: thick legs, tiny arms, a long snout, back plates and a two-part tail.
    "Godzilla": {
        "scale": 3.2, "arm_x": 0.34, "health": 100, "power": 27,
        "extra_bones": {"Hips/Tail1": ("Hips", [0, -0.02, -0.22]), "Hips/Tail1/Tail2": ("Hips/Tail1", [0, -0.08, -0.62])},
        "segments": [
            ("Hips", BOX, [0, 0, 0], [0.62, 0.42, 0.48], 0, True),
            ("Hips/Spine", BOX, [0, 0.3, 0.02], [0.64, 0.62, 0.46], 0, True),
            ("Hips/Spine", BOX, [0, 0.26, 0.2], [0.44, 0.5, 0.1], 1, False),
            ("Hips/Spine", BOX, [0, 0.1, -0.27], [0.08, 0.16, 0.16], 1, False, [0, 0, 45]),
            ("Hips/Spine", BOX, [0, 0.34, -0.27], [0.08, 0.2, 0.2], 1, False, [0, 0, 45]),
            ("Hips/Spine", BOX, [0, 0.58, -0.25], [0.08, 0.16, 0.16], 1, False, [0, 0, 45]),
            ("Hips/Spine/Head", BOX, [0, 0.14, 0.1], [0.36, 0.3, 0.52], 0, True),
            ("Hips/Spine/Head", BOX, [0, 0.02, 0.18], [0.3, 0.1, 0.4], 1, False),
            ("Hips/Spine/ArmL", BOX, [0, -0.17, 0.05], [0.13, 0.36, 0.13], 0, True),
            ("Hips/Spine/ArmR", BOX, [0, -0.17, 0.05], [0.13, 0.36, 0.13], 0, True),
            ("Hips/LegL", BOX, [0, -0.42, 0], [0.28, 0.88, 0.32], 0, True),
            ("Hips/LegR", BOX, [0, -0.42, 0], [0.28, 0.88, 0.32], 0, True),
            ("Hips/Tail1", BOX, [0, 0, -0.3], [0.3, 0.26, 0.62], 0, True),
            ("Hips/Tail1/Tail2", BOX, [0, 0, -0.26], [0.18, 0.16, 0.52], 0, True),
        ],
    },
    # A tall machine: boxy everywhere, wide shoulders, big fists, a visor and an antenna.
    "Robot": {
        "scale": 3.6, "arm_x": 0.46, "health": 125, "power": 27,
        "extra_bones": {},
        "segments": [
            ("Hips", BOX, [0, 0, 0], [0.5, 0.3, 0.36], 0, True),
            ("Hips/Spine", BOX, [0, 0.3, 0], [0.8, 0.62, 0.46], 0, True),
            ("Hips/Spine", BOX, [0, 0.36, 0.235], [0.22, 0.14, 0.02], 1, False),
            ("Hips/Spine/Head", BOX, [0, 0.16, 0], [0.32, 0.3, 0.32], 0, True),
            ("Hips/Spine/Head", BOX, [0, 0.18, 0.165], [0.26, 0.07, 0.02], 1, False),
            ("Hips/Spine/Head", BOX, [0, 0.42, 0], [0.03, 0.22, 0.03], 0, False),
            ("Hips/Spine/Head", SPHERE, [0, 0.55, 0], [0.09, 0.09, 0.09], 1, False),
            ("Hips/Spine/ArmL", BOX, [0, -0.3, 0], [0.16, 0.62, 0.16], 0, True),
            ("Hips/Spine/ArmL", BOX, [0, 0, 0], [0.26, 0.2, 0.26], 1, False),
            ("Hips/Spine/ArmL", BOX, [0, -0.64, 0], [0.24, 0.22, 0.24], 0, False),
            ("Hips/Spine/ArmR", BOX, [0, -0.3, 0], [0.16, 0.62, 0.16], 0, True),
            ("Hips/Spine/ArmR", BOX, [0, 0, 0], [0.26, 0.2, 0.26], 1, False),
            ("Hips/Spine/ArmR", BOX, [0, -0.64, 0], [0.24, 0.22, 0.24], 0, False),
            ("Hips/LegL", BOX, [0, -0.45, 0], [0.2, 0.9, 0.22], 0, True),
            ("Hips/LegL", BOX, [0, -0.9, 0.06], [0.24, 0.1, 0.36], 1, False),
            ("Hips/LegR", BOX, [0, -0.45, 0], [0.2, 0.9, 0.22], 0, True),
            ("Hips/LegR", BOX, [0, -0.9, 0.06], [0.24, 0.1, 0.36], 1, False),
        ],
    },
    # A round, shaggy beast: a ball of a body, long ape arms, short legs and a pale face.
    "Yeti": {
        "scale": 2.8, "arm_x": 0.44, "health": 100, "power": 34,
        "extra_bones": {},
        "segments": [
            ("Hips", SPHERE, [0, 0, 0], [0.64, 0.5, 0.52], 0, True),
            ("Hips/Spine", SPHERE, [0, 0.32, 0], [0.84, 0.78, 0.64], 0, True),
            ("Hips/Spine/Head", SPHERE, [0, 0.16, 0.04], [0.42, 0.42, 0.42], 0, True),
            ("Hips/Spine/Head", SPHERE, [0, 0.14, 0.17], [0.28, 0.24, 0.14], 1, False),
            ("Hips/Spine/Head", CAPSULE, [-0.16, 0.36, 0], [0.07, 0.09, 0.07], 1, False, [0, 0, 30]),
            ("Hips/Spine/Head", CAPSULE, [0.16, 0.36, 0], [0.07, 0.09, 0.07], 1, False, [0, 0, -30]),
            ("Hips/Spine/ArmL", CAPSULE, [0, -0.38, 0], [0.24, 0.44, 0.24], 0, True),
            ("Hips/Spine/ArmL", SPHERE, [0, -0.8, 0], [0.26, 0.26, 0.26], 1, False),
            ("Hips/Spine/ArmR", CAPSULE, [0, -0.38, 0], [0.24, 0.44, 0.24], 0, True),
            ("Hips/Spine/ArmR", SPHERE, [0, -0.8, 0], [0.26, 0.26, 0.26], 1, False),
            ("Hips/LegL", CAPSULE, [0, -0.38, 0], [0.28, 0.44, 0.28], 0, True),
            ("Hips/LegR", CAPSULE, [0, -0.38, 0], [0.28, 0.44, 0.28], 0, True),
        ],
    },
}


def collider_size(mesh, scale):
    # Capsule primitives are 2 units tall before scaling.
    if mesh == CAPSULE:
        return [scale[0], scale[1] * 2, scale[2]]
    return list(scale)


def bone_tree(kind):
    kind_def = KINDS[kind]
    bones = dict(BONES)
    bones.update(kind_def["extra_bones"])
    ax = kind_def["arm_x"]
    bones["Hips/Spine/ArmL"] = ("Hips/Spine", [-ax, 0.5, 0])
    bones["Hips/Spine/ArmR"] = ("Hips/Spine", [ax, 0.5, 0])
    main = {}
    for s in kind_def["segments"]:
        if s[5]:
            main[s[0]] = s
    nodes = {}
    for path, (parent, pos) in bones.items():
        name = path.split("/")[-1]
        m = main[path]
        comps = [
            {"type": "Rigidbody", "mass": 2 if name in ("Hips", "Spine") else 1, "isKinematic": True,
             "useGravity": False, "drag": 0.1, "angularDrag": 0.5},
            {"type": "BoxCollider", "center": m[2], "size": collider_size(m[1], m[3])},
        ]
        if parent:
            comps.append({"type": "CharacterJoint", "connectedBody": "#Fighter/Body/" + parent + ":Rigidbody",
                          "axis": [0, 1, 0], "swingAxis": [1, 0, 0], "lowTwistLimit": -20, "highTwistLimit": 20,
                          "swing1Limit": 50, "swing2Limit": 35})
        nodes[path] = {"name": name, "layer": "Ragdoll", "transform": {"position": pos}, "components": comps,
                       "children": []}
    for path, (parent, _) in bones.items():
        if parent:
            nodes[parent]["children"].append(nodes[path])
    # Effect anchors used by the player's fighter are on the runner; the boss keeps its own few.
    nodes["Hips/Spine/Head"]["children"].append({"name": "HeadTarget", "transform": {"position": [0, 0.2, 0.2]}})
    return nodes["Hips"]


def boss_template(kind):
    kind_def = KINDS[kind]
    segments = [seg(s[0], s[1], s[2], s[3], s[4], s[6] if len(s) > 6 else None) for s in kind_def["segments"]]
    fighter = {
        "name": "Fighter",
        "layer": "Boss",
        "transform": {"position": [0, 0, 0], "rotation": [0, 180, 0]},
        "components": [
            {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
            {"type": "SegmentedCharacterRenderer", "segments": segments,
             "sharedMaterials": ["asset:materials/Boss" + kind, "asset:materials/Boss" + kind + "Accent"]},
            {"type": "MinigameBoss", "bossType": kind, "charHealth": kind_def["health"],
             "charMaxHealth": kind_def["health"], "charPower": kind_def["power"],
             "finalBlowAnims": ["FinalBlow"], "deathAnims": ["Death"], "getDamageAnims": ["GetHit1", "GetHit2"],
             "dealDamageUpperAnims": ["PunchHigh1", "PunchHigh2"],
             "dealDamageLowerAnims": ["PunchLow1", "PunchLow2"],
             "bossAnimator": "#Fighter/Body:Animator", "minDeathTarget": "#MinDeathTarget",
             "maxDeathTarget": "#MaxDeathTarget", "onDeathCurve": "asset:curves/KnockBack",
             "onDeathMaxDuration": 3.0, "hipsRb": "#Fighter/Body/Hips:Rigidbody", "wallCol": "#StopWall:BoxCollider"},
        ],
        "children": [{
            "name": "Body",
            "transform": {"scale": kind_def["scale"]},
            "components": [
                {"type": "Animator", "controller": "asset:anim/Boss"},
                {"type": "AnimOnHitSender", "minigameChar": "#Fighter:MinigameBoss"},
            ],
            "children": [bone_tree(kind)],
        }],
    }
    return {
        "name": "Boss" + kind,
        "children": [
            fighter,
            {"name": "MinDeathTarget", "transform": {"position": [0, 0, 0]}},
            {"name": "MaxDeathTarget", "transform": {"position": [0, 0, 40]}},
            # Moved behind the landing point when the boss dies; stops the rolling ragdoll.
            {"name": "StopWall", "layer": "Wall", "transform": {"position": [0, 6, 60]},
             "components": [{"type": "BoxCollider", "size": [16, 12, 1]}]},
        ],
    }


def showcase_template(kind):
    """The start screen's model: the same body without physics, far away from the road."""
    kind_def = KINDS[kind]
    segments = [seg(s[0], s[1], s[2], s[3], s[4], s[6] if len(s) > 6 else None) for s in kind_def["segments"]]
    for s in segments:
        s["bone"] = s["bone"].replace("#Fighter/Body/", "#Body/")
    bones = dict(BONES)
    bones.update(kind_def["extra_bones"])
    ax = kind_def["arm_x"]
    bones["Hips/Spine/ArmL"] = ("Hips/Spine", [-ax, 0.5, 0])
    bones["Hips/Spine/ArmR"] = ("Hips/Spine", [ax, 0.5, 0])
    nodes = {p: {"name": p.split("/")[-1], "transform": {"position": pos}, "children": []}
             for p, (_, pos) in bones.items()}
    for p, (parent, _) in bones.items():
        if parent:
            nodes[parent]["children"].append(nodes[p])
    return {
        "name": "Showcase" + kind,
        "components": [
            {"type": "ShowcaseBoss"},
            {"type": "SegmentedCharacterRenderer", "segments": segments,
             "sharedMaterials": ["asset:materials/Boss" + kind, "asset:materials/Boss" + kind + "Accent"]},
        ],
        "children": [{"name": "Body", "transform": {"scale": 1.0},
                      "components": [{"type": "Animator", "controller": "asset:anim/Boss"}],
                      "children": [nodes["Hips"]]}],
    }


def box(name, layer, pos, size, material=None, trigger=False, components=()):
    comps = []
    if material:
        comps.append({"type": "MeshRenderer", "mesh": BOX, "sharedMaterials": ["asset:materials/" + material]})
    comps.append({"type": "BoxCollider", "isTrigger": trigger})
    comps.extend(components)
    return {"name": name, "layer": layer, "transform": {"position": pos, "scale": size}, "components": comps}


def cam_sender(name, label, follow, watch, duration):
    return {"name": name, "components": [{
        "type": "CamTargetSender", "labelString": label, "trigger": False,
        "target": {"followTarget": "#" + name + "/Follow", "watchTarget": "#" + name + "/Watch"},
        "transitionDuration": duration, "watchTargetCurve": "asset:curves/CamEaseInOut",
        "followTargetCurve": "asset:curves/CamEaseInOut"}],
        "children": [{"name": "Follow", "transform": {"position": follow}},
                     {"name": "Watch", "transform": {"position": watch}}]}


BOSS_Z = 36.0
LENGTH = 100.0


def boss_piece(kind, name):
    """The level's last piece: finish line, move-to-position trigger, fight position, the boss and the
    runway behind it that the knocked-back boss crashes along."""
    children = [
        {"name": "LevelEnd", "transform": {"position": [0, 0, LENGTH]}},
        {"name": "Entry", "transform": {"position": [0, 0, 0]}},
        box("Floor", "Ground", [0, -0.5, LENGTH / 2], [14, 1, LENGTH], "Road"),
        box("FinishLine", "Trigger", [0, 1.5, 3], [14, 3, 1], trigger=True,
            components=[{"type": "FinishSequenceTreshold"}]),
        {"name": "FinishStripe", "transform": {"position": [0, 0.01, 3], "scale": [14, 0.02, 1]},
         "components": [{"type": "MeshRenderer", "mesh": BOX, "sharedMaterials": ["asset:materials/Finish"]}]},
        box("MoveToFight", "Trigger", [0, 3, 18], [14, 6, 1], trigger=True,
            components=[{"type": "FinishSequenceMoveToPos", "fightPosT": "#FightPos", "maxZFromFightPosT": 2.5}]),
        {"name": "FightPos", "transform": {"position": [0, 0, BOSS_Z - 5.5]}},
        # Keeps the front of a long crowd from running on past the boss while the rest is gathered;
        # not climbable (not ground) and out of the ragdoll's way.
        box("BossFence", "Boss", [0, 4, BOSS_Z - 2.2], [14, 8, 0.5]),
        {"instance": "templates/Boss" + kind, "name": "Boss", "transform": {"position": [0, 0, BOSS_Z]}},
        cam_sender("FightCam", "AtFightPos", [8, 11, BOSS_Z - 22], [0, 4, BOSS_Z - 3], 1.0),
        cam_sender("FightWinCam", "FightWin", [10, 11, BOSS_Z - 8], [0, 2, BOSS_Z + 24], 1.2),
        cam_sender("FightLoseCam", "FightLose", [4, 6, BOSS_Z - 20], [0, 1, BOSS_Z - 10], 1.0),
    ]
    children.extend(HEX_WALLS(BOSS_Z))
    return {
        "name": name,
        "components": [{"type": "PlatformScript", "camHolders": [
            {"camType": "AtFightPos", "tSender": "#FightCam:CamTargetSender"},
            {"camType": "FightWin", "tSender": "#FightWinCam:CamTargetSender"},
            {"camType": "FightLose", "tSender": "#FightLoseCam:CamTargetSender"},
        ]}],
        "children": children,
    }


def HEX_WALLS(boss_z):
    # Walls across the runway behind the boss: the flying boss bursts the ones it reaches; the last
    # one only bursts when the ragdoll hits its backstop.
    walls = [{"instance": "templates/HexWall", "name": "HexWall%d" % i,
              "transform": {"position": [0, 0, boss_z + d]}} for i, d in enumerate((9, 17, 25, 33))]
    walls.append({"instance": "templates/FinalHexWall", "name": "FinalHexWall",
                  "transform": {"position": [0, 0, boss_z + 44]}})
    return walls


def write(path, obj):
    with open(path, "w") as f:
        json.dump(obj, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    for kind in KINDS:
        write(os.path.join("content", "templates", "Boss" + kind + ".json"), boss_template(kind))
        write(os.path.join("content", "templates", "Showcase" + kind + ".json"), showcase_template(kind))
    write(os.path.join("content", "pieces", "Boss.json"), boss_piece("Godzilla", "Boss"))
    write(os.path.join("content", "pieces", "BossRobot.json"), boss_piece("Robot", "BossRobot"))
    write(os.path.join("content", "pieces", "BossYeti.json"), boss_piece("Yeti", "BossYeti"))
