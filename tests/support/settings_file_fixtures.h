#pragma once

// Settings file contents for tests, written the way the settings object writes them: values in the
// "@Variant(...)" form from serialized bytes (nested lists of any depth without building them), and
// files that a settings object reads as they are but writes back larger.

#include <QByteArray>
#include <QVariant>

// The INI text of a "@Variant(...)" value holding `serialized` (a value serialized with its type,
// in the stream version of Qt 4.0), with the escapes that the settings object reads back: printable
// bytes as they are, others as "\0" or "\xNN".
QByteArray settingsVariantValue(const QByteArray& serialized);

// `value` serialized with its type as the settings object does for "@Variant(...)".
QByteArray settingsSerializedVariant(const QVariant& value);

// A list holding a list ... `depth` lists in all, the innermost empty, serialized.
QByteArray settingsSerializedNestedLists(int depth);

// A section without a name ("[General]") of `groups` keys, each of a group of its own, one line a
// key ("g1/k=1"): the settings object writes each group back as a section on three lines (its
// header, the key, and an empty line). In a named section the group would stay in the key.
QByteArray settingsGroupsGrowingOnRewrite(int groups);

// One key whose value is `count` raw bell characters, read as they are: the settings object writes
// each back as "\a", two bytes for one.
QByteArray settingsControlCharactersGrowingOnRewrite(qsizetype count);
