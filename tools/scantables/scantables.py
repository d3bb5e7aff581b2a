#!/usr/bin/env python3
"""Transponder and region files for Telvana's scans, made from Debian's dtv-scan-tables.

  scantables.py convert [--source /usr/share/dvb] [--out resources]
      Rewrites resources/SatFiles, CabFiles and TerFiles from the dvb-s, dvb-c and dvb-t
      tables of the dtv-scan-tables package.
  scantables.py check [--out resources] [--regenerate [--source /usr/share/dvb]]
      Re-reads the generated files the way the program reads them and checks counts,
      numbering, frequency ranges, codes and the demo multiplexes; with --regenerate also
      that a fresh conversion gives the same files. Exit status 1 on a fault.

Standard library only. README.md beside this script explains every mapping.
"""

import argparse
import contextlib
import io
import re
import sys
import tempfile
from collections import Counter
from decimal import Decimal, InvalidOperation
from pathlib import Path

SAT_DIR, CAB_DIR, TER_DIR = "SatFiles", "CabFiles", "TerFiles"

# Ranges an entry must lie in to be shipped (kHz, inclusive): Ku and C band for satellites,
# VHF/UHF for cable and terrestrial.
SAT_BANDS = ((10_700_000, 12_750_000), (3_400_000, 4_200_000))
CAB_BAND = (47_000, 862_000)
TER_BAND = (174_000, 862_000)

# Symbol rates a satellite transponder can have (kS/s); the package has a few typing errors.
SAT_SYMBOL_RATES = range(100, 72_001)

# The program reads every value into a buffer of 255 characters, terminator included.
MAX_VALUE_BYTES = 254

POLARISATIONS = {"HORIZONTAL": "H", "VERTICAL": "V", "LEFT": "L", "RIGHT": "R"}
SAT_MODULATIONS = {"QPSK": "QPSK", "PSK/8": "8PSK", "APSK/16": "16APSK", "APSK/32": "32APSK"}
# Modulation codes of the files: 0..4 are QAM 16..256; -1 lets the tuner find it.
QAM_CODES = {"QAM/16": 0, "QAM/32": 1, "QAM/64": 2, "QAM/128": 3, "QAM/256": 4}
AUTO_CODE = -1
# Bandwidth codes: 0 6 MHz, 1 7 MHz, 2 8 MHz, 3 automatic.
BANDWIDTH_CODES = {6_000_000: 0, 7_000_000: 1, 8_000_000: 2}
BANDWIDTH_AUTO = 3
INVERSION_CODES = {"OFF": 0, "ON": 1}
# DVB-T2 physical layer pipes.
PLP_IDS = range(0, 256)

COUNTRIES = {
    "ad": "Andorra", "at": "Austria", "au": "Australia", "ax": "Åland Islands",
    "be": "Belgium", "bg": "Bulgaria", "br": "Brazil", "ch": "Switzerland",
    "co": "Colombia", "cz": "Czech Republic", "de": "Germany", "dk": "Denmark",
    "ee": "Estonia", "es": "Spain", "fi": "Finland", "fr": "France", "gr": "Greece",
    "hk": "Hong Kong", "hr": "Croatia", "hu": "Hungary", "ie": "Ireland", "il": "Israel",
    "ir": "Iran", "is": "Iceland", "it": "Italy", "ke": "Kenya", "lt": "Lithuania",
    "lu": "Luxembourg", "lv": "Latvia", "nl": "Netherlands", "no": "Norway",
    "nz": "New Zealand", "pl": "Poland", "pt": "Portugal", "ro": "Romania", "ru": "Russia",
    "se": "Sweden", "si": "Slovenia", "sk": "Slovakia", "tw": "Taiwan", "ua": "Ukraine",
    "ug": "Uganda", "uk": "United Kingdom", "vn": "Vietnam",
}
# Channel sweeps of the package that belong to no country of their own.
AUTO_REGIONS = {
    "auto-Default": ("Europe", "All channels", True),
    "auto-With167kHzOffsets": ("Europe", "All channels with 167 kHz offsets", True),
    "auto-Australia": ("Australia", "All channels", False),
    "auto-Taiwan": ("Taiwan", "All channels", False),
}
# Countries that use the European channel raster (Stockholm/Geneva plans), so that an entry on a
# channel centre can be named by its channel.
RASTER_COUNTRIES = set(COUNTRIES) - {"au", "br", "co", "hk", "nz", "tw", "vn"}

