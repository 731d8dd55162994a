#!/usr/bin/env python3
"""Writes the keyframed clips of the segmented character rig (content/anim/clips/*.json).

Rig (paths relative to the animator's object "Body", rest local positions):
  Hips (0, 0.95, 0) / Spine (0, 0.10, 0) / Head (0, 0.55, 0)
  Hips/Spine/ArmL (-0.24, 0.48, 0), Hips/Spine/ArmR (0.24, 0.48, 0)
  Hips/LegL (-0.11, -0.02, 0), Hips/LegR (0.11, -0.02, 0)
Angles: Euler degrees. Limbs hang down: -X swings a limb forward, -Z lifts ArmL out, +Z lifts ArmR out.
+X on Spine or Hips leans forward.
"""
import json
import math
import os
import sys

HIPS_Y = 0.95
PATHS = {
    "Hips": "Hips",
    "Spine": "Hips/Spine",
    "Head": "Hips/Spine/Head",
    "ArmL": "Hips/Spine/ArmL",
    "ArmR": "Hips/Spine/ArmR",
    "LegL": "Hips/LegL",
    "LegR": "Hips/LegR",
}
ORDER = ["Hips", "Spine", "Head", "ArmL", "ArmR", "LegL", "LegR"]


def r3(v):
    return [round(float(x), 3) for x in v]


class Clip:
    def __init__(self, length, loop):
        self.length = length
        self.loop = loop
        self.rot = {}
        self.pos = {}
        self.events = []

    def rotation(self, bone, keys):
        self.rot[bone] = [[round(t, 4)] + r3(v) for t, v in keys]
        return self

    def position(self, bone, keys):
        self.pos[bone] = [[round(t, 4)] + r3(v) for t, v in keys]
        return self

    def periodic(self, bone, f, steps=8, channel="rotation"):
        """Samples f(phase 0..1) -> (x, y, z) over one loop; the last key repeats the first."""
        keys = [(self.length * k / steps, f(k / steps)) for k in range(steps + 1)]
        return self.rotation(bone, keys) if channel == "rotation" else self.position(bone, keys)

    def event(self, time, name, **params):
        e = {"time": round(time, 4), "function": name}
        e.update(params)
        self.events.append(e)
        return self

    def dump(self):
        lines = ["{", f'  "length": {self.length},', f'  "loop": {"true" if self.loop else "false"},', '  "tracks": {']
        bones = [b for b in ORDER if b in self.rot or b in self.pos]
        for i, b in enumerate(bones):
            parts = []
            if b in self.pos:
                parts.append('"position": ' + json.dumps(self.pos[b]))
            if b in self.rot:
                parts.append('"rotation": ' + json.dumps(self.rot[b]))
            lines.append(f'    "{PATHS[b]}": {{' + ", ".join(parts) + "}" + ("," if i + 1 < len(bones) else ""))
        lines.append("  }" + ("," if self.events else ""))
        if self.events:
            lines.append('  "events": [')
            for i, e in enumerate(self.events):
                lines.append("    " + json.dumps(e) + ("," if i + 1 < len(self.events) else ""))
            lines.append("  ]")
        lines.append("}")
        return "\n".join(lines) + "\n"


S = lambda p: math.sin(2 * math.pi * p)
C = lambda p: math.cos(2 * math.pi * p)

# A pose is a dict bone -> euler; poses() turns a timeline of poses into keys per bone.
REST = {b: (0, 0, 0) for b in ORDER}
ARMS_DOWN = {"ArmL": (0, 0, -6), "ArmR": (0, 0, 6)}
GUARD = {"Spine": (8, 0, 0), "ArmL": (-75, 0, -25), "ArmR": (-65, 0, 25), "LegL": (-14, 0, -8),
         "LegR": (14, 0, 8), "Head": (-6, 0, 0)}


def pose(*parts):
    out = dict(REST)
    for p in parts:
        out.update(p)
    return out


