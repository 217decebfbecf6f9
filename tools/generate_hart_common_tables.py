#!/usr/bin/env python3
"""Generate Corvane's HART Common Tables resources from a freely licensed code-table file.

Input: a JSON array of code tables, each {name, reference, size, fields: [{name, loggingValue,
value}]} (the BSD 3-Clause licensed file kept in the shared data folder; its LICENSE.txt must sit
beside it). Output, relative to the repository root:

  resources/hart/common_tables_27.json         main document: device types, unit table 2, generic tables
  resources/hart/common_tables_27_errata.json  hand-corrected versions of tables the source got wrong,
                                               the tables it lacks (9, 11, 17) and Table 2 units it lacks
  resources/hart/LICENSE.common-tables.txt     provenance and the source's licence notice
  protocol/hart_manufacturer_codes.cpp         the built-in manufacturer table kManufacturerCodes

The source upper-cases most names, drops their punctuation and fuses each unit's symbol and
description into one text. The generator therefore re-writes texts from hand-written tables of
facts: every unit code gets its proper symbol and an English description, manufacturer names are
re-cased where the spelling is certain (the rest keep the source's spelling), and generic table
texts are put into sentence case. Only the Python 3 standard library is used; the outputs are
committed so that the build needs no Python.

Usage: generate_hart_common_tables.py [path/to/enums.json]
"""

import json
import os
import re
import sys
from collections import defaultdict

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SOURCE = "/work/shared/data/hart-common-tables/enums.json"
SOURCE_DESCRIPTION = (
    "a freely licensed code-table file (enums.json, copyright Battelle Energy Alliance, LLC, "
    "BSD 3-Clause)"
)

# ---------------------------------------------------------------------------------------------
# Facts: engineering units (Common Table 2). code -> (symbol, description).
# Codes 250..253 are the reserved "not used / none / unknown / special" codes and carry no symbol.
# ---------------------------------------------------------------------------------------------
DEG = "\u00b0"
MICRO = "\u00b5"
OHM = "\u03a9"