# The virtual receivers' demo multiplexes; each must be found by a scan with the shipped lists.
DEMO_SAT = {"position": 192, "khz": 12_551_500, "pol": "V", "ksyms": 22_000,
            "fec": "AUTO", "system": "S2", "modulation": "AUTO"}
DEMO_SAT_PRESENT = {"position": 192, "khz": 11_836_000, "pol": "H", "ksyms": 27_500,
                    "system": "S"}
DEMO_CAB = {"source": "de-Kabel_Deutschland-Hannover", "khz": 346_000, "ksyms": 6900,
            "qam": QAM_CODES["QAM/256"]}
DEMO_TER = {"source": "de-Bayern", "khz": 506_000, "bandwidth": BANDWIDTH_CODES[8_000_000]}


class Log:
    """Counts what the conversion dropped or mended, so the summary tells it."""

    def __init__(self):
        self.notes = Counter()

    def note(self, what):
        self.notes[what] += 1

    def report(self):
        for what, count in sorted(self.notes.items()):
            print(f"  {count:5d} x {what}")


# ---------------------------------------------------------------------------------------------
# Reading the package's tables

def read_channels(path):
    """Returns the [section] blocks of one table as dicts with upper-case keys."""
    blocks, current = [], None
    # A few tables carry Latin-1 bytes in comments; only keys and numbers are used.
    for raw in path.read_text(encoding="utf-8", errors="replace").splitlines():
        # Some section names carry a '#' of their own ("[C21 # MPE2]").
        if raw.strip().startswith("["):
            current = {}
            blocks.append(current)
            continue
        line = raw.split("#", 1)[0].strip()
        if "=" in line and current is not None:
            key, value = line.split("=", 1)
            current[key.strip().upper()] = value.strip()
    return blocks


def number(block, key):
    """Integer value of a key, None when missing or not a whole number."""
    try:
        return int(block.get(key, ""))
    except ValueError:
        return None


def hz_to_khz(hz, log):
    khz, rest = divmod(hz, 1000)
    if rest:
        log.note("frequency not on a whole kHz, rounded")
        khz = (hz + 500) // 1000
    return khz


def mhz_text(khz):
    """MHz with as few decimals as needed, so MHz x 1000 rounded gives khz back exactly."""
    whole, rest = divmod(khz, 1000)
    return str(whole) if rest == 0 else f"{whole}.{rest:03d}".rstrip("0")


def in_band(khz, bands):
    return any(low <= khz <= high for low, high in bands)


def channel_name(khz, bandwidth_hz, raster, cable):
    """Channel of the European raster that the frequency is the centre of, or None."""
    if not raster:
        return None
    rasters = [("K", 474_000, 8_000, 21, 69, 8_000_000)]
    if cable:
        rasters.append(("S", 306_000, 8_000, 21, 41, 8_000_000))
    else:
        rasters.append(("K", 177_500, 7_000, 5, 12, 7_000_000))
    # Terrestrial transmitters in the United Kingdom sit 166/167 kHz off the centre.
    offsets = [(0, "")] if cable else [(0, ""), (166, "+"), (167, "+"), (-166, "-"), (-167, "-")]
    for prefix, first_khz, step, first, last, width in rasters:
        if bandwidth_hz not in (width, None):
            continue
        for offset, mark in offsets:
            index, rest = divmod(khz - offset - first_khz, step)
            if rest == 0 and 0 <= index <= last - first:
                return f"{prefix}{first + index}{mark}"
    return None


# ---------------------------------------------------------------------------------------------
# Satellites

