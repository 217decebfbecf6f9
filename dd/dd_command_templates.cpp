// Compiled DD files: command records (number, operation, request and reply items with their bit
// masks) and the completion of records that borrow their items from another command record.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_command_templates.h"
#include "dd_file_bytes.h"
#include "dd_name_patterns.h"
#include "dd_reader_symbols.h"
#include "dd_record_extents.h"
#include "dd_revision_keys.h"
#include "dd_seeded_hash.h"
#include "hart_bytes.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <cstring>
#include <utility>

using namespace dd_internal;

namespace {

constexpr int kMaxNameBytes = 126;
constexpr int kMaxHeadDistance = 256;
constexpr quint8 kItemListByte = 0xCE;
constexpr quint8 kItemReferenceByte = 0x0C;
constexpr uint kReplyMarkerA = 150;
constexpr uint kReplyMarkerB = 151;

// A base-128 value that must end before `limit`, as if the data stopped there.
bool readBase128Within(const QByteArray& data, qsizetype offset, qsizetype limit, int* value, int* length)
{
    if (offset < 0 || offset >= limit || offset > INT_MAX)
        return false;
    int v = 0;
    int n = 0;
    if (!readBase128Value(data, int(offset), &v, &n) || offset + n > limit)
        return false;
    *value = v;
    *length = n;
    return true;
}

// Index of `byte` in [from, end) of data; -1 when absent.
qsizetype indexOfByteWithin(const QByteArray& data, quint8 byte, qsizetype from, qsizetype end)
{
    if (from < 0)
        from = 0;
    if (from >= end)
        return -1;
    const void* hit = std::memchr(data.constData() + from, byte, size_t(end - from));
    return hit ? static_cast<const char*>(hit) - data.constData() : -1;
}

// The mask of the first pair of each id in one item-list block: a few kept in place, a table once
// there are more.
class FirstMasks
{
public:
    // Keeps the mask unless the id has one already.
    void keepFirst(uint id, quint64 mask)
    {
        if (m_table.isEmpty()) {
            for (const auto& pair : std::as_const(m_few)) {
                if (pair.first == id)
                    return;
            }
            if (m_few.size() < kFew) {
                m_few.append({id, mask});
                return;
            }
            for (const auto& pair : std::as_const(m_few))
                m_table.insert(pair.first, pair.second);
        }
        if (!m_table.contains(id))
            m_table.insert(id, mask);
    }
    // The mask kept for the id; 0 when none.
    quint64 value(uint id) const
    {
        if (!m_table.isEmpty())
            return m_table.value(id, 0);
        for (const auto& pair : m_few) {
            if (pair.first == id)
                return pair.second;
        }
        return 0;
    }

private:
    static constexpr int kFew = 16;
    QVarLengthArray<std::pair<uint, quint64>, kFew> m_few;
    QHash<uint, quint64> m_table;
};

bool isReplyMarker(uint id)
{
    return id == kReplyMarkerA || id == kReplyMarkerB;
}

bool holdsPayloadId(const QList<uint>& ids)
{
    for (uint id : ids) {
        if (!isReplyMarker(id))
            return true;
    }
    return false;
}

bool blocksHoldPayloadId(const QList<QList<uint>>& blocks)
{
    for (const QList<uint>& block : blocks) {
        if (holdsPayloadId(block))
            return true;
    }
    return false;
}

// The end of a command record whose length field says `length` bytes from `start`, extended over
// item-list blocks whose declared byte count runs past it, as long as they end at or before
// `limit` (the end of the file or where the next record starts).
qsizetype extendedRecordLength(const QByteArray& data, qsizetype start, qsizetype length, qsizetype limit)
{
    qsizetype k = 0;
    for (;;) {
        const qsizetype hit = indexOfByteWithin(data, kItemListByte, start + k, start + length);
        if (hit < 0)
            return length;
        k = hit - start;
        int m = 0;
        int c = 0;
        if (k + 1 < length && readBase128Within(data, start + k + 1, start + length, &m, &c) && m > 0) {
            const qsizetype e = k + 1 + c + qsizetype(m);
            if (e > length && start + e <= limit) {
                // Only reads that ran into the old end can come out differently now, so the scan
                // resumes a few bytes before it rather than from the first byte again.
                const qsizetype oldLength = length;
                length = e;
                k = qMax<qsizetype>(0, qMin(k + 1, oldLength - 6));
                continue;
            }
        }
        k += 1;
    }
}

// The name of the first name pattern ending in "_cmd" at or after the record's first item list.
QString delegateNameIn(const QByteArray& rec)
{
    const qsizetype size = rec.size();
    const qsizetype k0 = rec.indexOf(char(kItemListByte));
    if (k0 < 0 || k0 + 3 >= size)
        return QString();
    for (qsizetype k = k0; k + 3 < size; ++k) {
        if (byteAt(rec, k) != 0x39)
            continue;
        const int len = byteAt(rec, k + 1);
        if (len < 4 || len > 80 || k + 2 + len > size || byteAt(rec, k + 2 + len - 1) != 0x00)
            continue;
        const QString name = QString::fromLatin1(rec.constData() + k + 2, len - 1);
        if (name.endsWith(QLatin1String("_cmd")))
            return name;
    }
    return QString();
}

QString itemText(const QString& name, uint id)
{
    return name + QLatin1String(" (") + QString::number(id) + QLatin1Char(')');
}

// An item's name by its symbol, else by the name of its shape when it has one, else its id.
QString displayName(uint id, const DdSymbolsById& symbols, const QString* shapeName)
{
    const auto symbol = symbols.constFind(id);
    if (symbol != symbols.constEnd())
        return itemText(symbol->name, id);
    if (shapeName)
        return itemText(*shapeName, id);
    return QString::number(id);
}

}  // namespace

