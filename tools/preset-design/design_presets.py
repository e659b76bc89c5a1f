#!/usr/bin/env python3
"""Designs the factory presets and writes them into the shipped factory table as literal C++ rows.

Each preset starts from its browser category's character (ranges for every parameter), takes a
deterministic variation seeded by its factory index and name, and then the tweaks its name asks for
("gong" low and long, "muted" short and dark, ...). Levels are set from measurements: the design
tool (vq-preset-design) writes each preset's peak level per unit of master volume, and
`--calibrate measurements.csv` turns that into the master volumes kept in master_levels.json.

Only the designed rows of the table are rewritten: "init", "rustle" and "cyclone" are left as they stand.

Usage:
  design_presets.py [--table plugin/FactoryPresets.cpp]
  design_presets.py --calibrate measurements.csv   (updates master_levels.json, then writes the rows)
"""

import argparse
import csv
import json
import os
import random
import re

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "plugin", "FactoryPresets.cpp")
LEVELS_FILE = os.path.join(HERE, "master_levels.json")

# Parameter indices, in the engine's order.
P = {name: i for i, name in enumerate([
    "metal_type", "metal_vol", "metal_decay", "metal_curve", "metal_width", "metal_tone", "metal_mod",
    "metal_freq", "metal_fwidth", "metal_env",
    "noise_type", "noise_vol", "noise_decay", "noise_curve", "noise_width", "noise_freq", "noise_fwidth",
    "noise_env",
    "click_on", "click_type", "click_vol", "click_tone", "click_decay",
    "vovel_on", "vovel_type", "vovel_tone", "vovel_env", "vovel_attack", "vovel_decay",
    "ring_on", "ring_type", "ring_vol", "ring_tone", "ring_length",
    "res_on", "res_vol", "res_type", "res_tone", "res_decay",
    "ringmod_on", "ringmod", "filter_on", "filter", "drive_on", "drive", "master", "pitch", "note_in",
    "velocity", "category", "preset"])}
NUM_PARAMS = 51
# Stepped parameters and their largest value.
STEPPED = {"metal_type": 5, "noise_type": 6, "click_on": 1, "click_type": 2, "vovel_on": 1, "vovel_type": 3,
           "ring_on": 1, "ring_type": 3, "res_on": 1, "res_type": 3, "ringmod_on": 1, "filter_on": 1,
           "drive_on": 1, "note_in": 1, "velocity": 5, "category": 100, "preset": 100}

NAMES = [
    "init", "schick", "schock", "synthie", "rook", "boston", "eferding", "in trouble", "gschirr", "bike",
    "letters", "prison", "dorvik", "zirr", "sticker", "flux", "plimmet", "slurp", "gong", "hunk",
    "model", "doing", "flight", "hut", "broom", "splash", "heh", "vantor", "minmax", "hers",
    "splurge", "normal", "search", "surge", "let it", "almost", "antique", "koala", "hiss", "tok",
    "frizzante", "micro", "rustle", "ufo", "grolly mux", "tron", "beatbox", "flicker", "zing", "bad",
    "couch", "plate", "tschik", "watermelon", "strom", "decay", "bitcrush", "bells", "rain", "selwik",
    "marrit", "alaska", "vantor", "jorro", "banshee", "chef", "menu", "scrubs", "lower", "higher",
    "bum bum eis", "bend", "99", "sus", "one 0 one", "pavlet", "moxana", "closing", "lo-fi", "churn",
    "error", "dynamic", "shimmer", "electro", "rough", "retro", "baby", "sip", "flat", "blunt",
    "generic", "sizzle", "bright zapp", "pretty", "clank", "purr", "blink", "sharp", "tight", "sparkles",
    "flash", "foot", "muted", "stir", "lowkey", "wupper bubble", "tiny", "color", "zapp", "basic",
    "strut", "jive", "keldo", "sandy", "itsy bitsy", "swish", "succulent", "rattle", "spring", "static",
    "bored", "otrivin", "tixo", "sweep", "tik", "piu", "honeybee", "behaved", "kink", "queen",
    "treffa", "käfer", "wood", "64", "lumbra", "accoustic", "sheet", "algo", "glass rain", "solar flare",
    "cyclone", "nebula", "serpent"]
assert len(NAMES) == 143