SAT_FILE_RE = re.compile(r"^(?P<name>.+?)[-_](?P<deg>\d+(?:\.\d+)?)(?P<dir>[EW])$")


def orbital_position(degrees, direction):
    """Tenths of a degree; west positions count back from 3600."""
    tenths = int(Decimal(degrees) * 10)
    if direction == "W" and tenths:
        tenths = 3600 - tenths
    return tenths


def position_text(position):
    west = position > 1800
    tenths = 3600 - position if west else position
    return f"{tenths // 10}.{tenths % 10}°{'W' if west else 'E'}"


def is_boundary(name, at):
    """True when a name may be cut before index at: its end, a separator, or letter/digit change."""
    if at >= len(name) or not name[at].isalnum():
        return True
    return name[at - 1].isdigit() != name[at].isdigit()


def split_words(stem):
    """Table name in words: "Intelsat21_C" and "Intelsat-21" both give "Intelsat-21"."""
    name = re.sub(r"_C$", "", stem).replace("_", "-")
    name = re.sub(r"(?<=[A-Za-z]{3})(?=\d)", "-", name)
    return re.sub(r"(?<=\d)(?=[A-Z][a-z])", "-", name)


def satellite_name(stems):
    """One name for all tables of a position: their common leading word, else the biggest table's."""
    stems = [(split_words(stem), size) for stem, size in stems]
    names = [stem for stem, _ in stems]
    first = names[0]
    length = 0
    while all(len(n) > length and n[length].lower() == first[length].lower() for n in names):
        length += 1
    while length and not all(is_boundary(n, length) for n in names):
        length -= 1
    common = first[:length].rstrip("-_ ")
    if len(common) < 3:
        common = max(stems, key=lambda s: (s[1], s[0]))[0]
    return re.sub(r"[-_]+", " ", common).strip()


def sat_entry(block, log):
    khz = number(block, "FREQUENCY")
    pol = POLARISATIONS.get(block.get("POLARIZATION", "").upper())
    syms = number(block, "SYMBOL_RATE")
    if khz is None or pol is None or not syms:
        log.note("satellite entry without frequency, polarisation or symbol rate, dropped")
        return None
    if not in_band(khz, SAT_BANDS):
        log.note("satellite entry outside Ku band 10700-12750 and C band 3400-4200 MHz, dropped")
        return None
    if (syms + 500) // 1000 not in SAT_SYMBOL_RATES:
        log.note("satellite symbol rate outside 100-72000 kS/s, dropped")
        return None
    if syms % 1000:
        log.note("satellite symbol rate not on a whole kS/s, rounded")
    system = "S2" if block.get("DELIVERY_SYSTEM", "DVBS").upper() == "DVBS2" else "S"
    return {"khz": khz, "pol": pol, "ksyms": (syms + 500) // 1000,
            "fec": block.get("INNER_FEC", "AUTO").upper() or "AUTO", "system": system,
            "modulation": SAT_MODULATIONS.get(block.get("MODULATION", "").upper(), "AUTO")}


def convert_satellites(source, log):
    """Returns {position: (name, [entries])}."""
    tables = {}
    for path in sorted(source.iterdir()):
        match = SAT_FILE_RE.match(path.name)
        if not match:
            log.note("satellite table without position in its name, skipped")
            continue
        position = orbital_position(match["deg"], match["dir"])
        entries = [e for e in (sat_entry(b, log) for b in read_channels(path)) if e]
        tables.setdefault(position, []).append((match["name"], entries))
    satellites = {}
    for position, parts in sorted(tables.items()):
        # Tables of one position may disagree on a transponder; every variant is kept.
        entries = unique(sum((e for _, e in parts), []),
                         lambda e: (e["khz"], e["pol"], e["ksyms"], e["system"]), log, "satellite")
        if position == DEMO_SAT["position"]:
            entries = with_demo(entries, DEMO_SAT, ("khz", "pol", "ksyms", "system"), log)
        if not entries:
            log.note("satellite position without usable entries, no file")
            continue
        stems = [(stem, len(e)) for stem, e in parts]
        name = f"{satellite_name(stems)} {position_text(position)}"
        satellites[position] = (name, sorted(entries, key=lambda e: (e["khz"], e["pol"],
                                                                         e["ksyms"], e["system"])))
    return satellites