def timeline(clip, frames, hips=None):
    """frames: [(time, pose dict)]; hips: [(time, (x, y, z))] positions."""
    for b in ORDER:
        keys = [(t, p.get(b, (0, 0, 0))) for t, p in frames]
        if any(any(abs(c) > 1e-6 for c in v) for _, v in keys):
            clip.rotation(b, keys)
    if hips:
        clip.position("Hips", hips)
    return clip


def idle_breathe():
    c = Clip(2.0, True)
    c.periodic("Spine", lambda p: (3 + 1.5 * S(p), 0, 0))
    c.periodic("Head", lambda p: (-2 - 1.5 * S(p), 0, 0))
    c.periodic("ArmL", lambda p: (2 * S(p), 0, -6 - 2 * S(p)))
    c.periodic("ArmR", lambda p: (2 * S(p), 0, 6 + 2 * S(p)))
    c.periodic("Hips", lambda p: (0, HIPS_Y - 0.008 * (1 + S(p)), 0), channel="position")
    return c


def idle_look():
    c = Clip(3.0, True)
    c.periodic("Head", lambda p: (-3, 35 * S(p), 4 * S(2 * p)), steps=12)
    c.periodic("Spine", lambda p: (3, 8 * S(p), 0), steps=12)
    c.periodic("ArmL", lambda p: (-4 * S(p), 0, -6), steps=12)
    c.periodic("ArmR", lambda p: (4 * S(p), 0, 6), steps=12)
    c.periodic("Hips", lambda p: (0, HIPS_Y - 0.01, 0), steps=2, channel="position")
    return c


def idle_wave():
    c = Clip(1.2, True)
    c.periodic("ArmR", lambda p: (-10, 0, 150 + 20 * S(p * 2)), steps=8)
    c.periodic("ArmL", lambda p: (0, 0, -8), steps=2)
    c.periodic("Head", lambda p: (-8, 12, -6 * S(p)), steps=8)
    c.periodic("Spine", lambda p: (0, 6, -4 - 2 * S(p)), steps=8)
    c.periodic("Hips", lambda p: (0.02 * S(p), HIPS_Y - 0.01, 0), steps=8, channel="position")
    return c


def idle_cheer():
    c = Clip(0.8, True)
    c.periodic("ArmL", lambda p: (-20 + 10 * C(p), 0, -150 - 15 * C(p)))
    c.periodic("ArmR", lambda p: (-20 + 10 * C(p), 0, 150 + 15 * C(p)))
    c.periodic("Head", lambda p: (-15 - 5 * C(p), 0, 0))
    c.periodic("Spine", lambda p: (-5 + 3 * C(p), 0, 0))
    c.periodic("LegL", lambda p: (-6 + 6 * C(p), 0, -5))
    c.periodic("LegR", lambda p: (-6 + 6 * C(p), 0, 5))
    c.periodic("Hips", lambda p: (0, HIPS_Y - 0.03 + 0.06 * max(0, -C(p)), 0), channel="position")
    return c


def run():
    c = Clip(0.6, True)
    # Legs swing opposite each other; the arm swings against the leg of its side.
    c.periodic("LegL", lambda p: (-42 * S(p), 0, -2))
    c.periodic("LegR", lambda p: (42 * S(p), 0, 2))
    c.periodic("ArmL", lambda p: (45 * S(p) - 10, 0, -10))
    c.periodic("ArmR", lambda p: (-45 * S(p) - 10, 0, 10))
    c.periodic("Spine", lambda p: (12, -7 * S(p), 0))
    c.periodic("Head", lambda p: (-8, 5 * S(p), 0))
    # Two bounces per cycle, one per step; lowest when a foot plants.
    c.periodic("Hips", lambda p: (0, HIPS_Y - 0.04 + 0.06 * abs(S(p)), 0), channel="position")
    c.periodic("Hips", lambda p: (4, 6 * S(p), 0))
    return c