GIVEN = {
    0: [5, 0.999, 0.276, 0.1612, 0.7782, 0.1102, 0.8261, 0.0866, 0.6019, 0.0323, 6, 0.576, 0.109, 0.5319,
        0.5288, 0.5495, 1.0, 0.2455, 0, 1, 0.8169, 0.8262, 0.2699, 0, 3, 0.918, 0.6897, 0.1712, 0.6039, 0, 0,
        0.1164, 0.6601, 0.1409, 1, 0.49, 3, 0.2358, 0.369, 1, 0.3735, 1, 0.7276, 0, 0.3854, 1.0, 0.7336, 0, 5,
        0, 0],
    42: [5, 0.388, 0.3749, 0.3511, 0.6984, 0.5993, 0.63, 0.8222, 0.118, 0.7689, 6, 0.9606, 0.223, 0.2172,
         0.8759, 0.8019, 0.2511, 0.5085, 1, 2, 0.7623, 0.3274, 0.3151, 0, 1, 0.0, 0.0656, 0.6813, 0.2394, 1, 2,
         0.5349, 0.375, 0.9229, 1, 0.5305, 3, 0.2674, 0.9825, 1, 0.1689, 0, 0.2453, 1, 0.1734, 0.6708, 0.7849,
         0, 1, 1, 0],
    140: [1, 0.7861, 0.6945, 0.2931, 0.9621, 0.61, 0.429, 0.367, 0.54, 0.3835, 6, 0.0346, 0.6702, 0.2991,
          0.8085, 0.484, 0.3367, 1.0, 0, 0, 0.8825, 0.8462, 0.2697, 1, 3, 0.7321, 0.3621, 0.7622, 0.7385, 1, 0,
          0.5751, 0.6718, 0.2448, 0, 0.9091, 3, 0.8764, 0.3348, 0, 0.035, 0, 0.6467, 0, 0.5816, 0.5695, 0.2322,
          0, 1, 1, 0],
}

CATEGORIES = {
    "closed": ["init", "hiss", "frizzante", "micro", "lo-fi", "sip", "flat", "generic", "sizzle", "pretty",
               "clank", "blink", "muted", "tiny", "color", "strut", "queen", "accoustic", "zing", "tschik",
               "marrit", "banshee", "sus", "one 0 one", "flight", "heh", "vantor", "minmax", "normal",
               "eferding", "basic", "dorvik"],
    "open": ["churn", "dynamic", "in trouble", "prison", "shimmer", "rook", "rough", "sharp", "flash",
             "schick", "letters", "foot", "jive", "keldo", "algo", "decay", "chef", "lower", "higher",
             "bum bum eis", "99", "moxana", "closing", "model", "search", "koala"],
    "ride": ["rustle", "ufo", "electro", "lowkey", "bored", "behaved", "bad", "antique", "boston", "almost",
             "synthie"],
    "crash": ["cyclone", "glass rain", "solar flare", "nebula", "serpent", "baby", "blunt", "swish", "tixo",
              "honeybee", "käfer", "plate", "strom", "schock", "sticker", "hunk", "splash", "surge", "let it",
              "bitcrush"],
    "noise": ["tok", "itsy bitsy", "otrivin", "bells", "rain", "menu", "scrubs", "stir", "rattle", "static",
              "piu", "lumbra", "grolly mux", "selwik", "jorro", "pavlet", "broom", "hers", "gschirr", "flux",
              "gong"],
    "experimental": ["error", "sparkles", "sweep", "kink", "treffa", "sheet", "tron", "flicker", "watermelon",
                     "vantor", "zirr", "bike", "retro", "bright zapp", "tik", "wood", "64", "doing"],
    "effect": ["purr", "wupper bubble", "zapp", "sandy", "tight", "succulent", "spring", "beatbox", "couch",
               "alaska", "bend", "plimmet", "slurp", "hut", "splurge"],
}


def category_of(index):
    """Browser category of a factory index; the second "vantor" (62) is listed nowhere and gets its own."""
    if index == 62:
        return "experimental"
    name = NAMES[index]
    for cat, names in CATEGORIES.items():
        if name in names:
            return cat
    raise KeyError(name)


class Designer:
    """Draws one preset's values; every draw comes from a generator seeded by the preset."""

    def __init__(self, index):
        self.rng = random.Random("vq-preset-%d-%s" % (index, NAMES[index]))
        self.v = {}

    def u(self, key, lo, hi):
        self.v[key] = self.rng.uniform(lo, hi)

    def pick(self, key, choices):
        self.v[key] = self.rng.choice(choices)

    def chance(self, p):
        return self.rng.random() < p

    def set(self, **kw):
        self.v.update(kw)


