#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One package of the managed DD library.
struct DdLibraryRecord
{
    QString id;              // SHA-256 of the package's zip archive, 64 hexadecimal digits
    QString managedPath;     // path of the managed copy
    QString displayName;
    QString identitySummary;
    qint64 archiveSize = 0;  // bytes
    QString routeKey;        // navigation route of the package's workspace; never stored
};

// The library list as compact JSON: {"packages":[...],"schemaVersion":1}, keys sorted.
QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records);

// The same list, followed by the package entries of `stored` (a list as read before) that do not
// decode to a record (a bad id, a blank managed path), exactly as they are there: a store never
// loses an entry that one damaged character made unreadable. Repeats of an id are not carried.
QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records, const QByteArray& stored);

// Reads the library list. Unusable package entries (bad id, blank managed path, repeated id) are
// left out and counted in skipped. On failure the list is empty, the count 0 and error says why.
bool deserializeDdLibraryMetadata(const QByteArray& json, QList<DdLibraryRecord>* records,
                                  int* skipped, QString* error);
