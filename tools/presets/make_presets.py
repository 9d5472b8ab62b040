#!/usr/bin/env python3
"""Writes the factory preset files in resources/presets/ and the bank's manifest from bank.ini.

bank.ini describes each preset only by what differs from the parameter defaults
(or from another preset named by "base"), so a sound designer edits a few lines
and this script produces the full, fixed-format file the plug-in embeds:

    <?xml version="1.0" encoding="UTF-8"?>
    <PARAMS>
      <PARAM id="osc1Wave" value="0"/>
      ... 76 children in the fixed parameter order ...
    </PARAMS>

Choices and switches are written as integers, continuous values with at least
one decimal. Six parameters never appear in factory files (see OMITTED): a
preset load leaves them as the player set them.

The same file carries what the browser shows, so a sound and its words are
edited side by side: "[category <id>]" sections (with "name") open each
category, and the presets after one belong to it, each with a "description",
an optional "flagship = true" and, for flagships, a "signature" of six
"LABEL value" lines. From these the script writes resources/manifest.xml.

    python3 tools/presets/make_presets.py           # (re)write every file
    python3 tools/presets/make_presets.py --check   # fail if a file is stale

Python 3 standard library only.
"""

import argparse
import configparser
import math
import pathlib
import re
import sys
from xml.sax import saxutils

ROOT = pathlib.Path(__file__).resolve().parents[2]
BANK = pathlib.Path(__file__).resolve().with_name("bank.ini")
OUTPUT = ROOT / "resources" / "presets"
MANIFEST = ROOT / "resources" / "manifest.xml"

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'
MANIFEST_DECLARATION = "<?xml version='1.0' encoding='UTF-8'?>"

# What the browser can show for a preset.
CLAUSE_JOIN = " \u00b7 "           # a description is two clauses joined by this
DESCRIPTION_LENGTH = (48, 81)       # characters, inclusive
SIGNATURE_PAIRS = 6                 # a flagship's signature; every other preset has none
SIGNATURE_LABELS = ("DETUNE", "CUTOFF", "DRIVE", "SUB", "FILTER", "MODE", "MOD", "SOURCE", "GLIDE", "NOISE",
                    "ROLE", "OSC", "VEL", "LFO", "DEST", "RESO", "ENV", "PRESSURE", "ATTACK", "RELEASE")

# Number of entries of each choice list, to catch an index that names nothing.
WAVEFORMS = 9
MOD_SOURCES = 8
MOD_DESTS = 23


def choice(count, default):
    return ("choice", count, str(default))


def switch(default):
    return ("bool", 2, "1" if default else "0")


def real(start, end, default):
    return ("float", (start, end), default)


def envelope(prefix, attack, decay, sustain, release):
    return [
        (prefix + "Attack", real(0.001, 4.0, attack)),
        (prefix + "Decay", real(0.001, 4.0, decay)),
        (prefix + "Sustain", real(0.0, 1.0, sustain)),
        (prefix + "Release", real(0.001, 4.0, release)),
    ]


def matrix_slot(n):
    first = n == 1
    return [
        (f"mod{n}Source", choice(MOD_SOURCES, 1 if first else 0)),
        (f"mod{n}Dest", choice(MOD_DESTS, 3 if first else 0)),
        (f"mod{n}Amount", real(-1.0, 1.0, "0.5" if first else "0.0")),
        (f"matrix{n}Curve", choice(2, 0)),
    ]


