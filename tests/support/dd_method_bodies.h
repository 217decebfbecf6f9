#pragma once

// METHOD bodies of hostile shapes for the tests and benchmarks of METHOD runs: loops nested one
// inside the other, and long sums.

#include <QString>

// `levels` do-while loops, one inside the other, each of `passes` passes (counted in the locals
// l0, l1, ...), around the statements `inner`.
QString ddMethodNestedLoops(int levels, int passes, const QString& inner);

// The expression "i + 1 + 1 ...": the local i and `terms` more terms, 2 * terms + 1 operations.
QString ddMethodLongSum(int terms);