# Every category starts from the same quiet defaults for the sections it does not use.
def base_defaults(d):
    d.set(click_on=0, vovel_on=0, ring_on=0, res_on=0, ringmod_on=0, filter_on=0, drive_on=0, note_in=0,
          category=1, preset=0)
    d.pick("click_type", [0, 1, 2])
    d.u("click_vol", 0.3, 0.7)
    d.u("click_tone", 0.4, 0.9)
    d.u("click_decay", 0.15, 0.5)
    d.pick("vovel_type", [0, 1, 2, 3])
    d.u("vovel_tone", 0.2, 0.8)
    d.u("vovel_env", 0.2, 0.8)
    d.u("vovel_attack", 0.05, 0.5)
    d.u("vovel_decay", 0.2, 0.8)
    d.pick("ring_type", [0, 1, 2, 3])
    d.u("ring_vol", 0.2, 0.5)
    d.u("ring_tone", 0.2, 0.8)
    d.u("ring_length", 0.2, 0.7)
    d.pick("res_type", [0, 1, 2, 3])
    d.u("res_vol", 0.2, 0.5)
    d.u("res_tone", 0.2, 0.8)
    d.u("res_decay", 0.2, 0.7)
    d.u("ringmod", 0.1, 0.9)
    d.u("filter", 0.3, 0.7)
    d.u("drive", 0.1, 0.5)
    d.u("master", 0.5, 0.8)
    d.pick("velocity", [1, 1, 1, 0, 5])
    d.u("metal_width", 0.5, 0.95)
    d.u("noise_width", 0.5, 0.95)


def hat(d, metal_decay, noise_decay):
    """Hi-hat body: high, FM-rich metal in a narrow upper band with a bright noise wash."""
    d.pick("metal_type", [0, 1, 2, 3, 5])
    d.u("metal_vol", 0.45, 0.8)
    d.u("metal_decay", *metal_decay)
    d.u("metal_curve", 0.3, 0.65)
    d.u("metal_tone", 0.45, 0.85)
    d.u("metal_mod", 0.35, 0.8)
    d.u("metal_freq", 0.76, 0.86)
    d.u("metal_fwidth", 0.15, 0.35)
    d.u("metal_env", 0.1, 0.4)
    d.pick("noise_type", [0, 2, 3, 5, 6])
    d.u("noise_vol", 0.15, 0.45)
    d.u("noise_decay", *noise_decay)
    d.u("noise_curve", 0.3, 0.6)
    d.u("noise_freq", 0.74, 0.86)
    d.u("noise_fwidth", 0.15, 0.35)
    d.u("noise_env", 0.1, 0.4)
    d.u("pitch", 0.55, 0.85)
    if d.chance(0.5):
        d.set(click_on=1)
        d.pick("click_type", [0, 0, 2])
        d.u("click_tone", 0.6, 0.95)
        d.u("click_vol", 0.2, 0.5)


def design_closed(d):
    hat(d, (0.22, 0.36), (0.15, 0.3))
    if d.chance(0.25):
        d.set(filter_on=1)
        d.u("filter", 0.55, 0.7)


def design_open(d):
    hat(d, (0.47, 0.58), (0.42, 0.55))
    d.u("metal_curve", 0.25, 0.5)
    d.u("noise_curve", 0.25, 0.5)
    if d.chance(0.2):
        d.set(res_on=1, res_type=1)
        d.u("res_vol", 0.1, 0.3)
        d.u("res_decay", 0.2, 0.5)


def design_ride(d):
    """A pitched ring over a long body: little FM, lower pitch, a short noise wash at the stick."""
    d.pick("metal_type", [0, 1, 2, 3, 4])
    d.u("metal_vol", 0.5, 0.8)
    d.u("metal_decay", 0.68, 0.8)
    d.u("metal_curve", 0.25, 0.5)
    d.u("metal_tone", 0.08, 0.3)
    d.u("metal_mod", 0.15, 0.45)
    d.u("metal_freq", 0.62, 0.76)
    d.u("metal_fwidth", 0.4, 0.65)
    d.u("metal_env", 0.15, 0.45)
    d.pick("noise_type", [0, 3, 5, 6])
    d.u("noise_vol", 0.02, 0.06)
    d.u("noise_decay", 0.3, 0.45)
    d.u("noise_curve", 0.4, 0.7)
    d.u("noise_freq", 0.7, 0.82)
    d.u("noise_fwidth", 0.2, 0.4)
    d.u("noise_env", 0.2, 0.5)
    d.u("pitch", 0.22, 0.45)
    if d.chance(0.6):
        d.set(click_on=1)
        d.pick("click_type", [0, 2])
        d.u("click_vol", 0.2, 0.45)
        d.u("click_tone", 0.3, 0.7)
    if d.chance(0.4):
        d.set(ring_on=1, ring_type=0)
        d.u("ring_vol", 0.15, 0.35)
        d.u("ring_tone", 0.4, 0.8)
        d.u("ring_length", 0.4, 0.7)


