#pragma once

// The values of a settings file as the INI value reader finds them, for the tests and the fuzz
// target that compare them with what a settings object reads: each value as the list of its
// elements, the file given to the reader in pieces of `piece` bytes.

#include "settings_ini_values.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

inline QList<QStringList> settingsIniValueLists(const QByteArray& content, qsizetype piece, qsizetype keep)
{
    QList<QStringList> values;
    QStringList elements;
    SettingsIniValueReader reader(keep, [&values, &elements](const QString& text, bool, bool last) {
        elements.append(text);
        if (last) {
            values.append(elements);
            elements.clear();
        }
    });
    for (qsizetype at = 0; at < content.size(); at += piece) {
        reader.read(QByteArrayView(content).sliced(at, qMin(piece, content.size() - at)));
    }
    reader.finish();
    return values;
}