def jump(peak):
    c = Clip(0.5, False)
    crouch = pose(ARMS_DOWN, {"Spine": (18, 0, 0), "ArmL": (35, 0, -12), "ArmR": (35, 0, 12), "LegL": (-20, 0, 0),
                              "LegR": (-20, 0, 0)})
    return timeline(c, [(0, crouch), (0.18, peak), (0.5, peak)],
                    hips=[(0, (0, HIPS_Y - 0.12, 0)), (0.18, (0, HIPS_Y + 0.03, 0)), (0.5, (0, HIPS_Y, 0))])


def jump_tuck():
    return jump(pose({"Spine": (10, 0, 0), "ArmL": (-150, 0, -20), "ArmR": (-150, 0, 20), "LegL": (-70, 0, -6),
                      "LegR": (-60, 0, 6), "Head": (-10, 0, 0)}))


def jump_split():
    return jump(pose({"Spine": (6, 0, 0), "ArmL": (-20, 0, -85), "ArmR": (-20, 0, 85), "LegL": (-55, 0, 0),
                      "LegR": (40, 0, 0), "Head": (-8, 0, 0)}))


def jump_star():
    return jump(pose({"Spine": (-6, 0, 0), "ArmL": (0, 0, -150), "ArmR": (0, 0, 150), "LegL": (0, 0, -28),
                      "LegR": (0, 0, 28), "Head": (-15, 0, 0)}))


def airborne():
    c = Clip(0.6, True)
    c.periodic("ArmL", lambda p: (-140 + 25 * S(p), 0, -30 + 10 * C(p)))
    c.periodic("ArmR", lambda p: (-140 - 25 * S(p), 0, 30 - 10 * C(p)))
    c.periodic("LegL", lambda p: (-25 * S(p) - 10, 0, -4))
    c.periodic("LegR", lambda p: (25 * S(p) - 10, 0, 4))
    c.periodic("Spine", lambda p: (-4, 0, 3 * S(p)))
    c.periodic("Head", lambda p: (-10, 0, 0))
    return c


def dive():
    c = Clip(1.0, True)
    # Body pitched forward into a flat dive, arms stretched ahead, legs trailing with a flutter.
    c.periodic("Hips", lambda p: (72 + 2 * S(p), 0, 0), steps=4)
    c.periodic("Hips", lambda p: (0, HIPS_Y, 0), steps=2, channel="position")
    c.periodic("Spine", lambda p: (4, 0, 0), steps=2)
    c.periodic("Head", lambda p: (-55, 0, 0), steps=2)
    c.periodic("ArmL", lambda p: (-168, 0, -8 + 3 * S(p)), steps=4)
    c.periodic("ArmR", lambda p: (-168, 0, 8 - 3 * S(p)), steps=4)
    c.periodic("LegL", lambda p: (6 * S(2 * p), 0, -3), steps=8)
    c.periodic("LegR", lambda p: (-6 * S(2 * p), 0, 3), steps=8)
    return c


def land():
    c = Clip(0.35, False)
    impact = pose({"Spine": (22, 0, 0), "ArmL": (-10, 0, -35), "ArmR": (-10, 0, 35), "LegL": (-28, 0, -4),
                   "LegR": (-28, 0, 4), "Head": (-10, 0, 0)})
    recover = pose(ARMS_DOWN, {"Spine": (8, 0, 0), "ArmL": (0, 0, -10), "ArmR": (0, 0, 10), "LegL": (-4, 0, 0),
                               "LegR": (-4, 0, 0)})
    return timeline(c, [(0, pose({"ArmL": (-60, 0, -30), "ArmR": (-60, 0, 30)})), (0.1, impact), (0.35, recover)],
                    hips=[(0, (0, HIPS_Y, 0)), (0.1, (0, HIPS_Y - 0.18, 0.02)), (0.35, (0, HIPS_Y - 0.02, 0))])