# Every parameter a factory file holds, in the order the files list them (the
# host order without OMITTED), with its kind, range and default text.
PARAMETERS = (
    [
        ("osc1Wave", choice(WAVEFORMS, 0)),
        ("osc1DcwDepth", real(0.0, 1.0, "0.0")),
    ]
    + envelope("osc1Dcw", "0.005", "0.5", "0.8", "0.3")
    + [
        ("osc1Level", real(-60.0, 6.0, "0.0")),
        ("osc1PulseWidth", real(0.05, 0.95, "0.5")),
        ("syncOsc1", switch(False)),
        ("osc2Wave", choice(WAVEFORMS, 0)),
        ("osc2DcwDepth", real(0.0, 1.0, "0.0")),
    ]
    + envelope("osc2Dcw", "0.005", "0.5", "0.8", "0.3")
    + [
        ("osc2Level", real(-60.0, 6.0, "-60.0")),
        ("osc2Detune", real(-100.0, 100.0, "0.0")),
        ("osc2DetuneHz", real(-20.0, 20.0, "0.0")),
        ("detuneMode", choice(2, 0)),
        ("osc2PhaseOffset", real(-180.0, 180.0, "0.0")),
        ("osc2PulseWidth", real(0.05, 0.95, "0.5")),
        ("syncOsc2", switch(False)),
        ("oscDrift", real(0.0, 1.0, "0.0")),
        ("subMode", choice(2, 0)),
        ("subWave", choice(WAVEFORMS, 0)),
        ("subDcwDepth", real(0.0, 1.0, "0.0")),
        ("subLevel", real(-120.0, 0.0, "-90.0")),
        ("noiseLevel", real(-90.0, 0.0, "-90.0")),
        ("noiseColour", choice(3, 0)),
        ("noiseRouting", real(0.0, 1.0, "0.0")),
        ("mode", choice(2, 0)),
        ("drive", real(0.0, 24.0, "0.0")),
        ("velToDrive", real(0.0, 1.0, "0.0")),
        ("driveGain", real(-12.0, 24.0, "0.0")),
        ("driveAutoMakeup", switch(False)),
        ("driveMode", choice(3, 0)),
        ("filterCutoff", real(20.0, 20000.0, "20000.0")),
        ("filterReso", real(0.0, 1.0, "0.0")),
        ("filterEnvAmount", real(-48.0, 48.0, "0.0")),
        ("velToFilterEnv", real(0.0, 1.0, "0.0")),
        ("filterModel", choice(4, 0)),
    ]
    + envelope("filter", "0.005", "0.5", "0.6", "0.3")
    + envelope("amp", "0.005", "0.1", "1.0", "0.2")
    + [
        ("glideTime", real(0.0, 2.0, "0.0")),
        ("legato", switch(False)),
        ("phaseMode", choice(3, 2)),
        ("stereoMode", choice(2, 1)),
        ("octave", choice(5, 2)),
        ("outputGain", real(-60.0, 6.0, "-6.0")),
        ("lfo1Rate", real(0.05, 20.0, "1.0")),
        ("lfo1Depth", real(0.0, 1.0, "0.0")),
        ("lfo1Shape", choice(4, 0)),
        ("lfo1Sync", choice(2, 0)),
        ("lfo1Phase", real(-180.0, 180.0, "0.0")),
    ]
    + matrix_slot(1)
    + matrix_slot(2)
    + matrix_slot(3)
    + matrix_slot(4)
)

OMITTED = ("filterEnabled", "driveEnabled", "lfoSyncBpm", "drivePosition", "subRouting", "lfo1Retrig")

KINDS = dict(PARAMETERS)
INTEGER = re.compile(r"^[0-9]+$")
DECIMAL = re.compile(r"^-?[0-9]+\.[0-9]+$")

assert len(PARAMETERS) == 76 and len(KINDS) == 76


class BankError(Exception):
    pass


def check_value(preset, pid, text):
    """Returns a warning for a legal value outside the range, raises for a malformed one."""
    kind, limits, _ = KINDS[pid]

    if kind in ("choice", "bool"):
        if not INTEGER.match(text) or int(text) >= limits:
            raise BankError(f"{preset}: {pid} = {text!r} is not an index below {limits}")
        return None

    if not DECIMAL.match(text) or not math.isfinite(float(text)):
        raise BankError(f"{preset}: {pid} = {text!r} needs digits, a point and at least one decimal")

    start, end = limits
    if not start <= float(text) <= end:
        return f"{preset}: {pid} = {text} lies outside {start:g}..{end:g}; a load clamps it"
    return None


class Category:
    def __init__(self, ident, name):
        self.ident, self.name, self.presets = ident, name, []


class Entry:
    def __init__(self, stem, description, flagship, signature):
        self.stem, self.description, self.flagship, self.signature = stem, description, flagship, signature


def read_entry(preset, entries):
    """Takes the browser's words for one preset out of its section."""
    description = entries.pop("description", "").strip()
    flagship_text = entries.pop("flagship", "false").strip()
    signature_text = entries.pop("signature", "").strip()

    if flagship_text not in ("true", "false"):
        raise BankError(f"{preset}: flagship is 'true' or 'false', not {flagship_text!r}")
    flagship = flagship_text == "true"

    low, high = DESCRIPTION_LENGTH
    if "\n" in description or not low <= len(description) <= high:
        raise BankError(f"{preset}: the description is one line of {low} to {high} characters "
                        f"({len(description)}): {description!r}")
    if description.count(CLAUSE_JOIN) != 1 or description.count("\u00b7") != 1:
        raise BankError(f"{preset}: the description is two clauses joined by {CLAUSE_JOIN!r}")

    signature = []
    for line in signature_text.splitlines():
        label, _, value = line.strip().partition(" ")
        if label not in SIGNATURE_LABELS or not value.strip():
            raise BankError(f"{preset}: signature line {line!r} needs a known LABEL and a value")
        signature.append((label, value.strip()))

    if len(signature) != (SIGNATURE_PAIRS if flagship else 0):
        raise BankError(f"{preset}: a flagship has a signature of {SIGNATURE_PAIRS} pairs, any other preset none "
                        f"(found {len(signature)})")

    return Entry(preset, description, flagship, signature)