namespace dd_internal {

QList<QList<uint>> extractCeReferenceBlocks(const QByteArray& record, int from, QList<QList<quint64>>* masks,
                                            QList<qsizetype>* starts)
{
    QList<QList<quint64>> maskLists;
    QList<QList<uint>> result;
    if (starts)
        starts->clear();
    const qsizetype size = record.size();
    qsizetype pos = qMax(from, 0);
    while (pos < size) {
        const qsizetype k = indexOfByteWithin(record, kItemListByte, pos, size);
        if (k < 0)
            break;
        qsizetype end = indexOfByteWithin(record, kItemListByte, k + 1, size);
        if (end < 0)
            end = size;
        const qsizetype blockSize = end - k;

        QList<uint> ids;
        if (blockSize > 1) {
            for (qsizetype i = 0; i < blockSize - 1;) {
                const qsizetype at = k + i;
                int value = 0;
                int used = 0;
                if (byteAt(record, at) == kItemReferenceByte && (i == 0 || byteAt(record, at - 1) != 0x82)
                    && readBase128Within(record, at + 1, end, &value, &used) && value > 99) {
                    ids.append(uint(value));
                    i += 1 + used;
                } else {
                    i += 1;
                }
            }
        }

        if (!ids.isEmpty()) {
            result.append(ids);
            if (starts)
                starts->append(k);
            // Pairs of an id written after 0x01 or 0x03 and the mask that fills the gap up to the
            // next such item (or up to the last byte of the block).
            FirstMasks firstMask;
            const auto startsPair = [&](qsizetype at) {
                const quint8 b = byteAt(record, at);
                return (b == 0x01 || b == 0x03) && byteAt(record, at + 1) == kItemReferenceByte;
            };
            if (blockSize > 2) {
                for (qsizetype t = 0; t + 2 < blockSize;) {
                    int id = 0;
                    int idBytes = 0;
                    if (startsPair(k + t) && readBase128Within(record, k + t + 2, end, &id, &idBytes) && id > 99) {
                        const qsizetype p = t + 2 + idBytes;
                        qsizetype g = blockSize - 1 - p;
                        for (qsizetype j = p + 1; j < blockSize; ++j) {
                            if (startsPair(k + j - 1)) {
                                g = j - 1 - p;
                                break;
                            }
                        }
                        quint64 mask = 0;
                        int maskValue = 0;
                        int maskBytes = 0;
                        if ((g == 1 || g == 2) && readBase128Within(record, k + p, end, &maskValue, &maskBytes)
                            && maskBytes == g)
                            mask = quint64(maskValue);
                        firstMask.keepFirst(uint(id), mask);
                        t = p;
                    } else {
                        t += 1;
                    }
                }
            }
            QList<quint64> idMasks;
            idMasks.reserve(ids.size());
            for (uint id : ids)
                idMasks.append(firstMask.value(id));
            maskLists.append(idMasks);
        }
        pos = end;
    }
    if (masks)
        *masks = maskLists;
    return result;
}

QString operationFromCode(int code)
{
    switch (code) {
    case 1: return QStringLiteral("read");
    case 2: return QStringLiteral("write");
    case 3: return QStringLiteral("action");
    default: return QString();
    }
}

QString operationFromName(const QString& name)
{
    static const QStringList readTokens{QStringLiteral("read"), QStringLiteral("get")};
    static const QStringList writeTokens{QStringLiteral("write"), QStringLiteral("set")};
    const QString lower = name.toLower();
    const auto hasToken = [&](const QString& token) {
        return lower.startsWith(token + QLatin1Char('_')) || lower.contains(QLatin1Char('_') + token);
    };
    for (const QString& token : readTokens) {
        if (hasToken(token))
            return QStringLiteral("read");
    }
    for (const QString& token : writeTokens) {
        if (hasToken(token))
            return QStringLiteral("write");
    }
    return QStringLiteral("action");
}

QString variableDisplayName(uint id, const DdSymbolsById& symbols, const QHash<uint, DdShape>& shapes)
{
    const auto shape = shapes.constFind(id);
    return displayName(id, symbols, shape != shapes.constEnd() ? &shape->name : nullptr);
}

QString variableDisplayName(uint id, const DdSymbolsById& symbols, const QHash<uint, QString>& shapeNames)
{
    const auto shapeName = shapeNames.constFind(id);
    return displayName(id, symbols, shapeName != shapeNames.constEnd() ? &*shapeName : nullptr);
}

}  // namespace dd_internal