def unique(entries, key, log, kind):
    seen, kept = set(), []
    for entry in entries:
        if key(entry) in seen:
            log.note(f"{kind} entry listed twice for one file, first kept")
            continue
        seen.add(key(entry))
        kept.append(entry)
    return kept


def with_demo(entries, demo, keys, log):
    if any(all(e[k] == demo[k] for k in keys) for e in entries):
        return entries
    log.note("demo multiplex added")
    return entries + [{k: v for k, v in demo.items() if k not in ("position", "source")}]


def satellite_ini(name, entries, position):
    lines = ["[SATTYPE]", f"1={position}", f"2={name}", "", "[DVB]", f"0={len(entries)}"]
    for n, e in enumerate(entries, 1):
        lines.append(f"{n}={mhz_text(e['khz'])},{e['pol']},{e['ksyms']},{e['fec']},"
                     f"{e['system']},{e['modulation']}")
    return lines


# ---------------------------------------------------------------------------------------------
# Cable networks and terrestrial regions

def words(text):
    return re.sub(r"[-_]+", " ", text).strip()


def split_stem(stem):
    code, _, rest = stem.partition("-")
    return code.lower(), rest


def cable_entries(blocks, log):
    entries = []
    for block in blocks:
        hz, syms = number(block, "FREQUENCY"), number(block, "SYMBOL_RATE")
        qam = QAM_CODES.get(block.get("MODULATION", "").upper(), AUTO_CODE)
        system = block.get("DELIVERY_SYSTEM", "DVBC/ANNEX_A").upper()
        width = {"DVBC/ANNEX_A": 8_000_000, "DVBC/ANNEX_C": 6_000_000}.get(system)
        if hz is None or not syms or width is None:
            log.note("cable entry without frequency or symbol rate, or not DVB-C annex A/C, dropped")
            continue
        khz = hz_to_khz(hz, log)
        if not in_band(khz, [CAB_BAND]):
            log.note("cable entry outside 47-862 MHz, dropped")
            continue
        entries.append({"khz": khz, "ksyms": (syms + 500) // 1000, "qam": qam, "width": width})
    return entries


def symbol_rates(entries):
    """Distinct (rate, modulation) pairs, the most used first: a scan with no choice tries key 1."""
    counts = Counter((e["ksyms"], e["qam"]) for e in entries)
    return sorted(counts, key=lambda pair: (-counts[pair], -pair[1], -pair[0]))


def convert_cable(source, log):
    networks = []
    for path in sorted(source.iterdir()):
        code, rest = split_stem(path.name)
        if code not in COUNTRIES or not rest:
            log.note("cable table of unknown country, skipped")
            continue
        entries = unique(cable_entries(read_channels(path), log), lambda e: e["khz"], log, "cable")
        if path.name == DEMO_CAB["source"]:
            entries = with_demo(entries, dict(DEMO_CAB, width=8_000_000), ("khz", "ksyms", "qam"),
                                log)
        if not entries:
            log.note("cable table without usable entries, no file")
            continue
        entries.sort(key=lambda e: e["khz"])
        networks.append({"country": COUNTRIES[code], "name": words(rest),
                         "raster": code in RASTER_COUNTRIES, "entries": entries})
    networks.sort(key=lambda n: (n["country"].casefold(), n["name"].casefold()))
    return networks


def cable_ini(network):
    entries = network["entries"]
    lows, highs = mhz_text(entries[0]["khz"]), mhz_text(entries[-1]["khz"])
    lines = ["[CABTYPE]", f"1={network['country']} - {network['name']}",
             f"2={lows}-{highs} MHz", "", "[DVB]", f"0={len(entries)}"]
    for n, e in enumerate(entries, 1):
        name = channel_name(e["khz"], e["width"], network["raster"], cable=True) or f"TP{n}"
        lines.append(f"{n}={name},{mhz_text(e['khz'])},{BANDWIDTH_CODES[e['width']]}")
    rates = symbol_rates(entries)
    lines += ["", "[SYMBOLRATES]", f"0={len(rates)}"]
    # Every rate starts chosen: a network mixes them, and a scan stops trying at the first hit.
    lines += [f"{n}={ksyms},{qam},1" for n, (ksyms, qam) in enumerate(rates, 1)]
    return lines


def terrestrial_entries(blocks, log):
    entries = []
    for block in blocks:
        hz = number(block, "FREQUENCY")
        if hz is None:
            log.note("terrestrial entry without frequency, dropped")
            continue
        system = block.get("DELIVERY_SYSTEM", "DVBT").upper()
        if system not in ("DVBT", "DVBT2"):
            log.note("terrestrial entry neither DVB-T nor DVB-T2, dropped")
            continue
        khz = hz_to_khz(hz, log)
        if not in_band(khz, [TER_BAND]):
            log.note("terrestrial entry outside 174-862 MHz, dropped")
            continue
        width = number(block, "BANDWIDTH_HZ")
        plp = number(block, "STREAM_ID")
        entries.append({
            "khz": khz, "width": width if width in BANDWIDTH_CODES else None,
            "bandwidth": BANDWIDTH_CODES.get(width, BANDWIDTH_AUTO),
            "inversion": INVERSION_CODES.get(block.get("INVERSION", "").upper(), AUTO_CODE),
            "qam": QAM_CODES.get(block.get("MODULATION", "").upper(), AUTO_CODE),
            "t2": system == "DVBT2",
            # The pipe of a DVB-T2 multiplex; the package's 4294967295 means none.
            "plp": plp if system == "DVBT2" and plp in PLP_IDS else None})
    return entries


def region_of(stem):
    """(country, region, European raster) of a terrestrial table, None when unknown."""
    if stem in AUTO_REGIONS:
        return AUTO_REGIONS[stem]
    code, rest = split_stem(stem)
    if code not in COUNTRIES or not rest:
        return None
    return COUNTRIES[code], words(rest), code in RASTER_COUNTRIES


def convert_terrestrial(source, log):
    regions = []
    for path in sorted(source.iterdir()):
        where = region_of(path.name)
        if where is None:
            log.note("terrestrial table of unknown country, skipped")
            continue
        entries = unique(terrestrial_entries(read_channels(path), log),
                         lambda e: (e["khz"], e["t2"], e["plp"]), log, "terrestrial")
        if path.name == DEMO_TER["source"]:
            demo = dict(DEMO_TER, width=8_000_000, inversion=AUTO_CODE, qam=AUTO_CODE, t2=False,
                        plp=None)
            entries = with_demo(entries, demo, ("khz", "bandwidth"), log)
        if not entries:
            log.note("terrestrial table without usable entries, no file")
            continue
        entries.sort(key=lambda e: (e["khz"], e["t2"], -1 if e["plp"] is None else e["plp"]))
        country, region, raster = where
        regions.append({"country": country, "name": region, "raster": raster,
                        "entries": entries})
    regions.sort(key=lambda r: (r["country"].casefold(), r["name"].casefold()))
    return regions


def terrestrial_ini(region):
    entries = region["entries"]
    lines = ["[TERTYPE]", f"1={region['country']}", f"2={region['name']}", "", "[DVB]",
             f"0={len(entries)}"]
    for n, e in enumerate(entries, 1):
        name = channel_name(e["khz"], e["width"], region["raster"], cable=False) or f"TP{n}"
        line = f"{n}={name},{mhz_text(e['khz'])},{e['inversion']},{e['qam']},{e['bandwidth']}"
        if e["t2"]:
            line += ",T2" + ("" if e["plp"] is None else f",{e['plp']}")
        lines.append(line)
    return lines


# ---------------------------------------------------------------------------------------------
# Writing

def write_folder(folder, files):
    """Replaces every .ini file of the folder with files {name: lines}."""
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("*.ini"):
        old.unlink()
    for name, lines in files.items():
        (folder / name).write_text("\n".join(lines) + "\n", encoding="utf-8")


def convert(source, out):
    log = Log()
    satellites = convert_satellites(source / "dvb-s", log)
    networks = convert_cable(source / "dvb-c", log)
    regions = convert_terrestrial(source / "dvb-t", log)
    write_folder(out / SAT_DIR, {f"{p:04d}.ini": satellite_ini(name, e, p)
                                 for p, (name, e) in satellites.items()})
    write_folder(out / CAB_DIR, {f"{n:04d}.ini": cable_ini(net) for n, net in enumerate(networks)})
    write_folder(out / TER_DIR, {f"{n:04d}.ini": terrestrial_ini(r) for n, r in enumerate(regions)})
    print(f"satellites {len(satellites)}, cable networks {len(networks)}, "
          f"terrestrial regions {len(regions)}")
    log.report()
    return 0


# ---------------------------------------------------------------------------------------------
# Self-check: the generated files read back as the program reads them

class Checker:
    def __init__(self):
        self.faults = []

    def fault(self, where, text):
        self.faults.append(f"{where}: {text}")

    def expect(self, ok, where, text):
        if not ok:
            self.fault(where, text)
        return ok


def read_ini(path, check):
    """Sections of a file as {section: {key: value}}, names upper-cased, values trimmed."""
    sections, current = {}, None
    try:
        text = path.read_bytes().decode("utf-8")
    except UnicodeDecodeError:
        check.fault(path, "not UTF-8")
        return {}
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        where = f"{path}:{lineno}"
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1].strip().upper(), {})
        elif "=" in line and current is not None:
            key, value = (part.strip() for part in line.split("=", 1))
            check.expect(key.upper() not in current, where, f"key {key} given twice")
            check.expect(len(value.encode("utf-8")) <= MAX_VALUE_BYTES, where, "value too long")
            current.setdefault(key.upper(), value)
        else:
            check.fault(where, "neither section nor key=value")
    return sections