def design_crash(d):
    """Broad, noisy and long: deep FM over a wide band and a long, bright noise tail."""
    d.pick("metal_type", [0, 1, 2, 5])
    d.u("metal_vol", 0.45, 0.75)
    d.u("metal_decay", 0.66, 0.78)
    d.u("metal_curve", 0.3, 0.55)
    d.u("metal_tone", 0.6, 0.9)
    d.u("metal_mod", 0.5, 0.9)
    d.u("metal_freq", 0.62, 0.76)
    d.u("metal_fwidth", 0.5, 0.8)
    d.u("metal_env", 0.3, 0.6)
    d.pick("noise_type", [0, 2, 3, 4, 6])
    d.u("noise_vol", 0.2, 0.45)
    d.u("noise_decay", 0.64, 0.76)
    d.u("noise_curve", 0.3, 0.55)
    d.u("noise_freq", 0.62, 0.76)
    d.u("noise_fwidth", 0.5, 0.8)
    d.u("noise_env", 0.3, 0.7)
    d.u("pitch", 0.35, 0.6)
    if d.chance(0.3):
        d.set(res_on=1)
        d.pick("res_type", [0, 3])
        d.u("res_vol", 0.15, 0.4)
        d.u("res_decay", 0.5, 0.8)
    if d.chance(0.3):
        d.set(click_on=1, click_type=0)


def design_noise(d):
    """Led by the noise section: the metal only tints it."""
    d.pick("metal_type", [0, 1, 2, 3, 4, 5])
    d.u("metal_vol", 0.01, 0.05)
    d.u("metal_decay", 0.2, 0.5)
    d.u("metal_curve", 0.3, 0.7)
    d.u("metal_tone", 0.3, 0.8)
    d.u("metal_mod", 0.3, 0.8)
    d.u("metal_freq", 0.6, 0.8)
    d.u("metal_fwidth", 0.3, 0.6)
    d.u("metal_env", 0.2, 0.5)
    d.pick("noise_type", [0, 1, 2, 3, 4, 5, 6])
    d.u("noise_vol", 0.2, 0.6)
    d.u("noise_decay", 0.25, 0.65)
    d.u("noise_curve", 0.2, 0.7)
    d.u("noise_freq", 0.35, 0.8)
    d.u("noise_fwidth", 0.15, 0.6)
    d.u("noise_env", 0.0, 0.8)
    d.u("pitch", 0.3, 0.8)
    if d.chance(0.4):
        d.set(click_on=1)
    if d.chance(0.3):
        d.set(res_on=1)
        d.u("res_vol", 0.15, 0.4)
    if d.chance(0.25):
        d.set(ring_on=1)
        d.u("ring_vol", 0.15, 0.35)


UNUSUAL = ["vovel", "ringmod", "ring", "res", "drive"]


def switch_on(d, section):
    if section == "vovel":
        d.set(vovel_on=1)
    elif section == "ringmod":
        d.set(ringmod_on=1)
    elif section == "ring":
        d.set(ring_on=1)
    elif section == "res":
        d.set(res_on=1)
    elif section == "drive":
        d.set(drive_on=1)
        d.u("drive", 0.15, 0.6)


def design_unusual(d, sections, long_body):
    """Experimental and effect sounds: a free metal and noise mix through the unusual sections."""
    d.pick("metal_type", [0, 1, 2, 3, 4, 5])
    d.u("metal_vol", 0.3, 0.75)
    d.u("metal_decay", *(long_body and (0.5, 0.72) or (0.3, 0.6)))
    d.u("metal_curve", 0.2, 0.7)
    d.u("metal_tone", 0.0, 0.8)
    d.u("metal_mod", 0.0, 0.9)
    d.u("metal_freq", 0.55, 0.85)
    d.u("metal_fwidth", 0.2, 0.7)
    d.u("metal_env", 0.0, 0.8)
    d.pick("noise_type", [0, 1, 2, 3, 4, 5, 6])
    d.u("noise_vol", 0.03, 0.25)
    d.u("noise_decay", 0.2, 0.6)
    d.u("noise_curve", 0.2, 0.7)
    d.u("noise_freq", 0.4, 0.85)
    d.u("noise_fwidth", 0.2, 0.6)
    d.u("noise_env", 0.0, 0.9)
    d.u("pitch", 0.1, 0.9)
    chosen = d.rng.sample(UNUSUAL, sections)
    for s in chosen:
        switch_on(d, s)
    if d.chance(0.4):
        d.set(click_on=1)