def climb_up():
    c = Clip(0.6, True)
    c.periodic("ArmL", lambda p: (-160 + 25 * S(p), 0, -12))
    c.periodic("ArmR", lambda p: (-160 - 25 * S(p), 0, 12))
    c.periodic("LegL", lambda p: (-30 - 25 * S(p), 0, -6))
    c.periodic("LegR", lambda p: (-30 + 25 * S(p), 0, 6))
    c.periodic("Spine", lambda p: (-6, 0, 4 * S(p)))
    c.periodic("Head", lambda p: (-20, 0, 0))
    c.periodic("Hips", lambda p: (0, HIPS_Y + 0.03 * S(2 * p), 0.05), channel="position")
    return c


def climb_side():
    c = Clip(0.6, True)
    # Turned towards a wall on the left (climbDirection +1); the body's mirrored x scale serves the right.
    c.periodic("Hips", lambda p: (0, -60, 0), steps=2)
    c.periodic("Spine", lambda p: (-4, -10, 4 * S(p)))
    c.periodic("ArmL", lambda p: (-150 + 25 * S(p), 0, -20))
    c.periodic("ArmR", lambda p: (-150 - 25 * S(p), 0, 20))
    c.periodic("LegL", lambda p: (-35 - 20 * S(p), 0, -8))
    c.periodic("LegR", lambda p: (-35 + 20 * S(p), 0, 8))
    c.periodic("Head", lambda p: (-15, 20, 0), steps=2)
    c.periodic("Hips", lambda p: (0, HIPS_Y + 0.03 * S(2 * p), 0), channel="position")
    return c


def death_forward():
    c = Clip(0.8, False)
    start = pose({"Spine": (10, 0, 0), "ArmL": (-20, 0, -20), "ArmR": (-20, 0, 20)})
    buckle = pose({"Spine": (35, 0, 0), "Head": (20, 0, 0), "ArmL": (-60, 0, -25), "ArmR": (-50, 0, 25),
                   "LegL": (-35, 0, 0), "LegR": (-25, 0, 0), "Hips": (30, 0, 0)})
    down = pose({"Spine": (10, 0, 0), "Head": (-30, 20, 0), "ArmL": (-150, 0, -30), "ArmR": (-120, 0, 40),
                 "LegL": (5, 0, -8), "LegR": (10, 0, 10), "Hips": (85, 0, 0)})
    return timeline(c, [(0, start), (0.3, buckle), (0.8, down)],
                    hips=[(0, (0, HIPS_Y, 0)), (0.3, (0, 0.7, 0.15)), (0.8, (0, 0.18, 0.55))])


def death_lava():
    c = Clip(1.4, False)
    keys = []
    for k in range(8):
        t = 1.4 * k / 7
        flail = 25 * math.sin(k * 1.9)
        keys.append((t, pose({"ArmL": (-30 + flail, 0, -150), "ArmR": (-30 - flail, 0, 150), "Head": (-30, 0, 0),
                              "Spine": (-12, 0, 6 * math.sin(k)), "LegL": (-20 + flail, 0, 0),
                              "LegR": (-20 - flail, 0, 0)})))
    return timeline(c, keys, hips=[(0, (0, HIPS_Y, 0)), (0.4, (0, 0.55, 0)), (1.4, (0, -0.9, 0))])


def death_fall():
    c = Clip(1.0, False)
    keys = []
    for k in range(6):
        t = 0.6 * k / 5
        f = 30 * math.sin(k * 2.2)
        keys.append((t, pose({"ArmL": (-150 + f, 0, -40), "ArmR": (-150 - f, 0, 40), "LegL": (-30 - f, 0, -8),
                              "LegR": (-30 + f, 0, 8), "Spine": (-15, 0, 0), "Head": (-25, 0, 0)})))
    limp = pose({"ArmL": (-170, 0, -60), "ArmR": (-170, 0, 60), "LegL": (20, 0, -15), "LegR": (10, 0, 15),
                 "Spine": (-20, 0, 0), "Head": (-35, 0, 0), "Hips": (-30, 0, 0)})
    keys.append((1.0, limp))
    return timeline(c, keys)