UNIT_FACTS = {
    1: ("inH2O", "inches of water at 68 " + DEG + "F"),
    2: ("inHg", "inches of mercury at 0 " + DEG + "C"),
    3: ("ftH2O", "feet of water at 68 " + DEG + "F"),
    4: ("mmH2O", "millimeters of water at 68 " + DEG + "F"),
    5: ("mmHg", "millimeters of mercury at 0 " + DEG + "C"),
    6: ("psi", "pounds per square inch"),
    7: ("bar", "bars"),
    8: ("mbar", "millibars"),
    9: ("g/cm2", "grams per square centimeter"),
    10: ("kg/cm2", "kilograms per square centimeter"),
    11: ("Pa", "pascals"),
    12: ("kPa", "kilopascals"),
    13: ("Torr", "torr"),
    14: ("atm", "atmospheres"),
    15: ("ft3/min", "cubic feet per minute"),
    16: ("gal/min", "gallons per minute"),
    17: ("L/min", "liters per minute"),
    18: ("ImpGal/min", "imperial gallons per minute"),
    19: ("m3/h", "cubic meters per hour"),
    20: ("ft/s", "feet per second"),
    21: ("m/s", "meters per second"),
    22: ("gal/s", "gallons per second"),
    23: ("Mgal/d", "million gallons per day"),
    24: ("L/s", "liters per second"),
    25: ("ML/d", "million liters per day"),
    26: ("ft3/s", "cubic feet per second"),
    27: ("ft3/d", "cubic feet per day"),
    28: ("m3/s", "cubic meters per second"),
    29: ("m3/d", "cubic meters per day"),
    30: ("ImpGal/h", "imperial gallons per hour"),
    31: ("ImpGal/d", "imperial gallons per day"),
    32: (DEG + "C", "degrees Celsius"),
    33: (DEG + "F", "degrees Fahrenheit"),
    34: (DEG + "R", "degrees Rankine"),
    35: ("K", "kelvin"),
    36: ("mV", "millivolts"),
    37: (OHM, "ohms"),
    38: ("Hz", "hertz"),
    39: ("mA", "milliamperes"),
    40: ("gal", "gallons"),
    41: ("L", "liters"),
    42: ("ImpGal", "imperial gallons"),
    43: ("m3", "cubic meters"),
    44: ("ft", "feet"),
    45: ("m", "meters"),
    46: ("bbl", "barrels"),
    47: ("in", "inches"),
    48: ("cm", "centimeters"),
    49: ("mm", "millimeters"),
    50: ("min", "minutes"),
    51: ("s", "seconds"),
    52: ("h", "hours"),
    53: ("d", "days"),
    54: ("cSt", "centistokes"),
    55: ("cP", "centipoise"),
    56: (MICRO + "S", "microsiemens"),
    57: ("%", "percent"),
    58: ("V", "volts"),
    59: ("pH", "pH"),
    60: ("g", "grams"),
    61: ("kg", "kilograms"),
    62: ("t", "metric tons"),
    63: ("lb", "pounds"),
    64: ("STon", "short tons"),
    65: ("LTon", "long tons"),
    66: ("mS/cm", "millisiemens per centimeter"),
    67: (MICRO + "S/cm", "microsiemens per centimeter"),
    68: ("N", "newtons"),
    69: ("J", "joules"),
    70: ("g/s", "grams per second"),
    71: ("g/min", "grams per minute"),
    72: ("g/h", "grams per hour"),
    73: ("kg/s", "kilograms per second"),
    74: ("kg/min", "kilograms per minute"),
    75: ("kg/h", "kilograms per hour"),
    76: ("kg/d", "kilograms per day"),
    77: ("t/min", "metric tons per minute"),
    78: ("t/h", "metric tons per hour"),
    79: ("t/d", "metric tons per day"),
    80: ("lb/s", "pounds per second"),
    81: ("lb/min", "pounds per minute"),
    82: ("lb/h", "pounds per hour"),
    83: ("lb/d", "pounds per day"),
    84: ("STon/min", "short tons per minute"),
    85: ("STon/h", "short tons per hour"),
    86: ("STon/d", "short tons per day"),
    87: ("LTon/h", "long tons per hour"),
    88: ("LTon/d", "long tons per day"),
    89: ("Dth", "dekatherms"),
    90: ("SGU", "specific gravity units"),
    91: ("g/cm3", "grams per cubic centimeter"),
    92: ("kg/m3", "kilograms per cubic meter"),
    93: ("lb/gal", "pounds per gallon"),
    94: ("lb/ft3", "pounds per cubic foot"),
    95: ("g/mL", "grams per milliliter"),
    96: ("kg/L", "kilograms per liter"),
    97: ("g/L", "grams per liter"),
    98: ("lb/in3", "pounds per cubic inch"),
    99: ("STon/yd3", "short tons per cubic yard"),
    100: (DEG + "Tw", "degrees Twaddell"),
    101: (DEG + "Bx", "degrees Brix"),
    102: (DEG + "B\u00e9 hv", "degrees Baum\u00e9 heavy"),
    103: (DEG + "B\u00e9 lt", "degrees Baum\u00e9 light"),
    104: (DEG + "API", "degrees API"),
    105: ("%Sol/wt", "percent solids per weight"),
    106: ("%Sol/vol", "percent solids per volume"),
    107: (DEG + "Ball", "degrees Balling"),
    108: ("proof/vol", "proof per volume"),
    109: ("proof/mass", "proof per mass"),
    110: ("bu", "bushels"),
    111: ("yd3", "cubic yards"),
    112: ("ft3", "cubic feet"),
    113: ("in3", "cubic inches"),
    114: ("in/s", "inches per second"),
    115: ("in/min", "inches per minute"),
    116: ("ft/min", "feet per minute"),
    117: (DEG + "/s", "degrees per second"),
    118: ("rev/s", "revolutions per second"),
    119: ("rpm", "revolutions per minute"),
    120: ("m/h", "meters per hour"),
    121: ("Nm3/h", "normal cubic meters per hour"),
    122: ("NL/h", "normal liters per hour"),
    123: ("SCFM", "standard cubic feet per minute"),
    124: ("bbl liq", "liquid barrels"),
    125: ("oz", "ounces"),
    126: ("ft lbf", "foot pounds force"),
    127: ("kW", "kilowatts"),
    128: ("kWh", "kilowatt hours"),
    129: ("hp", "horsepower"),
    130: ("ft3/h", "cubic feet per hour"),
    131: ("m3/min", "cubic meters per minute"),
    132: ("bbl/s", "barrels per second"),
    133: ("bbl/min", "barrels per minute"),
    134: ("bbl/h", "barrels per hour"),
    135: ("bbl/d", "barrels per day"),
    136: ("gal/h", "gallons per hour"),
    137: ("ImpGal/s", "imperial gallons per second"),
    138: ("L/h", "liters per hour"),
    139: ("ppm", "parts per million"),
    140: ("Mcal/h", "megacalories per hour"),
    141: ("MJ/h", "megajoules per hour"),
    142: ("Btu/h", "British thermal units per hour"),
    143: (DEG, "degrees"),
    144: ("rad", "radians"),
    145: ("inH2O (60 " + DEG + "F)", "inches of water at 60 " + DEG + "F"),
    146: (MICRO + "g/L", "micrograms per liter"),
    147: (MICRO + "g/m3", "micrograms per cubic meter"),
    148: ("%Cs", "percent consistency"),
    149: ("vol%", "volume percent"),
    150: ("%StmQual", "percent steam quality"),
    151: ("ft in16", "feet, inches and sixteenths of an inch"),
    152: ("ft3/lb", "cubic feet per pound"),
    153: ("pF", "picofarads"),
    154: ("mL/L", "milliliters per liter"),
    155: (MICRO + "L/L", "microliters per liter"),
    156: ("dB", "decibels"),
    160: ("%Plato", "percent Plato"),
    161: ("%LEL", "percent lower explosion level"),
    162: ("Mcal", "megacalories"),
    163: ("k" + OHM, "kilohms"),
    164: ("MJ", "megajoules"),
    165: ("Btu", "British thermal units"),
    166: ("Nm3", "normal cubic meters"),
    167: ("NL", "normal liters"),
    168: ("SCF", "standard cubic feet"),
    169: ("ppb", "parts per billion"),
    235: ("gal/d", "gallons per day"),
    236: ("hL", "hectoliters"),
    237: ("MPa", "megapascals"),
    238: ("inH2O (4 " + DEG + "C)", "inches of water at 4 " + DEG + "C"),
    239: ("mmH2O (4 " + DEG + "C)", "millimeters of water at 4 " + DEG + "C"),
    250: ("", "Not used"),
    252: ("", "Unknown"),
    253: ("", "Special"),
}