void DdCatalog::loadCommandTemplates(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QString scope = ddRevisionScopeKey(revision);

    const DdSymbolsById symbolsById = readerSymbolsById(&scope);
    const DdReaderSymbols::Named named = readerSymbols().named(data, scope, QStringLiteral("command"));
    const QList<DdSymbol>& commands = named.symbols;
    // The shapes' names only a file with commands asks for.
    const QHash<uint, QString> shapeNamesById = commands.isEmpty() ? QHash<uint, QString>() : readerShapeNamesById(scope);

    const DdNamePatternIndex& namePatterns = named.patterns;
    // The command records of the file: each from its length field up to its declared end, but no
    // further than where the next command record starts; command symbols of one head share one
    // record, which the first of them takes.
    struct FoundCommand
    {
        const DdSymbol* symbol = nullptr;
        qsizetype name = 0;  // the name pattern
        qsizetype start = 0;
        qint32 declared = 0;
    };
    QList<FoundCommand> found;
    DdRecordExtents extents;
    for (const DdSymbol& symbol : std::as_const(commands)) {
        const QByteArray name = symbol.name.toLatin1();
        if (name.isEmpty() || name.size() > kMaxNameBytes)
            continue;
        const qsizetype v = namePatterns.first(name);
        if (v < 0)
            continue;
        const QByteArray head = QByteArray("\x02\x00", 2) + be32Bytes(symbol.id);
        const qsizetype h = lastIndexWithin(data, head, v, v - kMaxHeadDistance);
        if (h <= 3 || v - h > kMaxHeadDistance)
            continue;
        const qsizetype start = h - 4;
        const qint32 declared = qint32(be32(data, int(start)));
        if (declared <= 0 || start + declared > data.size())
            continue;
        extents.place(h, start);
        found.append({&symbol, v, start, declared});
    }
    extents.settle(data.size());
    // Room for the records of this file, grown at least twofold across files.
    const qsizetype records = m_commandTemplates.size() + found.size();
    if (records > m_commandTemplates.capacity())
        m_commandTemplates.reserve(qMax(records, 2 * m_commandTemplates.capacity()));

    // The display text of each item id, made once for the file and shared by its records (a
    // charge past the meter's limits shows in the record's own charge that follows).
    QHash<uint, QString> itemTexts;
    const auto itemTextOf = [&](uint id) {
        auto text = itemTexts.constFind(id);
        if (text == itemTexts.cend()) {
            text = itemTexts.insert(id, variableDisplayName(id, symbolsById, shapeNamesById));
            m_loadBudget.keep(DdLoadBudget::textBytes(*text), DdLoadBudget::Kind::Items);
        }
        return *text;
    };

    for (qsizetype f = 0; f < found.size(); ++f) {
        if (!extents.keeps(f))
            continue;
        const DdSymbol& symbol = *found.at(f).symbol;
        const qsizetype v = found.at(f).name;
        const qsizetype start = found.at(f).start;
        const qsizetype limit = extents.limit(f);
        const qsizetype length =
            extendedRecordLength(data, start, qMin<qsizetype>(found.at(f).declared, limit - start), limit);

        // Views into the file's bytes, no copies.
        const QByteArray rec = QByteArray::fromRawData(data.constData() + start, length);
        const int nameOffset = int(v - start);
        const QByteArray prefix = QByteArray::fromRawData(rec.constData(), qMin<qsizetype>(nameOffset, rec.size()));

        QList<int> numbers;
        static const QByteArray numberPattern("\x03\x82\x01", 3);
        for (qsizetype pos = 0; pos < prefix.size();) {
            const qsizetype p = prefix.indexOf(numberPattern, pos);
            if (p < 0)
                break;
            int value = 0;
            int used = 0;
            if (readBase128Within(prefix, p + 3, prefix.size(), &value, &used)) {
                numbers.append(value);
                pos = p + 3 + used;
            } else {
                pos = p + 1;
            }
        }
        int wide = -1;
        static const QByteArray widePattern("\x04\x82\x02", 3);
        const qsizetype widePosition = prefix.indexOf(widePattern);
        if (widePosition >= 0) {
            int value = 0;
            int used = 0;
            if (readBase128Within(prefix, widePosition + 3, prefix.size(), &value, &used))
                wide = value;
        }

        DdCommandTemplate record;
        record.name = symbol.name;
        record.id = symbol.id;
        record.revision = revision;
        record.fileName = fileName;
        record.recordOffset = int(start);
        record.recordLength = int(length);
        if (wide >= 0) {
            record.commandNumber = wide;
            record.operationCode = numbers.isEmpty() ? -1 : numbers.first();
            record.operation = operationFromCode(record.operationCode);
        } else if (!numbers.isEmpty()) {
            record.commandNumber = numbers.first();
            record.operationCode = numbers.size() > 1 ? numbers.at(1) : -1;
            record.operation = operationFromCode(record.operationCode);
        }
        if (record.operation.isEmpty())
            record.operation = operationFromName(record.name);

        // The blocks from the name on are those of all blocks that start there or later: the
        // record is read once for both.
        QList<QList<quint64>> masksAll;
        QList<qsizetype> blockStarts;
        const QList<QList<uint>> all = extractCeReferenceBlocks(rec, 0, &masksAll, &blockStarts);
        qsizetype firstFromName = 0;
        while (firstFromName < blockStarts.size() && blockStarts.at(firstFromName) < nameOffset)
            ++firstFromName;
        const QList<QList<uint>> fromName = all.mid(firstFromName);
        const QList<QList<quint64>> masksFromName = masksAll.mid(firstFromName);
        QList<QList<uint>> chosen = fromName;
        QList<QList<quint64>> chosenMasks = masksFromName;
        if (!blocksHoldPayloadId(fromName) && (blocksHoldPayloadId(all) || fromName.isEmpty())) {
            chosen = all;
            chosenMasks = masksAll;
        }

        if (chosen.size() >= 2) {
            record.requestItemIds = chosen.first();
            record.requestItemMasks = chosenMasks.first();
            record.replyItemIds = chosen.last();
            record.replyItemMasks = chosenMasks.last();
        } else if (chosen.size() == 1) {
            const QList<uint>& ids = chosen.first();
            const bool reply = ids.contains(kReplyMarkerA) || ids.contains(kReplyMarkerB)
                || record.operation != QLatin1String("write");
            if (reply) {
                record.replyItemIds = ids;
                record.replyItemMasks = chosenMasks.first();
            } else {
                record.requestItemIds = ids;
                record.requestItemMasks = chosenMasks.first();
            }
        }
        // The record and its items: an id, a mask and a text's entry each.
        const qint64 items = record.requestItemIds.size() + record.replyItemIds.size();
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdCommandTemplate>(1), DdLoadBudget::Kind::Records)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<uint>(items) + DdLoadBudget::listBytes<quint64>(items)
                                      + DdLoadBudget::listBytes<QString>(items),
                                  DdLoadBudget::Kind::Items))
            return;
        for (uint id : std::as_const(record.requestItemIds))
            record.requestItemTexts.append(itemTextOf(id));
        for (uint id : std::as_const(record.replyItemIds))
            record.replyItemTexts.append(itemTextOf(id));

        if (!holdsPayloadId(record.replyItemIds))
            record.delegateName = delegateNameIn(rec);
        record.status = record.commandNumber < 0 ? QStringLiteral("fm8 partial") : QStringLiteral("fm8 template parsed");
        m_commandTemplates.append(std::move(record));
    }
}