def death_explode():
    c = Clip(0.9, False)
    blast = pose({"Hips": (-50, 0, 10), "Spine": (-25, 0, 0), "Head": (-30, 0, 0), "ArmL": (-40, 0, -100),
                  "ArmR": (-40, 0, 100), "LegL": (-40, 0, -30), "LegR": (-20, 0, 30)})
    lying = pose({"Hips": (-88, 0, 15), "Spine": (-5, 0, 0), "Head": (10, 25, 0), "ArmL": (-10, 0, -80),
                  "ArmR": (-30, 0, 95), "LegL": (-10, 0, -20), "LegR": (-5, 0, 25)})
    return timeline(c, [(0, pose()), (0.3, blast), (0.9, lying)],
                    hips=[(0, (0, HIPS_Y, 0)), (0.3, (0.1, 1.7, -0.8)), (0.9, (0.15, 0.2, -1.6))])


def death_backward():
    c = Clip(0.8, False)
    tip = pose({"Hips": (-30, 0, 0), "Spine": (-20, 0, 0), "Head": (15, 0, 0), "ArmL": (-80, 0, -40),
                "ArmR": (-80, 0, 40), "LegL": (-30, 0, 0), "LegR": (-15, 0, 0)})
    flat = pose({"Hips": (-86, 0, 0), "Spine": (0, 0, 0), "Head": (15, -20, 0), "ArmL": (-20, 0, -60),
                 "ArmR": (-10, 0, 70), "LegL": (-5, 0, -10), "LegR": (-15, 0, 12)})
    return timeline(c, [(0, pose()), (0.3, tip), (0.8, flat)],
                    hips=[(0, (0, HIPS_Y, 0)), (0.3, (0, 0.75, -0.15)), (0.8, (0, 0.18, -0.5))])


def sweep_fall():
    c = Clip(0.7, False)
    swept = pose({"Hips": (-60, 0, 40), "Spine": (-10, 0, -10), "Head": (10, 0, -15), "ArmL": (-90, 0, -70),
                  "ArmR": (-60, 0, 90), "LegL": (-70, 0, -20), "LegR": (-50, 0, 10)})
    flat = pose({"Hips": (-85, 0, 30), "Spine": (0, 0, -5), "Head": (15, 10, 0), "ArmL": (-30, 0, -70),
                 "ArmR": (-20, 0, 60), "LegL": (-15, 0, -15), "LegR": (-5, 0, 10)})
    return timeline(c, [(0, pose()), (0.25, swept), (0.7, flat)],
                    hips=[(0, (0, HIPS_Y, 0)), (0.25, (-0.2, 0.9, -0.3)), (0.7, (-0.35, 0.2, -0.6))])


def fight_idle():
    c = Clip(1.0, True)
    # Boxing guard with a light bounce; the fists bob against the bounce.
    c.periodic("ArmL", lambda p: (-75 + 4 * S(p), 0, -25), 4)
    c.periodic("ArmR", lambda p: (-65 - 4 * S(p), 0, 25), 4)
    c.periodic("LegL", lambda p: (-14, 0, -8), 2)
    c.periodic("LegR", lambda p: (14, 0, 8), 2)
    c.periodic("Head", lambda p: (-6, -4 * S(p), 0), 4)
    c.periodic("Spine", lambda p: (8, 6 * S(p), 0), 4)
    c.periodic("Hips", lambda p: (0, HIPS_Y - 0.06 + 0.02 * S(2 * p), 0), 8, channel="position")
    return c