def design_experimental(d):
    design_unusual(d, 2, False)


def design_effect(d):
    design_unusual(d, 2, True)


DESIGNERS = {"closed": design_closed, "open": design_open, "ride": design_ride, "crash": design_crash,
             "noise": design_noise, "experimental": design_experimental, "effect": design_effect}


# Name-driven tweaks: where the name promises a sound, it gets that sound.
def tweak(name, index, d):
    s = d.set
    if name == "lo-fi":
        # Muffled and crunchy: the global low-pass, a dark noise and a driven, narrow band.
        s(filter_on=1, filter=0.24, drive_on=1, drive=0.45, noise_type=4, metal_type=2, metal_width=0.3,
          noise_width=0.3, metal_freq=0.72, pitch=0.5)
    elif name == "sizzle":
        s(noise_type=3, noise_vol=0.3, noise_freq=0.86, noise_fwidth=0.18, noise_decay=0.3, noise_curve=0.35,
          metal_freq=0.86, metal_fwidth=0.15, metal_vol=0.35, metal_decay=0.3, pitch=0.85, click_on=0)
    elif name == "muted":
        s(metal_decay=0.19, metal_curve=0.75, noise_decay=0.15, noise_curve=0.7, filter_on=1, filter=0.3,
          click_on=0, metal_freq=0.74)
    elif name == "tiny":
        s(metal_decay=0.2, noise_decay=0.17, pitch=0.9, metal_vol=0.4, noise_vol=0.08, metal_fwidth=0.15)
    elif name == "micro":
        s(metal_decay=0.2, noise_decay=0.16, metal_curve=0.6, click_on=1, click_type=0, click_decay=0.1)
    elif name == "clank":
        s(metal_type=1, pitch=0.45, metal_mod=0.8, metal_tone=0.7, click_on=1, click_type=2, click_tone=0.35,
          metal_freq=0.74, metal_fwidth=0.35, noise_vol=0.05, metal_decay=0.33)
    elif name == "accoustic":
        s(metal_type=0, click_on=0, metal_width=0.9, noise_width=0.9, noise_type=0, velocity=5)
    elif name == "hiss":
        s(noise_vol=0.28, metal_vol=0.3, noise_type=0, noise_decay=0.3, metal_decay=0.25)
    elif name == "flat":
        s(metal_fwidth=0.45, noise_fwidth=0.45, metal_curve=0.3)
    elif name == "shimmer":
        s(metal_type=4, ring_on=1, ring_type=0, ring_vol=0.3, ring_tone=0.8, ring_length=0.6, pitch=0.8)
    elif name == "rough":
        s(drive_on=1, drive=0.55, noise_type=4)
    elif name == "sharp":
        s(metal_freq=0.86, noise_freq=0.86, click_on=1, click_type=0, click_tone=0.95, click_vol=0.5)
    elif name == "flash":
        s(noise_type=0, noise_vol=0.22, noise_fwidth=0.4, pitch=0.8)
    elif name == "decay":
        s(metal_decay=0.6, noise_decay=0.58, metal_curve=0.2, noise_curve=0.2)
    elif name == "closing":
        s(metal_decay=0.56, metal_curve=0.65, noise_decay=0.44, noise_curve=0.65)
    elif name == "lower":
        s(pitch=0.38, metal_freq=0.72)
    elif name == "higher":
        s(pitch=0.92, metal_freq=0.86)
    elif name == "dynamic":
        s(velocity=5)
    elif name == "foot":
        s(metal_decay=0.46, noise_decay=0.42, filter_on=1, filter=0.33, metal_vol=0.5, click_on=1,
          click_type=0, click_tone=0.3)
    elif name == "ufo":
        # A hovering pitched ring: the ring modulator and a wailing vowel over a long, pure tone.
        s(ringmod_on=1, ringmod=0.22, vovel_on=1, vovel_type=2, vovel_tone=0.55, vovel_env=0.8,
          vovel_attack=0.6, vovel_decay=0.8, metal_type=4, metal_tone=0.05, metal_mod=0.35, ring_on=1,
          ring_type=0, ring_vol=0.3, ring_tone=0.6, ring_length=0.75)
    elif name == "electro":
        s(metal_type=4, metal_tone=0.0, metal_mod=0.12, filter_on=1, filter=0.58, click_on=1, click_type=2)
    elif name == "lowkey":
        s(pitch=0.16, metal_vol=0.5, metal_freq=0.62)
    elif name == "antique":
        s(metal_type=3, metal_tone=0.12, res_on=1, res_type=1, res_vol=0.25, res_tone=0.4, res_decay=0.6)
    elif name == "boston":
        s(metal_type=0, pitch=0.34, metal_tone=0.2, metal_mod=0.3)
    elif name == "synthie":
        s(metal_type=4, metal_tone=0.0, metal_mod=0.06, click_on=0)
    elif name == "glass rain":
        # Glassy, high and tonal, with a bright drizzle of noise and a long chiming tail.
        s(metal_type=4, pitch=0.86, metal_tone=0.15, metal_mod=0.4, metal_freq=0.8, ring_on=1, ring_type=0,
          ring_vol=0.35, ring_tone=0.85, ring_length=0.75, noise_type=3, noise_vol=0.2, noise_freq=0.84,
          noise_fwidth=0.25, res_on=1, res_type=1, res_vol=0.25, res_tone=0.9, res_decay=0.7)
    elif name == "solar flare":
        s(drive_on=1, drive=0.35, metal_tone=0.85, metal_mod=0.9, metal_decay=0.77, pitch=0.55)
    elif name == "nebula":
        s(res_on=1, res_type=3, res_vol=0.4, res_tone=0.5, res_decay=0.85, vovel_on=1, vovel_type=0,
          metal_decay=0.76)
    elif name == "serpent":
        s(noise_type=5, noise_env=0.9, noise_freq=0.5, noise_vol=0.3)
    elif name == "swish":
        s(noise_vol=0.35, metal_vol=0.35, noise_type=0, noise_decay=0.72)
    elif name == "plate":
        # A struck sheet: broad metal into the rich resonance network with a long decay.
        s(metal_type=3, metal_tone=0.5, metal_mod=0.6, res_on=1, res_type=3, res_vol=0.45, res_tone=0.55,
          res_decay=0.85, metal_fwidth=0.8, metal_freq=0.66, pitch=0.42)
    elif name == "splash":
        # Short for a crash: a bright, quick burst.
        s(metal_decay=0.57, noise_decay=0.56, pitch=0.66, metal_freq=0.76, noise_freq=0.76)
    elif name == "bitcrush":
        # Harsh and crushed: hard drive and a high ring modulator folding the spectrum over.
        s(drive_on=1, drive=0.75, ringmod_on=1, ringmod=0.92, filter_on=0)
    elif name == "strom":
        s(ringmod_on=1, ringmod=0.45)
    elif name == "baby":
        s(metal_decay=0.62, noise_decay=0.6, metal_vol=0.45)
    elif name == "hunk":
        s(pitch=0.22, filter_on=1, filter=0.4, metal_type=1, metal_decay=0.78)
    elif name == "käfer":
        s(ring_on=1, ring_type=2, ring_vol=0.3, ring_tone=0.5, ring_length=0.6)
    elif name == "gong":
        # A low, long swell: dark noise into the dark resonance network, a low FM tone under it.
        s(metal_type=0, pitch=0.03, metal_vol=0.12, metal_decay=0.8, metal_curve=0.15, metal_tone=0.35,
          metal_mod=0.3, metal_freq=0.6, metal_fwidth=0.7, noise_type=4, noise_vol=0.5, noise_decay=0.8,
          noise_curve=0.2, noise_freq=0.3, noise_fwidth=0.5, noise_env=0.1, res_on=1, res_type=0, res_vol=0.5,
          res_tone=0.15, res_decay=0.9, click_on=0, ring_on=1, ring_type=1, ring_vol=0.3, ring_tone=0.2,
          ring_length=0.85)
    elif name == "bells":
        # Noise struck into chiming delay lines and the tinny network; a faint pure tone rings above.
        s(noise_type=1, noise_vol=0.5, noise_decay=0.3, noise_curve=0.5, noise_freq=0.6, noise_fwidth=0.3,
          ring_on=1, ring_type=0, ring_vol=0.5, ring_tone=0.65, ring_length=1.0, res_on=1, res_type=1,
          res_vol=0.35, res_tone=0.7, res_decay=1.0, metal_type=4, metal_tone=0.03, metal_mod=0.1,
          metal_vol=0.012, metal_decay=0.75, pitch=0.6)
    elif name == "rain":
        # Many small drops: a bright diffuse hiss broken up by the rattly network.
        s(noise_type=3, noise_vol=0.35, noise_decay=0.7, noise_curve=0.55, noise_freq=0.8, noise_fwidth=0.35,
          noise_width=1.0, res_on=1, res_type=2, res_vol=0.4, res_tone=0.7, res_decay=0.6, metal_vol=0.03)
    elif name == "static":
        s(noise_type=0, noise_vol=0.5, drive_on=1, drive=0.5, noise_decay=0.5)
    elif name == "rattle":
        s(res_on=1, res_type=2, res_vol=0.45, res_decay=0.7, ring_on=1, ring_type=2, ring_vol=0.25)
    elif name == "stir":
        s(noise_env=0.8, noise_freq=0.45, noise_fwidth=0.2, noise_decay=0.55)
    elif name == "tok":
        s(noise_decay=0.2, noise_freq=0.4, noise_fwidth=0.2, click_on=1, click_type=2, click_tone=0.2,
          click_vol=0.5, metal_decay=0.2)
    elif name == "sweep":
        # Falling filters on noise and metal, opened by a sweep click.
        # Both upper band edges ride their envelopes from the top of the band down to a few hundred hertz.
        s(click_on=1, click_type=1, click_vol=0.6, click_tone=0.9, click_decay=1.0, noise_env=1.0,
          noise_freq=0.1, noise_fwidth=0.05, noise_decay=0.5, noise_curve=0.6, noise_vol=0.35, metal_env=1.0,
          metal_freq=0.15, metal_fwidth=0.1, metal_decay=0.5, metal_curve=0.5, ringmod_on=0, drive_on=1,
          drive=0.25, vovel_on=0, res_on=1, res_type=3, res_vol=0.2, res_tone=0.3, res_decay=0.4)
    elif name == "wood":
        # A dry knock: low, short, little FM, a dark resonance and an fm click at the strike.
        s(metal_type=0, pitch=0.1, metal_tone=0.08, metal_mod=0.15, metal_decay=0.24, metal_curve=0.6,
          metal_freq=0.5, metal_fwidth=0.4, metal_env=0.3, metal_vol=0.8, noise_type=4, noise_vol=0.04,
          noise_decay=0.15, click_on=1, click_type=2, click_tone=0.2, click_vol=0.6, click_decay=0.5,
          res_on=1, res_type=0, res_vol=0.35, res_tone=0.3, res_decay=0.15, ring_on=0, vovel_on=0,
          ringmod_on=0, drive_on=0)
    elif name == "64":
        s(metal_type=4, metal_tone=0.0, metal_mod=0.0, drive_on=1, drive=0.4, ringmod_on=1, ringmod=0.3)
    elif name == "tik":
        s(metal_decay=0.2, noise_decay=0.18, click_on=1, click_type=0, click_vol=0.7, click_tone=0.9)
    elif name == "bright zapp":
        s(click_on=1, click_type=1, click_tone=1.0, click_vol=0.7, click_decay=0.8)
    elif name == "retro":
        s(filter_on=1, filter=0.3, drive_on=1, drive=0.35)
    elif name == "tight":
        # Short and tight: everything closes within a tenth of a second.
        s(metal_decay=0.2, metal_curve=0.7, noise_decay=0.17, noise_curve=0.6, drive_on=1, drive=0.35,
          res_on=1, res_type=1, res_vol=0.15, res_decay=0.1, ring_on=0, vovel_on=0)
    elif name == "spring":
        # Boingy: a long tinny network and jangling delay lines over a short strike.
        s(res_on=1, res_type=1, res_vol=0.5, res_tone=0.2, res_decay=1.0, ring_on=1, ring_type=3,
          ring_vol=0.35, ring_tone=0.3, ring_length=0.98, metal_decay=0.4)
    elif name == "zapp":
        s(click_on=1, click_type=1, click_vol=0.75, click_tone=0.8, click_decay=0.9, ringmod_on=1)
    elif name == "purr":
        s(ringmod_on=1, ringmod=0.02, vovel_on=1, vovel_type=0, drive_on=1, drive=0.3, pitch=0.15)
    elif name == "wupper bubble":
        s(vovel_on=1, vovel_type=1, vovel_env=0.9, ringmod_on=1, ringmod=0.1)
    return d


