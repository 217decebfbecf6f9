#pragma once

#include <QtGlobal>

// One row of the built-in manufacturer table: a manufacturer identification code of the HART
// Common Tables and the manufacturer's name as UTF-8 text.
struct HartManufacturerCode
{
    quint16 code;
    const char* name;
};

// The built-in manufacturer table (generated into hart_manufacturer_codes.cpp by
// tools/generate_hart_common_tables.py), sorted by ascending code with no code twice.
extern const HartManufacturerCode kManufacturerCodes[];
extern const int kManufacturerCodeRowCount;