def fields_of(value):
    """Split at commas as strtok does: empty fields vanish."""
    return [f for f in value.split(",") if f]


def read_khz(text, bands, where, check):
    """Frequency field in kHz when it is an exact decimal MHz value inside the bands."""
    try:
        mhz = Decimal(text)
    except InvalidOperation:
        check.fault(where, f"frequency {text!r} is not a number")
        return None
    khz = mhz * 1000
    if not check.expect(khz == khz.to_integral_value(), where, f"{text} MHz is not whole kHz"):
        return None
    # The program parses a floating-point number and rounds to the nearest kHz.
    check.expect(round(float(text) * 1000.0) == int(khz), where, f"{text} does not round back")
    check.expect(in_band(int(khz), bands), where, f"{text} MHz out of range")
    return int(khz)


def int_field(text, allowed, where, check, what):
    try:
        value = int(text)
    except ValueError:
        value = None
    check.expect(value is not None and value in allowed, where, f"{what} {text!r} not allowed")
    return value


def check_entries(path, sections, check, entry_check):
    dvb = sections.get("DVB", {})
    count = int_field(dvb.get("0", ""), range(1, 10000), f"{path} [DVB] 0", check, "count")
    if count is None:
        return []
    check.expect(set(dvb) == {str(n) for n in range(count + 1)}, path,
                 "[DVB] keys are not exactly 0..count")
    return [entry_check(fields_of(dvb.get(str(n), "")), f"{path} [DVB] {n}", check)
            for n in range(1, count + 1)]