def read_bank(path):
    parser = configparser.ConfigParser(interpolation=None, comment_prefixes=("#",), default_section="-")
    parser.optionxform = str  # parameter IDs are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)

    defaults = {pid: default for pid, (_, _, default) in PARAMETERS}
    resolved, warnings, categories = {}, [], []

    for section in parser.sections():
        if section.startswith("category "):
            ident = section[len("category "):].strip()
            entries = dict(parser[section])
            if not re.match(r"^[a-z]+(-[a-z]+)*$", ident) or set(entries) != {"name"}:
                raise BankError(f"[{section}]: a category has a lower-case id and only a name")
            categories.append(Category(ident, entries["name"].strip()))
            continue

        preset = section
        if not re.match(r"^[a-z][a-z_]*$", preset):
            raise BankError(f"{preset}: preset names are lower-case letters and '_'")
        if not categories:
            raise BankError(f"{preset}: every preset follows the [category ...] it belongs to")

        entries = dict(parser[preset])
        categories[-1].presets.append(read_entry(preset, entries))
        base = entries.pop("base", None)

        if base is None:
            values = dict(defaults)
        elif base in resolved:
            values = dict(resolved[base])
        else:
            raise BankError(f"{preset}: base {base!r} must be a preset described above it")

        for pid, text in entries.items():
            if pid in OMITTED:
                raise BankError(f"{preset}: {pid} is never stored in a factory preset")
            if pid not in KINDS:
                raise BankError(f"{preset}: no parameter {pid!r}")
            warning = check_value(preset, pid, text)
            if warning:
                warnings.append(warning)
            values[pid] = text

        resolved[preset] = values

    return resolved, categories, warnings


def render(values):
    lines = [DECLARATION, "<PARAMS>"]
    lines += [f'  <PARAM id="{pid}" value="{values[pid]}"/>' for pid, _ in PARAMETERS]
    lines.append("</PARAMS>")
    return "\n".join(lines) + "\n"


def render_manifest(categories):
    def attribute(text):
        return saxutils.quoteattr(text)

    lines = [MANIFEST_DECLARATION, '<presetManifest version="1">']
    for category in categories:
        lines.append(f"  <category id={attribute(category.ident)} name={attribute(category.name)} "
                     f'displayCount="{len(category.presets)}">')
        for entry in category.presets:
            lines.append(f"    <preset xml={attribute(entry.stem + '.xml')} "
                         f"displayName={attribute(entry.stem.replace('_', ' '))} "
                         f'flagship="{"true" if entry.flagship else "false"}">')
            lines.append(f"      <description>{saxutils.escape(entry.description)}</description>")
            if entry.signature:
                lines.append("      <signature>")
                lines += [f"        <pair label={attribute(label)} value={attribute(value)}/>"
                          for label, value in entry.signature]
                lines.append("      </signature>")
            lines.append(f"      <preview src={attribute(entry.stem + '_preview.png')}/>")
            lines.append("    </preset>")
        lines.append("  </category>")
    lines.append("</presetManifest>")
    return "\n".join(lines) + "\n"


def show(path):
    return path.relative_to(ROOT) if path.is_relative_to(ROOT) else path


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--check", action="store_true", help="only report files that differ from bank.ini")
    arguments.add_argument("--bank", type=pathlib.Path, default=BANK)
    arguments.add_argument("--output", type=pathlib.Path, default=OUTPUT)
    arguments.add_argument("--manifest", type=pathlib.Path, default=MANIFEST)
    options = arguments.parse_args()

    try:
        presets, categories, warnings = read_bank(options.bank)
    except BankError as error:
        print(f"error: {error}", file=sys.stderr)
        return 2

    for warning in warnings:
        print(f"note: {warning}", file=sys.stderr)

    stale = []
    options.output.mkdir(parents=True, exist_ok=True)
    targets = [(options.output / f"{preset}.xml", render(values)) for preset, values in presets.items()]
    targets.append((options.manifest, render_manifest(categories)))

    for target, text in targets:
        current = target.read_bytes().decode("utf-8") if target.exists() else None

        if current == text:
            continue
        if options.check:
            stale.append(target.name)
        else:
            target.write_bytes(text.encode("utf-8"))
            print(f"wrote {show(target)}")

    described = {f"{preset}.xml" for preset in presets}
    strays = sorted(p.name for p in options.output.glob("*.xml") if p.name not in described)
    for name in strays:
        print(f"{'error' if options.check else 'note'}: {name} is not described in {options.bank.name}",
              file=sys.stderr)

    if options.check and (stale or strays):
        for name in stale:
            print(f"error: {name} differs from {options.bank.name}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