void DdCatalog::finalizeCommandTemplates()
{
    // The records as they stand before any of them borrows: made when the first record that names
    // a delegate is met, before which no record has changed.
    QHash<QString, DdCommandTemplate> byName;
    bool byNameMade = false;

    // The item texts need the symbols and shapes by revision id key; made when first needed.
    QHash<QString, const DdSymbol*> symbolsByKey;
    QHash<QString, const DdShape*> shapesByKey;
    bool itemTablesMade = false;
    const auto textsFor = [&](const QString& revision, const QList<uint>& ids) {
        if (!itemTablesMade) {
            for (const DdSymbol& symbol : std::as_const(m_symbols))
                symbolsByKey.insert(revisionIdKey(symbol.revision, symbol.id), &symbol);
            for (const DdShape& shape : std::as_const(m_shapes))
                shapesByKey.insert(revisionIdKey(shape.revision, uint(shape.id)), &shape);
            itemTablesMade = true;
        }
        QStringList texts;
        for (uint id : ids) {
            const QString key = revisionIdKey(revision, id);
            if (const DdSymbol* symbol = symbolsByKey.value(key, nullptr)) {
                texts.append(itemText(symbol->name, id));
                continue;
            }
            const DdShape* shape = shapesByKey.value(key, nullptr);
            texts.append(shape ? itemText(shape->name, id) : QString::number(id));
        }
        return texts;
    };

    // The record that holds payload items first along the chain of delegate names that starts at
    // a key, a name met twice ending the chain; null when none does. Every record whose chain was
    // followed once keeps its answer, so each record is followed once whatever the chains' shape:
    // from any record of a chain the walk finds the same record as from the chain's start, or
    // none, because a record met twice means that the loop it closes holds no payload.
    QHash<QString, const DdCommandTemplate*> delegates;
    const auto delegateAt = [&](const QString& revision, const QString& firstName) -> const DdCommandTemplate* {
        QStringList walked;
        QSet<QString> visited;
        const DdCommandTemplate* result = nullptr;
        QString key = revisionNameKey(revision, firstName);
        for (;;) {
            const auto known = delegates.constFind(key);
            if (known != delegates.cend()) {
                result = *known;
                break;
            }
            const auto found = byName.constFind(key);
            if (found == byName.constEnd())
                break;
            walked.append(key);
            visited.insert(key);
            if (holdsPayloadId(found->replyItemIds) || holdsPayloadId(found->requestItemIds)) {
                result = &found.value();
                break;
            }
            if (found->delegateName.isEmpty())
                break;
            key = revisionNameKey(revision, found->delegateName);
            if (visited.contains(key))
                break;
        }
        for (const QString& step : std::as_const(walked))
            delegates.insert(step, result);
        return result;
    };

    // The texts of a delegate's items are made once per side and revision, and every record that
    // borrows them shares them, as it shares the ids and masks.
    QHash<DdSeededPair<const QList<uint>*, QString>, QStringList> borrowedTexts;
    const auto sharedTextsFor = [&](const QString& revision, const QList<uint>& ids, QStringList* texts) {
        const DdSeededPair<const QList<uint>*, QString> key{&ids, revision};
        auto known = borrowedTexts.constFind(key);
        if (known == borrowedTexts.cend()) {
            const QStringList made = textsFor(revision, ids);
            if (!m_loadBudget.keep(DdLoadBudget::textListBytes(made), DdLoadBudget::Kind::Items))
                return false;
            known = borrowedTexts.insert(key, made);
        }
        *texts = *known;
        return true;
    };

    for (DdCommandTemplate& t : m_commandTemplates) {
        const bool isWrite = t.operation == QLatin1String("write");
        const bool needReply = !holdsPayloadId(t.replyItemIds) && !isWrite;
        const bool needRequest = !holdsPayloadId(t.requestItemIds) && isWrite;
        if (t.delegateName.isEmpty())
            continue;
        if (!byNameMade) {
            for (const DdCommandTemplate& record : std::as_const(m_commandTemplates))
                byName.insert(revisionNameKey(record.revision, record.name), record);
            byNameMade = true;
        }
        const DdCommandTemplate* delegate = delegateAt(t.revision, t.delegateName);
        if (!delegate)
            continue;

        bool taken = false;
        if (needReply && holdsPayloadId(delegate->replyItemIds)) {
            t.replyItemIds = delegate->replyItemIds;
            t.replyItemMasks = delegate->replyItemMasks;
            if (!sharedTextsFor(t.revision, delegate->replyItemIds, &t.replyItemTexts))
                return;
            taken = true;
        }
        if (needRequest && holdsPayloadId(delegate->requestItemIds)) {
            t.requestItemIds = delegate->requestItemIds;
            t.requestItemMasks = delegate->requestItemMasks;
            if (!sharedTextsFor(t.revision, delegate->requestItemIds, &t.requestItemTexts))
                return;
            taken = true;
        }
        if (taken)
            t.status = QStringLiteral("fm8 template parsed (%1)").arg(QStringLiteral("delegate chain"));
    }
}