def punch(arm, wind, strike, twist, length, hit, end, extra=None):
    """A straight punch from the guard: wind up, strike at `hit`, back to guard by `end`."""
    c = Clip(length, False)
    guard = pose(GUARD)
    back = pose(GUARD, {arm: wind, "Spine": (10, -twist * 0.4, 0)})
    out = pose(GUARD, {arm: strike, "Spine": (14, twist, 0), "Head": (-10, -twist * 0.3, 0)}, extra or {})
    return timeline(c, [(0, guard), (hit * 0.45, back), (hit, out), (hit + 0.12, out), (end, guard), (length, guard)],
                    hips=[(0, (0, HIPS_Y - 0.06, 0)), (hit, (0, HIPS_Y - 0.08, 0.12)), (end, (0, HIPS_Y - 0.06, 0)),
                          (length, (0, HIPS_Y - 0.06, 0))])


def punch_right():
    c = punch("ArmR", (-30, 0, 35), (-92, 0, 4), -32, 0.6, 0.25, 0.5)
    return c.event(0.25, "OnPunchHit").event(0.55, "OnPunchAnimEnd")


def punch_left():
    c = punch("ArmL", (-35, 0, -35), (-92, 0, -4), 32, 0.6, 0.25, 0.5)
    return c.event(0.25, "OnPunchHit").event(0.55, "OnPunchAnimEnd")


def punch_low(arm, sign):
    # A hammer blow angled down at a small opponent, leaning in.
    c = punch(arm, (-150, 0, sign * 20), (-45, 0, sign * 5), -sign * 20, 0.7, 0.32, 0.6,
              {"Spine": (35, -sign * 20, 0), "Head": (5, 0, 0)})
    return c.event(0.32, "OnPunchHit").event(0.65, "OnPunchAnimEnd")


def uppercut():
    c = Clip(0.9, False)
    guard = pose(GUARD)
    load = pose(GUARD, {"ArmR": (-10, 0, 20), "Spine": (25, 20, 0), "LegL": (-30, 0, -8), "LegR": (5, 0, 8)})
    up = pose(GUARD, {"ArmR": (-170, 0, 10), "Spine": (-15, -25, 0), "Head": (-20, 0, 0)})
    timeline(c, [(0, guard), (0.25, load), (0.45, up), (0.6, up), (0.85, guard), (0.9, guard)],
             hips=[(0, (0, HIPS_Y - 0.06, 0)), (0.25, (0, HIPS_Y - 0.16, 0)), (0.45, (0, HIPS_Y + 0.04, 0.12)),
                   (0.85, (0, HIPS_Y - 0.06, 0)), (0.9, (0, HIPS_Y - 0.06, 0))])
    return c.event(0.3, "TimeScaleToSlow").event(0.45, "OnPunchHit").event(0.85, "OnPunchAnimEnd")


def get_hit(direction):
    c = Clip(0.5, False)
    guard = pose(GUARD)
    if direction == "front":
        hit = pose(GUARD, {"Spine": (-22, 0, 0), "Head": (-28, 0, 0), "ArmL": (-30, 0, -45), "ArmR": (-30, 0, 45)})
        hips = (0, HIPS_Y - 0.08, -0.12)
    else:
        hit = pose(GUARD, {"Spine": (0, 15, 22), "Head": (0, 35, 10), "ArmL": (-50, 0, -60), "ArmR": (-20, 0, 30)})
        hips = (0.1, HIPS_Y - 0.08, -0.05)
    return timeline(c, [(0, guard), (0.1, hit), (0.5, guard)],
                    hips=[(0, (0, HIPS_Y - 0.06, 0)), (0.1, hips), (0.5, (0, HIPS_Y - 0.06, 0))])


def fight_death():
    c = Clip(1.3, False)
    reel = pose({"Hips": (-20, 0, 0), "Spine": (-30, 0, 0), "Head": (-35, 0, 0), "ArmL": (-60, 0, -70),
                 "ArmR": (-40, 0, 80), "LegL": (-25, 0, -5), "LegR": (10, 0, 5)})
    flat = pose({"Hips": (-87, 0, 0), "Spine": (-5, 0, 0), "Head": (15, 30, 0), "ArmL": (-10, 0, -80),
                 "ArmR": (-20, 0, 85), "LegL": (-10, 0, -15), "LegR": (-5, 0, 15)})
    return timeline(c, [(0, pose(GUARD)), (0.35, reel), (1.3, flat)],
                    hips=[(0, (0, HIPS_Y - 0.06, 0)), (0.35, (0, 0.85, -0.3)), (1.3, (0, 0.18, -0.9))])