# Table 2 codes that every revision of the Common Tables defines and the source lacks: the
# manufacturer-specific range and the reserved code 251. They go to the errata document, whose
# unit entries are added to (or replace) the codes of the same table of the main document.
UNIT_ERRATA = dict(
    [(code, ("", "Manufacturer specific")) for code in range(240, 250)]
    + [(250, ("", "Not used")), (251, ("", "None")), (252, ("", "Unknown")), (253, ("", "Special"))]
)

# ---------------------------------------------------------------------------------------------
# Facts: manufacturer names whose spelling is certain. The source writes NAMESLIKETHIS; a code
# listed here gets this text, every other code keeps the source's spelling.
# ---------------------------------------------------------------------------------------------
MANUFACTURER_NAMES = {
    0x01: "Acromag",
    0x02: "Allen-Bradley",
    0x03: "Ametek",
    0x04: "Analog Devices",
    0x05: "ABB",
    0x06: "Beckman",
    0x07: "Bell Microsensor",
    0x08: "Bourns",
    0x09: "Bristol Babcock",
    0x0A: "Brooks Instrument",
    0x0B: "Chessell",
    0x0C: "Combustion Engineering",
    0x0D: "Daniel Industries",
    0x0E: "Delta",
    0x0F: "Dieterich Standard",
    0x10: "Dohrmann",
    0x11: "Endress+Hauser",
    0x12: "ABB Bailey Fischer and Porter",
    0x13: "Fisher Controls Intl LLC",
    0x14: "Schneider Electric Systems USA Inc",
    0x15: "Fuji",
    0x16: "ABB Hartmann & Braun",
    0x17: "Honeywell",
    0x18: "ITT Barton",
    0x19: "Thermo MeasureTech",
    0x1A: "ABB",
    0x1B: "Leeds & Northrup",
    0x1C: "Leslie",
    0x1D: "M-System Co",
    0x1E: "Measurex",
    0x1F: "Micro Motion",
    0x20: "Moore Industries",
    0x21: "Prime Measurement Products",
    0x22: "Ohkura Electric",
    0x23: "Paine",
    0x24: "Rochester Instrument Systems",
    0x25: "Ronan",
    0x26: "Rosemount",
    0x27: "Peek Measurement",
    0x28: "Actaris Neptune",
    0x29: "Sensall",
    0x2A: "Siemens AG",
    0x2B: "Weed",
    0x2C: "Toshiba",
    0x2D: "Transmation",
    0x2E: "Rosemount Analytical",
    0x2F: "Valmet",
    0x30: "Flowserve",
    0x31: "Varec",
    0x32: "Viatran",
    0x33: "Delta Weed",
    0x34: "Westinghouse",
    0x35: "Xomox",
    0x36: "Azbil Corporation (former Yamatake Corporation)",
    0x37: "Yokogawa",
    0x38: "Nuovo Pignone",
    0x39: "Promac",
    0x3A: "Exac Corporation",
    0x3B: "Mobrey",
    0x3C: "Arcom Control Systems",
    0x3D: "Princo",
    0x3E: "Smar",
    0x3F: "Schneider Electric Systems USA Inc",
    0x40: "Measurement Technology",
    0x41: "Applied System Technologies",
    0x42: "Samson",
    0x43: "Sparling Instruments",
    0x44: "Fireye",
    0x45: "Krohne",
    0x46: "Betz",
    0x47: "Druck",
    0x48: "SOR",
    0x49: "Elcon Instruments",
    0x4A: "Spirax Sarco",
    0x4B: "Termiflex Corporation",
    0x4C: "VAF Instruments",
    0x4D: "Westlock Controls",
    0x4E: "Ametek Drexelbrook",
    0x4F: "Rosemount Tank Radar",
    0x50: "ABB K-Tek",
    0x51: "Sensidyne Inc",
    0x52: "Draeger",
    0x53: "Raytek",
    0x54: "Siemens Milltronics PI",
    0x55: "BTG",
    0x56: "Magnetrol",
    0x57: "Neles Finland Oy",
    0x58: "Siemens Milltronics PI",
    0x59: "Helios",
    0x5A: "Anderson Instrument Company",
    0x5B: "INOR",
    0x5C: "Robertshaw",
    0x5D: "Pepperl+Fuchs",
    0x5E: "Accutech",
    0x5F: "Flow Measurement Inc",
    0x60: "Baumer",
    0x61: "Knick",
    0x62: "VEGA Grieshaber KG",
    0x63: "Temposonics",
    0x64: "Oval",
    0x65: "Masoneilan",
    0x66: "Besta",
    0x67: "Ohmart",
    0x68: "Harold Beck and Sons Inc",
    0x69: "Rittmeyer Instrumentation",
    0x6A: "Rossel Messtechnik",
    0x6B: "WIKA",
    0x6C: "Bopp & Reuther Messtechnik",
    0x6D: "PR Electronics",
    0x6E: "Rotork Process Controls",
    0x6F: "Valcom Srl",
    0x70: "US Electric Motors",
    0x71: "Apparatebau Hundsbach",
    0x72: "Dynisco",
    0x74: "Direct Measurement",
    0x75: "Klay Instruments",
    0x76: "CiDRA Corp",
    0x78: "Buerkert Fluid Control Systems",
    0x79: "Venture Measurement",
    0x7A: "Pondus Instruments",
    0x7C: "GLI",
    0x7D: "Fisher-Rosemount Performance Technologies",
    0x7E: "Paper Machine Components",
    0x7F: "LABOM",
    0x80: "Danfoss",
    0x81: "Turbo",
    0x82: "Tokyo Keiso",
    0x83: "SMC",
    0x84: "Status Instruments",
    0x85: "Huakong",
    0x86: "Autrol by Duon System Co Ltd",
    0x87: "Vortek Instruments LLC",
    0x88: "AG Crosby",
    0x89: "Action Instruments",
    0x8A: "Keystone Controls",
    0x8B: "Thermo Electric Co",
    0x8C: "ISE-Magtech",
    0x8D: "Rueger",
    0x8E: "Mettler Toledo",
    0x8F: "Det-Tronics",
    0x90: "Thermo MeasureTech",
    0x91: "DeZurik",
    0x92: "Phase Dynamics",
    0x93: "Welltech Shanghai",
    0x94: "Enraf",
    0x95: "4tech ASA",
    0x96: "Brandt Instruments",
    0x97: "Nivelco",
    0x98: "Camille Bauer",
    0x99: "Metran",
    0x9A: "Milton Roy Co",
    0x9B: "PMV",
    0x9C: "Turck",
    0x9D: "Panametrics",
    0x9E: "R. Stahl",
    0x9F: "Analytical Technology Inc",
    0xA0: "Fint",
    0xA1: "Berthold",
    0xA2: "InterCorr",
    0xA3: "China BRICONTE Co Ltd",
    0xA4: "Electron Machine",
    0xA5: "Sierra Instruments",
    0xA6: "Fluid Components",
    0xA7: "Solidat",
    0xA8: "Meriam Instrument",
    0xA9: "Invensys",
    0xAA: "S-Products",
    0xAB: "Crane",
    0xAC: "Micromatic Instrument A/S",
    0xAD: "J-Tec Associates",
    0xAE: "Tracerco",
    0xAF: "Agar",
    0xB0: "Phoenix Contact",
    0xB1: "Andean Instruments",
    0xB2: "American Level Instrument",
    0xB3: "Hawk",
    0xB4: "Rotork YTC Limited",
    0xB5: "Pyromation Inc",
    0xB6: "Satron Instruments",
    0xB7: "Biffi",
    0xB8: "Shanghai Automation Instrumentation Co Ltd",
    0xB9: "BD Sensors",
    0xBA: "Andean Instruments",
    0xBB: "Kemotron",
    0xBC: "Aplisens",
    0xBD: "Badger Meter",
    0xBE: "HIMA",
    0xBF: "GP50",
    0xC0: "Kongsberg Maritime",
    0xC1: "ASA SpA",
    0xC2: "Hengesbach",
    0xC3: "Lanlian Instruments",
    0xC4: "Spectrum Controls",
    0xC5: "Kajaani Process Measurements",
    0xC6: "FAFNIR",
    0xC7: "SICK Engineering GmbH",
    0xC8: "JSP Nova Paka",
    0xC9: "Mesacon",
    0xCA: "Spirax Sarco Srl",
    0xCB: "L&J Technologies",
    0xCC: "Tecfluid SA",
    0xCD: "Sailsors Instruments",
    0xCE: "Roost",
    0xCF: "KOSO",
    0xD1: "GE Energy",
    0xD2: "Honeywell Analytics",
    0xD3: "Heinrichs",
    0xD4: "SIC",
    0xD5: "Hach Lange GmbH",
    0xD6: "Exalon Instruments",
    0xD7: "Faure Herman",
    0xD8: "STI Srl",
    0xD9: "Manometr-Kharkiv",
    0xDA: "Dalian Instruments",
    0xDB: "Spectrex",
    0xDC: "SIPAI Instruments",
    0xDD: "Advanced Flow",
    0xDE: "Rexa",
    0xDF: "General Monitors by MSA",
    0xF9: "FieldComm Group",
    0x6006: "Bartec",
    0x6007: "Detcon",
    0x6008: "MSA",
    0x6009: "Metroval",
    0x600C: "KSB",
    0x600E: "Net Safety",
    0x6010: "Supcon",
    0x6011: "DKK-TOA",
    0x6012: "Dwyer Instruments Inc",
    0x6013: "Finetek",
    0x6014: "TopWorx Inc",
    0x6016: "Dust Networks",
    0x6017: "Forbes Marshall",
    0x6019: "Pepperl+Fuchs",
    0x601E: "Microcyber Corporation",
    0x6020: "ifm prover GmbH",
    0x6021: "Flexim",
    0x6022: "Tokyo Keiki Inc",
    0x6024: "Skoflo Industries Inc",
    0x6025: "StoneL Corporation",
    0x6027: "BEKA Associates",
    0x6029: "Pulsar",
    0x602D: "Enotec GmbH",
    0x602F: "Kurz Instruments",
    0x6031: "Crowcon",
    0x6032: "Georgin",
    0x6033: "Eldridge Products",
    0x6036: "Armstrong Intl",
    0x6037: "Hitachi High-Tech",
    0x6039: "Fluidwell",
    0x603A: "Mecon",
    0x603B: "Fox Thermal Inst",
    0x603D: "Anton Paar",
    0x6041: "Softing",
    0x6045: "Thorsis Technologies GmbH",
    0x6049: "United Electric",
    0x604D: "Oldham",
    0x6051: "Nivis LLC",
    0x6052: "SKF USA",
    0x6054: "Hollysys",
    0x6055: "GF Signet",
    0x6057: "Sierra Monitor",
    0x6058: "Schneider Electric Systems USA Inc",
    0x6059: "Emerson",
    0x605B: "Riken Keiki",
    0x605E: "Hydac Electronic",
    0x605F: "Gneuss",
    0x6061: "Roxar",
    0x6063: "Hamilton Bonaduz",
    0x6069: "Scott Safety",
    0x607C: "AUMA",
    0x607D: "Maxim Integrated",
    0x607E: "Novus Automation",
    0x607F: "Elster-Instromet",
    0x6080: "Mistras Group Inc",
    0x6081: "Gefran SpA",
    0x6082: "LumaSense Technologies",
    0x6086: "Euromag International Srl",
    0x6087: "Permasense",
    0x608C: "JUMO GmbH & Co KG",
    0x608F: "New Cosmos Electric",
    0x6096: "Precision Digital",
    0x609B: "Norgren",
    0x609D: "Chromalox",
    0x60B0: "Texas Instruments",
    0x60B7: "Sensia",
    0x60B8: "Hoerbiger",
    0x60BD: "Horiba Advanced Techno",
    0x60CE: "Festo SE & Co KG",
    0x60D4: "Onicon Inc",
    0x60DD: "Kobold Messring",
    0x60E1: "Balluff",
    0x60E7: "Barksdale Control Products",
    0x60EB: "NIVUS",
    0x6101: "Rotork",
    0x6103: "Wandfluh",
    0x6109: "Greyline",
    0x610A: "Delta Controls",
    0x6112: "Tek-Trol",
    0x611D: "Molex",
    0x6132: "Rheonik",
    0x6136: "GEM\u00dc",
    0x613A: "Binder GmbH",
    0x613B: "Micropack",
    0x613C: "Johnson Controls",
    0x6150: "Skoflo Industries Inc",
}

