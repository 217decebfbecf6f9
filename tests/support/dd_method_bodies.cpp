/*
 * Assembles METHOD source text by concatenation; zero levels or zero terms leave just the core
 * text.
 */
#include "dd_method_bodies.h"

QString ddMethodNestedLoops(int levels, int passes, const QString& inner)
{
    QString body;
    for (int level = 0; level < levels; ++level)
        body += QStringLiteral("l%1 = 0; do {\n").arg(level);
    body += inner;
    // Runs downwards so that the innermost loop is closed first.
    for (int level = levels - 1; level >= 0; --level)
        body += QStringLiteral("\nl%1 += 1; } while (l%1 < %2);").arg(level).arg(passes);
    return body;
}

QString ddMethodLongSum(int terms)
{
    return QStringLiteral("i") + QStringLiteral(" + 1").repeated(terms);
}