def check_sat_entry(fields, where, check):
    if not check.expect(len(fields) == 6, where, "satellite entry needs 6 fields"):
        return None
    khz = read_khz(fields[0], SAT_BANDS, where, check)
    check.expect(fields[1] in POLARISATIONS.values(), where, f"polarisation {fields[1]!r}")
    ksyms = int_field(fields[2], SAT_SYMBOL_RATES, where, check, "symbol rate")
    check.expect(fields[4] in ("S", "S2"), where, f"system {fields[4]!r}")
    return {"khz": khz, "pol": fields[1], "ksyms": ksyms, "system": fields[4]}


def check_cab_entry(fields, where, check):
    if not check.expect(len(fields) == 3, where, "cable entry needs 3 fields"):
        return None
    khz = read_khz(fields[1], [CAB_BAND], where, check)
    int_field(fields[2], range(0, 4), where, check, "bandwidth code")
    return {"khz": khz}


def check_ter_entry(fields, where, check):
    if not check.expect(len(fields) in (5, 6, 7), where, "terrestrial entry needs 5 to 7 fields"):
        return None
    khz = read_khz(fields[1], [TER_BAND], where, check)
    int_field(fields[2], (0, 1, AUTO_CODE), where, check, "inversion code")
    int_field(fields[3], (0, 1, 2, 3, 4, AUTO_CODE), where, check, "modulation code")
    bandwidth = int_field(fields[4], range(0, 4), where, check, "bandwidth code")
    check.expect(len(fields) == 5 or fields[5] == "T2", where, f"marker {fields[5:6]!r}")
    if len(fields) == 7:
        int_field(fields[6], PLP_IDS, where, check, "pipe")
    return {"khz": khz, "bandwidth": bandwidth}