def design_values(index):
    """The designed values of a preset before its measured level is applied."""
    cat = category_of(index)
    d = Designer(index)
    base_defaults(d)
    DESIGNERS[cat](d)
    tweak(NAMES[index], index, d)
    if index == 62:
        # The second "vantor": a sound of its own, a detuned vocal clang through drive and the ring.
        d.set(vovel_on=1, vovel_type=3, ring_on=1, ring_type=1, drive_on=1, drive=0.3, metal_type=1)
    return d.v


SOURCE_VOLUMES = ("metal_vol", "noise_vol", "click_vol")


def apply_level(v, level):
    """Scales the sources (metal, noise, click) by the measured gain and sets the master volume."""
    v = dict(v)
    if level:
        for key in SOURCE_VOLUMES:
            v[key] = min(1.0, v[key] * level["gain"])
        v["master"] = level["master"]
    return v


def design(index):
    if index in GIVEN:
        return list(GIVEN[index])
    return to_row(apply_level(design_values(index), load_levels().get(str(index))))


def to_row(v):
    row = []
    for i in range(NUM_PARAMS):
        key = [k for k, j in P.items() if j == i][0]
        x = v[key]
        if key in STEPPED:
            x = int(round(x))
            assert 0 <= x <= STEPPED[key], (key, x)
        else:
            x = round(min(max(float(x), 0.0), 1.0), 4)
        row.append(x)
    return row