# Maker texts of the device-type list that differ from the manufacturer list's spelling.
MAKER_ALIASES = {
    "SIEMENSMILLTRONICSPI": "SIEMENSMILLTRONICSP1",
    "ELEMER": "LLCSPEELEMER",
    "EUROMAGINTERNATIONALSRI": "EUROMAGINTERNATIONALSRL",
    "SWAN": "SWANANALYTICALINSTRUMENTS",
    "KANEKOSANGYOSIC": "KANEKOSANGYO",
    "SENSEELECTRONICALTDA": "SENSE",
}

# ---------------------------------------------------------------------------------------------
# Generic tables: source table name -> (table id as the Common Tables print it, title).
# The source's own reference text is checked against the id, except where it is known wrong.
# ---------------------------------------------------------------------------------------------
GENERIC_TABLES = [
    ("TransferFunctionCodes", "3", "Transfer Function Codes"),
    ("AlarmSelectionCodes", "6", "Alarm Selection Codes"),
    ("WriteProtectCodes", "7", "Write Protect Codes"),
    ("PhysicalSignalingCodes", "10", "Physical Signaling Codes"),
    ("OperatingModeCodes", "14", "Operating Mode Codes"),
    ("LoopCurrentModeCodes", "16", "Loop Current Mode Codes"),
    ("LockDeviceCodes", "18", "Lock Device Codes"),
    ("WriteDeviceVariableCodes", "19", "Write Device Variable Codes"),
    ("DeviceVariableFamilyCode", "20", "Device Variable Family Codes"),
    ("DeviceVariableClassificationCodes", "21", "Device Variable Classification Codes"),
    ("TrimPointCodes", "22", "Trim Point Codes"),
    ("TimeSetCodes", "38", "Time Set Codes"),
    # The source's reference names table 8 (copied from the manufacturer list); device profile
    # codes are table 57.
    ("DeviceProfileCodes", "57", "Device Profile Codes"),
    ("SquawkControlCodes", "66", "Squawk Control Codes"),
]
REFERENCE_KNOWN_WRONG = {"DeviceProfileCodes"}