def numbered_files(folder, check):
    files = sorted(folder.glob("*"))
    for path in files:
        check.expect(re.fullmatch(r"\d{4}\.ini", path.name) is not None, path, "bad file name")
    return [p for p in files if re.fullmatch(r"\d{4}\.ini", p.name)]


def check_satellites(folder, check):
    entries_of = {}
    for path in numbered_files(folder, check):
        sections = read_ini(path, check)
        head = sections.get("SATTYPE", {})
        position = int_field(head.get("1", ""), range(0, 3601), f"{path} [SATTYPE] 1", check,
                             "position")
        check.expect(position == int(path.stem), path, "position differs from file name")
        if position is not None:
            check.expect(head.get("2", "").endswith(" " + position_text(position)), path,
                         "name does not end in its position")
        entries_of[int(path.stem)] = check_entries(path, sections, check, check_sat_entry)
    for demo in (DEMO_SAT, DEMO_SAT_PRESENT):
        wanted = {k: demo[k] for k in ("khz", "pol", "ksyms", "system")}
        check.expect(wanted in entries_of.get(demo["position"], []), folder,
                     f"demo multiplex {wanted} missing")
    return entries_of


def check_region_files(folder, section, check, entry_check):
    """Checks numbering, sorting and unique names; returns {(name 1, name 2): (sections, entries)}."""
    found, order = {}, []
    files = numbered_files(folder, check)
    check.expect([int(p.stem) for p in files] == list(range(len(files))), folder,
                 "files are not numbered 0000 upwards without gaps")
    for path in files:
        sections = read_ini(path, check)
        head = sections.get(section, {})
        names = (head.get("1", ""), head.get("2", ""))
        check.expect(all(names), path, f"[{section}] 1 or 2 empty")
        check.expect(names not in found, path, f"names {names} given twice")
        order.append(names)
        found[names] = (sections, check_entries(path, sections, check, entry_check))
    keys = [(a.casefold(), b.casefold()) for a, b in order]
    check.expect(keys == sorted(keys), folder, "files are not sorted by their names")
    return found


def check_symbol_rates(path, sections, check):
    rates = sections.get("SYMBOLRATES", {})
    count = int_field(rates.get("0", ""), range(1, 100), f"{path} [SYMBOLRATES] 0", check, "count")
    result = []
    for n in range(1, (count or 0) + 1):
        fields, where = fields_of(rates.get(str(n), "")), f"{path} [SYMBOLRATES] {n}"
        if check.expect(len(fields) == 3, where, "symbol-rate entry needs 3 fields"):
            result.append((int_field(fields[0], range(1000, 7300), where, check, "symbol rate"),
                           int_field(fields[1], range(0, 5), where, check, "modulation code"),
                           int_field(fields[2], (0, 1), where, check, "default flag")))
    check.expect(any(r[2] == 1 for r in result), path, "no symbol rate starts chosen")
    return result


