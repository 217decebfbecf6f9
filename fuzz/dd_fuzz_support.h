#pragma once

// Helpers of the DD reader fuzz targets: the input written as a file of a given name (the readers
// take paths), and symbol rows for the pattern readers to look for.

#include "dd_catalog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

inline const QString kFuzzRevision = QStringLiteral("0A/01");

// A folder for the input files that lives as long as the process: in memory where the system
// has a memory file system (a file rewritten on a disk may be flushed on every input).
inline QString fuzzInputFolder()
{
    static QTemporaryDir* directory = [] {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        if (memory.isDir() && memory.isWritable())
            return new QTemporaryDir(QStringLiteral("/dev/shm/corvane-fuzz-XXXXXX"));
        return new QTemporaryDir();
    }();
    return directory->path();
}

// Writes the bytes to a file of this name in the input folder; the path, or an empty text when
// writing failed.
inline QString writeFuzzInput(const QString& fileName, const QByteArray& bytes)
{
    const QString path = QDir(fuzzInputFolder()).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

inline DdSymbol fuzzSymbol(const QString& kind, const QString& name, uint id, const QString& revision = kFuzzRevision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

// Bounds the work of one input: larger inputs teach the readers nothing new.
constexpr size_t kMaxFuzzInputBytes = 1 << 20;