# Tables laid out in their own members (or built into the program): listed with no entries.
LAYOUT_ONLY_TABLES = [
    ("1", "Expanded Device Type Codes"),
    ("2", "Engineering Unit Codes"),
    ("8", "Manufacturer Identification Codes"),
]

# Words whose spelling survives sentence case.
KEEP_WORDS = {
    "hart": "HART",
    "ip": "IP",
    "wirelesshart": "WirelessHART",
    "rs": "RS",
    "io": "I/O",
    "pid": "PID",
    "ph": "pH",
    "bell": "Bell",
    "api": "API",
    "notused": "not used",
}


def sentence_case(text):
    words = text.split()
    out = []
    for word in words:
        kept = KEEP_WORDS.get(word.lower())
        out.append(kept if kept else word.lower())
    result = " ".join(out)
    result = re.sub(r"\bHART IP\b", "HART-IP", result)
    result = re.sub(r"\bRS (\d+)\b", r"RS-\1", result)
    result = re.sub(r"\s*/\s*", "/", result)
    if result and result[0].islower() and not result.startswith("pH"):
        result = result[0].upper() + result[1:]
    return result


def plain_entry_text(field):
    """The source text of one code without the code number that the source adds to repeated rows."""
    value = field["value"]
    text = field["loggingValue"].strip()
    text = re.sub(r"\s*\(%d\)$" % value, "", text)
    text = re.sub(r"^%d\s+" % value, "", text)
    return sentence_case(text)


