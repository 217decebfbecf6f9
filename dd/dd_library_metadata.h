#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <limits>

// One package of the managed DD library.
struct DdLibraryRecord
{
    QString id;              // SHA-256 of the package's zip archive, 64 hexadecimal digits (or an
                             // unidentified package's id, below)
    QString managedPath;     // path of the managed copy
    QString displayName;
    QString identitySummary;
    qint64 archiveSize = 0;  // bytes
    QString routeKey;        // navigation route of the package's workspace; never stored
};

// A package of older settings whose archive has not been read yet is kept under "path-" and the
// SHA-256 of its path text, until opening it reads the archive and gives it its content id. No
// content id has this form, and a reader that does not know it keeps the entry as one it cannot
// decode.
QString unidentifiedDdPackageId(const QString& path);
// Whether `id` has the form of a package id: a content id or an unidentified package's id.
bool isValidDdPackageId(const QString& id);
bool isUnidentifiedDdPackageId(const QString& id);

// The library list as compact JSON: {"packages":[...],"schemaVersion":1}, keys sorted.
QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records);

// The same list, followed by the package entries of `stored` (a list as read before) that do not
// decode to a record (a bad id, a blank managed path) or repeat the id of an earlier one (in any
// letter case), exactly as they are there: a store never loses an entry that one damaged character
// made unreadable, nor the second entry of an id, which may name the usable file.
QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records, const QByteArray& stored);

// The package entries of `stored` that do not decode, each as compact JSON, in their order.
QList<QByteArray> undecodableDdLibraryEntries(const QByteArray& stored);
// The package entries of `stored` that a store keeps as they are: those that do not decode and
// those that repeat the id of an earlier record, each as compact JSON, in their order.
QList<QByteArray> keptDdLibraryEntries(const QByteArray& stored);

// `stored` without the kept package entries (keptDdLibraryEntries) whose compact JSON is `entry`;
// everything else as it was. `stored` itself when it is not a readable list.
QByteArray withoutUndecodableDdLibraryEntry(const QByteArray& stored, const QByteArray& entry);

// The display names that older settings kept by content id, beside a library list: `stored` with
// `names` as its older names (an empty list when `stored` is none), and the name of `id` in them.
// A store keeps them (from its `stored`) while the library holds a package not identified yet.
// Older settings may hold any number of names, while only the packages not identified yet take one:
// a list keeps at most kOlderDdDisplayNamesPerPackage names per such package (`maxNames` here) and
// kMaxOlderDdDisplayNameChars characters of them in all, the first in key order; the rest are
// dropped (never a record), so the names never make the library too large to store.
constexpr qint64 kOlderDdDisplayNamesPerPackage = 4;
constexpr qint64 kMaxOlderDdDisplayNameChars = 256 * 1024;
QByteArray ddLibraryMetadataWithOlderNames(const QByteArray& stored, const QMap<QString, QString>& names,
                                           qint64 maxNames = std::numeric_limits<qint64>::max());
QString olderDdDisplayName(const QByteArray& stored, const QString& id);

// Reads the library list. Unusable package entries (bad id, blank managed path, repeated id) are
// left out and counted in skipped (and kept by every store, see above). On failure the list is
// empty, the count 0 and error says why.
bool deserializeDdLibraryMetadata(const QByteArray& json, QList<DdLibraryRecord>* records,
                                  int* skipped, QString* error);