_levels = None


def load_levels():
    global _levels
    if _levels is None:
        _levels = {}
        if os.path.exists(LEVELS_FILE):
            with open(LEVELS_FILE) as f:
                _levels = json.load(f)
    return _levels


# Measured after a long held note (vq-preset-design --held 330): "ufo"'s wailing vowel grows half as loud
# again once its formants have settled.
EXTRA_HEADROOM = {"ufo": 0.6}


def calibrate(csv_path, target=0.75):
    """Brings each designed preset's peak to the target from its measured peak per unit of master volume.

    The sources are scaled rather than the master wherever the chain after them is linear, so that the
    master stays in its usual range; with the drive on the sources keep their level (it sets the amount of
    saturation) and the master alone follows.
    """
    levels = dict(load_levels())
    with open(csv_path, newline="", encoding="utf-8") as f:
        for rec in csv.DictReader(f):
            index = int(rec["index"])
            if index in GIVEN:
                continue
            unit_peak = float(rec["unit_peak"])
            if unit_peak <= 0:
                continue
            raw = design_values(index)
            # The vovel's formants glide for minutes while notes sound, and a long-played vovel preset
            # measured about a quarter louder than a fresh one: leave it that headroom.
            goal = target * 0.85 if raw["vovel_on"] else target
            # Measured at velocity 100; with velocity setting the volume a full-velocity note is louder by
            # 127/100, and should still stay clear of the output limit.
            if raw["velocity"] == 1:
                goal *= 100.0 / 127.0
            goal *= EXTRA_HEADROOM.get(NAMES[index], 1.0)
            old = levels.get(str(index), {"gain": 1.0, "master": raw["master"]})
            gain = old["gain"]
            if raw["drive_on"]:
                master = goal / unit_peak
            else:
                master = raw["master"]
                gain = old["gain"] * goal / (unit_peak * master)
                loudest = max(raw[k] for k in SOURCE_VOLUMES)
                if loudest * gain > 1.0:
                    capped = 1.0 / loudest
                    master = master * gain / capped
                    gain = capped
            # What the sources lose to rounding at four decimals is small against the target's margin.
            levels[str(index)] = {"gain": round(gain, 6), "master": round(min(max(master, 0.002), 1.0), 4)}
    with open(LEVELS_FILE, "w") as f:
        json.dump(levels, f, indent=0, sort_keys=True)
    global _levels
    _levels = levels