def collapse_entries(rows):
    """rows: [(code, text)] sorted by code -> entries with runs of one text joined into ranges."""
    entries = []
    for code, text in rows:
        if entries and entries[-1]["last"] + 1 == code and entries[-1]["text"] == text:
            entries[-1]["last"] = code
        else:
            entries.append({"first": code, "last": code, "text": text})
    result = []
    for entry in entries:
        if entry["first"] == entry["last"]:
            code = str(entry["first"])
        else:
            code = "%d-%d" % (entry["first"], entry["last"])
        result.append({"code": code, "text": entry["text"]})
    return result


def table_reference_id(reference):
    match = re.search(r"\bTable ((?:[A-Z]-)?\d+(?:\.\d+)?)\b", reference or "")
    return match.group(1) if match else None


# ---------------------------------------------------------------------------------------------
# Errata: tables whose source rows are wrong in substance, not only in letter case.
# ---------------------------------------------------------------------------------------------
def corrected_transfer_functions(rows):
    fixes = {
        6: "Square root with cutoff based on differential pressure orifice plate",
        10: "Equal percentage 1:25",
        11: "Equal percentage 1:33",
        12: "Equal percentage 1:50",
        15: "Quick open 1:25",
        16: "Quick open 1:33",
        17: "Quick open 1:50",
    }
    corrected = []
    for code, text in rows:
        if code in fixes:
            text = fixes[code]
        else:
            # The source lost the decimal point of the hyperbolic shape factors (0.10 .. 5.00).
            match = re.match(r"^Hyperbolic shape factor (\d)(\d\d)$", text)
            if match:
                text = "Hyperbolic shape factor %s.%s" % (match.group(1), match.group(2))
        corrected.append((code, text))
    return corrected


def corrected_device_variable_families(rows):
    fixes = {7: "Simple PID control"}
    return [(code, fixes.get(code, text)) for code, text in rows]


ERRATA = {
    "3": corrected_transfer_functions,
    "20": corrected_device_variable_families,
}

# Tables that the source lacks altogether, written out by hand in the document's sentence case:
# table id -> (title, [(code text, text)]). They go to the errata document as tables of their own.
# Bit tables give their codes as hexadecimal masks.
ADDED_TABLES = {
    "9": ("Burst Mode Control Codes", [
        ("0", "Off"),
        ("1", "Enable on token-passing data link layer only"),
        ("2", "Enable on TDMA data link layer"),
        ("3", "Enable on TDMA and token-passing data link layers"),
        ("4", "Enable on HART-IP"),
    ]),
    "11": ("Flag Assignments", [
        ("0x01", "Multi-sensor field device"),
        ("0x02", "EEPROM control"),
        ("0x04", "Protocol bridge device"),
        ("0x08", "IEEE 802.15.4 2.4 GHz DSSS with O-QPSK modulation"),
        ("0x40", "C8PSK capable field device"),
        ("0x80", "C8PSK in multi-drop only"),
    ]),
    "17": ("Extended Device Status", [
        ("0x01", "Maintenance required"),
        ("0x02", "Device variable alert"),
        ("0x04", "Critical power failure"),
        ("0x08", "Failure"),
        ("0x10", "Out of specification"),
        ("0x20", "Function check"),
    ]),
}


# ---------------------------------------------------------------------------------------------
# Building
# ---------------------------------------------------------------------------------------------
def source_revision(tables):
    revisions = set()
    for table in tables:
        match = re.search(r"TS20183 version ([0-9.]+)", table.get("reference") or "")
        if match:
            revisions.add(match.group(1))
    if len(revisions) != 1:
        raise SystemExit("cannot tell the source revision: %r" % sorted(revisions))
    return revisions.pop()


def build_manufacturers(table):
    rows = []
    by_plain_name = defaultdict(list)
    for field in table["fields"]:
        code = field["value"]
        plain = re.sub(r"^\d+\s+", "", field["loggingValue"].strip())
        by_plain_name[plain].append(code)
        # 0 and the expansion codes 0xE0..0xEF are answered by fixed texts, never by a row.
        if code == 0 or 0xE0 <= code <= 0xEF:
            continue
        rows.append((code, MANUFACTURER_NAMES.get(code, plain)))
    rows.sort()
    codes = [code for code, _ in rows]
    if len(codes) != len(set(codes)):
        raise SystemExit("manufacturer codes repeat")
    return rows, by_plain_name