def check_cable(folder, check):
    networks = check_region_files(folder, "CABTYPE", check, check_cab_entry)
    firsts = [a for a, _ in networks]
    check.expect(len(firsts) == len(set(firsts)), folder, "a cable name is listed twice")
    rates_of = {first: check_symbol_rates(f"{folder} {first}", sections, check)
                for (first, _), (sections, _) in networks.items()}
    demo_name = f"Germany - {words(split_stem(DEMO_CAB['source'])[1])}"
    demo = [entries for (first, _), (_, entries) in networks.items() if first == demo_name]
    if check.expect(len(demo) == 1, folder, f"demo cable network {demo_name} missing"):
        entries, rates = demo[0], rates_of[demo_name]
        check.expect({"khz": DEMO_CAB["khz"]} in entries, folder, "demo cable multiplex missing")
        check.expect(rates[:1] == [(DEMO_CAB["ksyms"], DEMO_CAB["qam"], 1)], folder,
                     "demo cable symbol rate is not the first")
    return networks


def check_terrestrial(folder, check):
    regions = check_region_files(folder, "TERTYPE", check, check_ter_entry)
    country, region = COUNTRIES["de"], words(split_stem(DEMO_TER["source"])[1])
    entries = regions.get((country, region), (None, []))[1]
    wanted = {"khz": DEMO_TER["khz"], "bandwidth": DEMO_TER["bandwidth"]}
    check.expect(wanted in entries, folder, f"demo multiplex missing in {country}/{region}")
    return regions


def run_check(out):
    check = Checker()
    sats = check_satellites(out / SAT_DIR, check)
    cables = check_cable(out / CAB_DIR, check)
    regions = check_terrestrial(out / TER_DIR, check)
    total = sum(len(e) for e in sats.values())
    print(f"satellites {len(sats)} ({total} entries), cable networks {len(cables)}, "
          f"terrestrial regions {len(regions)}")
    for fault in check.faults[:50]:
        print("FAULT", fault)
    if check.faults:
        print(f"{len(check.faults)} faults")
        return 1
    print("all files check out")
    return 0


def same_as_source(source, out):
    """True when converting the source again gives exactly the shipped files."""
    with tempfile.TemporaryDirectory() as scratch:
        with contextlib.redirect_stdout(io.StringIO()):
            convert(source, Path(scratch))
        fresh, shipped = Path(scratch), out
        for folder in (SAT_DIR, CAB_DIR, TER_DIR):
            names = {p.name for p in (fresh / folder).glob("*.ini")}
            if names != {p.name for p in (shipped / folder).glob("*.ini")}:
                print(f"FAULT {folder}: other files than a fresh conversion gives")
                return False
            changed = [n for n in sorted(names)
                       if (fresh / folder / n).read_bytes() != (shipped / folder / n).read_bytes()]
            if changed:
                print(f"FAULT {folder}: {len(changed)} files differ from a fresh conversion, "
                      f"first {changed[0]}")
                return False
    print("files equal a fresh conversion of", source)
    return True


def main(argv):
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=("convert", "check"))
    parser.add_argument("--source", type=Path, default=Path("/usr/share/dvb"))
    parser.add_argument("--out", type=Path, default=here.parent.parent / "resources")
    parser.add_argument("--regenerate", action="store_true",
                        help="check: also compare with a fresh conversion of --source")
    args = parser.parse_args(argv)
    if args.mode == "check":
        status = run_check(args.out)
        if args.regenerate and not same_as_source(args.source, args.out):
            status = 1
        return status
    if not (args.source / "dvb-s").is_dir():
        print(f"{args.source}/dvb-s missing: install the dtv-scan-tables package", file=sys.stderr)
        return 2
    status = convert(args.source, args.out)
    return status or run_check(args.out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
