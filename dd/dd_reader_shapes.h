#pragma once

// Variable shapes as the readers look them up, and the texts of one source file.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QHash>
#include <QList>
#include <QString>

namespace dd_internal {

// The type word of a compiled type code; a null string for unknown codes.
QString variableTypeName(quint8 code);

// The shapes the readers of compiled files look up, indexed once per load and followed as shapes
// are added: the positions of the shapes of each revision scope and name, in list order, and the
// name of the first shape of each id of a revision scope. A shape's name, id and
// revision never change once it is in the list.
class DdReaderShapes
{
public:
    DdReaderShapes() = default;
    DdReaderShapes(const DdReaderShapes&) = delete;  // it points into its own tables
    DdReaderShapes& operator=(const DdReaderShapes&) = delete;
    DdReaderShapes(DdReaderShapes&&) = default;
    DdReaderShapes& operator=(DdReaderShapes&&) = default;

    // Indexes the shapes added to the list since the last call (all of them after a list that no
    // longer holds the last shape indexed where it was).
    void follow(const QList<DdShape>& shapes);
    QList<qsizetype> positions(const QString& scope, const QString& name) const;
    // positions(scope, name) of the list as follow() last saw it, for a caller that appends a shape
    // of that scope and name when there are none: this one lookup makes the name's entry, which
    // the next follow() takes that shape into.
    QList<qsizetype> positionsBeforeAppend(const QString& scope, const QString& name);
    // The name of the first shape of each id of the scope, of the list as follow() last saw it
    // (which must still be there).
    QHash<uint, QString> firstNamesById(const QString& scope);

private:
    struct Chain
    {
        qsizetype first = -1;
        qsizetype last = -1;
    };
    qsizetype m_count = 0;
    DdShape m_last;  // the id, name and revision of the last shape indexed
    QHash<QString, QHash<QString, Chain>> m_byName;  // by scope, then name: the first and last position
    QList<qsizetype> m_next;                          // the next position of the same scope and name
    QHash<QString, QHash<uint, QString>> m_byId;      // by scope, then id: the first name
    qsizetype m_idCount = 0;                          // the shapes m_byId holds
    const QList<DdShape>* m_shapes = nullptr;         // the list follow() last saw
    // The table of the scope of the last shape indexed, while no other scope has been added.
    QHash<QString, Chain>* m_scopeByName = nullptr;
    // The entry positionsBeforeAppend() made or found, for a shape at m_count, in the table of
    // its scope; no other entry has been made since.
    Chain* m_nextChain = nullptr;
    const QHash<QString, Chain>* m_nextChainScope = nullptr;
    QString m_nextChainName;
};

}  // namespace dd_internal