def resolve_maker(text, by_plain_name):
    """Split 'MODEL MAKER' into (model, candidate manufacturer codes)."""
    if text.startswith("FieldComm Group "):
        return text[len("FieldComm Group "):], by_plain_name["FIELDCOMMGROUP"]
    head, _, maker = text.rpartition(" ")
    maker = MAKER_ALIASES.get(maker, maker)
    if maker in by_plain_name:
        return head, by_plain_name[maker]
    # Some makers were split at a blank and glued to the model: match the tail of the whole text.
    joined = text.replace(" ", "")
    best = ""
    for name in by_plain_name:
        if joined.endswith(name) and len(name) > len(best):
            best = name
    if best:
        return joined[: len(joined) - len(best)], by_plain_name[best]
    return head, []


def build_device_types(table, by_plain_name, manufacturer_names):
    device_types = []
    unresolved = []
    for field in sorted(table["fields"], key=lambda f: f["value"]):
        code = field["value"]
        text = field["loggingValue"].strip()
        model, candidates = resolve_maker(text, by_plain_name)
        # The source adds the decimal code in front of model names that repeat.
        model = re.sub(r"^%d\s+" % code, "", model).strip()
        high = code >> 8
        company = 0
        if len(candidates) == 1:
            company = candidates[0]
        elif high in candidates:
            company = high
        elif candidates:
            # One company listed under several codes: take a code of the width its types use.
            wide = [c for c in candidates if c > 0xFF]
            narrow = [c for c in candidates if c <= 0xFF]
            pool = wide if code >= 0xE000 and wide else (narrow or wide)
            company = min(pool)
        if not candidates:
            unresolved.append((code, text))
        name = manufacturer_names.get(company, "")
        if not name:
            name = text.rpartition(" ")[2]
        device_types.append({
            "code": code,
            "companyCode": company,
            "description": model,
            "company": name,
        })
    return device_types, unresolved


def build_unit_table(table):
    units = []
    for field in sorted(table["fields"], key=lambda f: f["value"]):
        code = field["value"]
        if code not in UNIT_FACTS:
            raise SystemExit("unit code %d has no symbol and description in UNIT_FACTS" % code)
        symbol, description = UNIT_FACTS[code]
        units.append({"code": code, "symbol": symbol, "description": description})
    return units


def build_unit_errata(units):
    """The errata entries of Table 2 that the main document lacks or spells differently."""
    present = {unit["code"]: (unit["symbol"], unit["description"]) for unit in units}
    return [{"code": code, "symbol": symbol, "description": description}
            for code, (symbol, description) in sorted(UNIT_ERRATA.items())
            if present.get(code) != (symbol, description)]


def build_generic_tables(by_name):
    main_tables = []
    errata_tables = []
    for source_name, table_id, title in GENERIC_TABLES:
        table = by_name[source_name]
        reference_id = table_reference_id(table.get("reference"))
        if source_name not in REFERENCE_KNOWN_WRONG and reference_id != table_id:
            raise SystemExit("%s: reference %r does not name table %s"
                             % (source_name, table.get("reference"), table_id))
        rows = [(f["value"], plain_entry_text(f)) for f in sorted(table["fields"], key=lambda f: f["value"])]
        main_tables.append({"id": table_id, "title": title, "entries": collapse_entries(rows)})
        if table_id in ERRATA:
            errata_tables.append({"id": table_id, "title": title,
                                  "entries": collapse_entries(ERRATA[table_id](rows))})
    for table_id, title in LAYOUT_ONLY_TABLES:
        main_tables.append({"id": table_id, "title": title, "entries": []})
    present = {table["id"] for table in main_tables}
    for table_id, (title, rows) in ADDED_TABLES.items():
        if table_id in present:
            raise SystemExit("table %s is in the source now: drop it from ADDED_TABLES" % table_id)
        errata_tables.append({"id": table_id, "title": title,
                              "entries": [{"code": code, "text": text} for code, text in rows]})

    def order(table):
        match = re.match(r"^(\d+)", table["id"])
        return (int(match.group(1)) if match else 1 << 30, table["id"])

    main_tables.sort(key=order)
    errata_tables.sort(key=order)
    return main_tables, errata_tables