def roar():
    c = Clip(1.6, True)
    c.periodic("ArmL", lambda p: (-30 + 10 * S(p), 0, -70 - 15 * S(p)), 8)
    c.periodic("ArmR", lambda p: (-30 + 10 * S(p), 0, 70 + 15 * S(p)), 8)
    c.periodic("Spine", lambda p: (-10 - 8 * max(0, S(p)), 8 * S(p), 0), 8)
    c.periodic("Head", lambda p: (-20 - 10 * max(0, S(p)), 0, 0), 8)
    c.periodic("LegL", lambda p: (-10, 0, -12), 2)
    c.periodic("LegR", lambda p: (10, 0, 12), 2)
    c.periodic("Hips", lambda p: (0, HIPS_Y - 0.05 + 0.02 * S(p), 0), 8, channel="position")
    return c


CLIPS = {
    "IdleBreathe": idle_breathe, "IdleLookAround": idle_look, "IdleWave": idle_wave, "IdleCheer": idle_cheer,
    "Run": run, "JumpTuck": jump_tuck, "JumpSplit": jump_split, "JumpStar": jump_star, "Airborne": airborne,
    "Dive": dive, "Land": land, "ClimbUp": climb_up, "ClimbSide": climb_side, "DeathForward": death_forward,
    "DeathLava": death_lava, "DeathFall": death_fall, "DeathExplode": death_explode, "DeathBackward": death_backward,
    "SweepFall": sweep_fall, "FightIdle": fight_idle, "PunchRight": punch_right, "PunchLeft": punch_left,
    "PunchLowRight": lambda: punch_low("ArmR", 1), "PunchLowLeft": lambda: punch_low("ArmL", -1),
    "Uppercut": uppercut, "GetHitFront": lambda: get_hit("front"), "GetHitSide": lambda: get_hit("side"),
    "FightDeath": fight_death, "Roar": roar,
    # The giant's blow against a wall: a punch without the fight's events.
    "WallSmash": lambda: punch("ArmR", (-30, 0, 35), (-92, 0, 4), -32, 0.6, 0.25, 0.5),
}


def trap_clips():
    """Clips for a trap whose moving part is the child "Arm" of the animated object."""
    out = {}
    rest = Clip(1.0, True)
    rest.rotation("Arm", [(0, (0, 0, 0)), (1.0, (0, 0, 0))])
    out["TrapRest"] = rest
    enter = Clip(0.4, False)
    enter.rotation("Arm", [(0, (0, 0, 0)), (0.3, (0, 0, 95)), (0.4, (0, 0, 90))])
    out["TrapEnter"] = enter
    exit_ = Clip(0.8, False)
    exit_.rotation("Arm", [(0, (0, 0, 90)), (0.8, (0, 0, 0))])
    out["TrapExit"] = exit_
    return out


def main(root):
    clips_dir = os.path.join(root, "clips")
    os.makedirs(clips_dir, exist_ok=True)
    for name, make in CLIPS.items():
        c = make()
        with open(os.path.join(clips_dir, name + ".json"), "w") as f:
            f.write(c.dump())
    for name, c in trap_clips().items():
        # Trap clips use their own bone path, not the character rig.
        lines = ["{", f'  "length": {c.length},', f'  "loop": {"true" if c.loop else "false"},',
                 '  "tracks": {', '    "Arm": {"rotation": ' + json.dumps(c.rot["Arm"]) + "}", "  }", "}"]
        with open(os.path.join(clips_dir, name + ".json"), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    # Default: the repository's content/anim folder.
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "content", "anim"))
