/*
 * Formats numbers as zero-padded hexadecimal; the upper-case form converts the lower-case one.
 */
#include "hart_bytes.h"

QString hexDigits(quint64 value, int width)
{
    return lowerHexDigits(value, width).toUpper();
}

QString lowerHexDigits(quint64 value, int width)
{
    return QString::number(value, 16).rightJustified(width, QLatin1Char('0'));
}