# ---------------------------------------------------------------------------------------------
# Writing
# ---------------------------------------------------------------------------------------------
def dumps(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def write_document(path, members):
    """One member per line; arrays and objects of records with one record per line."""
    lines = ["{"]
    items = list(members.items())
    for index, (key, value) in enumerate(items):
        comma = "," if index + 1 < len(items) else ""
        if isinstance(value, list) and value and isinstance(value[0], dict):
            lines.append("  %s: [" % dumps(key))
            for row_index, row in enumerate(value):
                row_comma = "," if row_index + 1 < len(value) else ""
                lines.append("    %s%s" % (dumps(row), row_comma))
            lines.append("  ]%s" % comma)
        elif isinstance(value, dict) and value and all(isinstance(v, list) for v in value.values()):
            lines.append("  %s: {" % dumps(key))
            sub_items = list(value.items())
            for sub_index, (sub_key, rows) in enumerate(sub_items):
                sub_comma = "," if sub_index + 1 < len(sub_items) else ""
                lines.append("    %s: [" % dumps(sub_key))
                for row_index, row in enumerate(rows):
                    row_comma = "," if row_index + 1 < len(rows) else ""
                    lines.append("      %s%s" % (dumps(row), row_comma))
                lines.append("    ]%s" % sub_comma)
            lines.append("  }%s" % comma)
        else:
            lines.append("  %s: %s%s" % (dumps(key), dumps(value), comma))
    lines.append("}")
    text = "\n".join(lines) + "\n"
    json.loads(text)  # the writer must produce valid JSON
    with open(path, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(text)


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in "\\\"":
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def write_manufacturer_source(path, rows, licence_text, revision):
    lines = [
        "// Generated by tools/generate_hart_common_tables.py; do not edit by hand.",
        "//",
        "// Manufacturer identification codes of the HART Common Tables (source revision %s)," % revision,
        "// from " + SOURCE_DESCRIPTION + ",",
        "// names re-cased where their spelling is certain. The source's licence notice:",
        "//",
    ]
    for line in licence_text.strip("\n").splitlines():
        lines.append(("// " + line.strip()).rstrip())
    lines += [
        "",
        '#include "hart_manufacturer_codes.h"',
        "",
        "// Sorted by ascending code, no code twice: the lookup searches by bisection.",
        "const HartManufacturerCode kManufacturerCodes[] = {",
    ]
    for code, name in rows:
        lines.append("    {0x%04X, %s}," % (code, c_string(name)))
    lines += [
        "};",
        "",
        "const int kManufacturerCodeRowCount = int(sizeof(kManufacturerCodes) / sizeof(kManufacturerCodes[0]));",
        "",
    ]
    with open(path, "w", encoding="utf-8", newline="\n") as handle:
        handle.write("\n".join(lines))


def write_licence_notice(path, licence_text, revision):
    header = (
        "HART Common Tables data of Corvane\n"
        "==================================\n\n"
        "common_tables_27.json, common_tables_27_errata.json and protocol/hart_manufacturer_codes.cpp\n"
        "are generated by tools/generate_hart_common_tables.py from the code tables of the HART\n"
        "Common Tables (FieldComm Group TS20183, revision %s) in\n"
        "%s,\n"
        "published under the following licence. Unit symbols and descriptions, manufacturer name spelling,\n"
        "sentence case and the corrected and added tables of the errata document are Corvane's own edits.\n\n"
        "----------------------------------------------------------------------------------------\n"
    ) % (revision, SOURCE_DESCRIPTION)
    with open(path, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(header + licence_text.strip("\n") + "\n")


def main(argv):
    source_path = argv[1] if len(argv) > 1 else DEFAULT_SOURCE
    licence_path = os.path.join(os.path.dirname(os.path.abspath(source_path)), "LICENSE.txt")
    with open(source_path, encoding="utf-8") as handle:
        tables = json.load(handle)
    with open(licence_path, encoding="utf-8") as handle:
        licence_text = handle.read()
    by_name = {table["name"]: table for table in tables}
    revision = source_revision(tables)

    manufacturers, by_plain_name = build_manufacturers(by_name["ManufacturerIdentificationCodes"])
    manufacturer_names = dict(manufacturers)
    device_types, unresolved = build_device_types(by_name["ExpandedDeviceTypeCodes"],
                                                  by_plain_name, manufacturer_names)
    units = build_unit_table(by_name["EngineeringUnitCodes"])
    main_tables, errata_tables = build_generic_tables(by_name)

    resource_dir = os.path.join(REPO_ROOT, "resources", "hart")
    os.makedirs(resource_dir, exist_ok=True)
    notice = "See LICENSE.common-tables.txt beside this file (BSD 3-Clause, Battelle Energy Alliance, LLC)."
    write_document(os.path.join(resource_dir, "common_tables_27.json"), {
        "designation": "HART Common Tables (FCG TS20183)",
        "sourceRevision": revision,
        "source": SOURCE_DESCRIPTION,
        "licence": notice,
        "tableCount": len(main_tables),
        "deviceTypes": device_types,
        "unitTables": {"2": units},
        "tables": main_tables,
    })
    write_document(os.path.join(resource_dir, "common_tables_27_errata.json"), {
        "designation": "HART Common Tables (FCG TS20183), corrected tables",
        "sourceRevision": revision,
        "licence": notice,
        "unitTables": {"2": build_unit_errata(units)},
        "tables": errata_tables,
    })
    write_licence_notice(os.path.join(resource_dir, "LICENSE.common-tables.txt"), licence_text, revision)
    write_manufacturer_source(os.path.join(REPO_ROOT, "protocol", "hart_manufacturer_codes.cpp"),
                              manufacturers, licence_text, revision)

    print("source revision %s: %d manufacturers, %d device types (%d without a known maker), "
          "%d units, %d tables (%d corrected or added)"
          % (revision, len(manufacturers), len(device_types), len(unresolved), len(units),
             len(main_tables), len(errata_tables)))
    for code, text in unresolved:
        print("  device type 0x%04X without a known maker: %s" % (code, text))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