def fmt(x):
    if isinstance(x, int):
        return str(x)
    s = ("%.4f" % x).rstrip("0")
    return s + "0" if s.endswith(".") else s


def write_table(path, rows):
    """Replaces each designed preset's line in the table, found by its place in factory order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    row_lines = [i for i, line in enumerate(lines) if re.match(r'^\s*\{"[^"]*", \{', line)]
    if len(row_lines) != len(NAMES):
        raise SystemExit("%s: found %d preset rows, expected %d" % (path, len(row_lines), len(NAMES)))
    for index, line_no in enumerate(row_lines):
        line = lines[line_no]
        name = re.match(r'^\s*\{"([^"]*)"', line).group(1)
        if name != NAMES[index]:
            raise SystemExit("%s: row %d is %r, expected %r" % (path, index, name, NAMES[index]))
        if index in GIVEN:
            continue
        indent = line[:len(line) - len(line.lstrip())]
        lines[line_no] = '%s{"%s", {%s}},' % (indent, NAMES[index], ", ".join(fmt(x) for x in rows[index]))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table", default=TABLE)
    ap.add_argument("--calibrate")
    args = ap.parse_args()
    if args.calibrate:
        calibrate(args.calibrate)
    rows = [design(i) for i in range(143)]
    seen = {}
    for i, r in enumerate(rows):
        key = tuple(r[:47])
        assert key not in seen, (NAMES[i], NAMES[seen[key]])
        seen[key] = i
    write_table(args.table, rows)


if __name__ == "__main__":
    main()
