// Compiled DD files: METHOD records, their source text (inline in the record or in the file's
// pool of source texts) and the commands, transactions, variables and abort METHODs a body names.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_dictionary_runs.h"
#include "dd_file_bytes.h"
#include "dd_menu_listings.h"
#include "dd_method_sources.h"
#include "dd_name_patterns.h"
#include "dd_reader_symbols.h"
#include "dd_record_extents.h"
#include "dd_revision_keys.h"
#include "hart_bytes.h"
#include "dd_small_map.h"
#include "dd_text_search.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

using namespace dd_internal;

namespace {

constexpr int kMaxNameBytes = 126;
constexpr int kMaxHeadDistance = 400;
constexpr int kMinPoolTextBytes = 20;
constexpr int kMaxPoolTextBytes = 20000;
constexpr int kInlineLengthReach = 8;
constexpr quint8 kInlineTag = 0x03;
constexpr quint8 kExternalTag = 0x43;

// Start of the last occurrence of the six-byte METHOD head that starts at or before `at` and no
// more than kMaxHeadDistance bytes before it; -1 when there is none that near. A head further
// back never counts, so the search stops there.
qsizetype nearHeadBefore(const QByteArray& data, const QByteArray& head, qsizetype at)
{
    return lastIndexWithin(data, head, at, at - kMaxHeadDistance);
}

// True when the pool text at `offset` of `length` bytes is the body of an inline METHOD: within
// the eight bytes before it stands the inline tag and a base-128 length that ends right at the
// text and counts the text, or the text and its terminating 0x00.
bool isInlineBodyText(const QByteArray& data, qsizetype offset, qsizetype length)
{
    for (qsizetype k = 1; k <= kInlineLengthReach && k <= offset; ++k) {
        if (byteAt(data, offset - k) != kInlineTag)
            continue;
        int value = 0;
        int used = 0;
        if (!readBase128Value(data, int(offset - k + 1), &value, &used))
            continue;
        if (offset - k + 1 + used == offset && (value == length || value == length + 1))
            return true;
    }
    return false;
}

bool containsSourceKeyword(const QByteArray& text)
{
    static const char* const keywords[] = {"send(", "ACKNOWLEDGE", "_get_dictionary_string",
                                           "_set_all_resp_code", "literal_string("};
    for (const char* keyword : keywords) {
        if (text.contains(keyword))
            return true;
    }
    return text.contains("char") && text.contains("status");
}

// The digits of `word (digits` when one of the words (each starting with a word character; a word
// that starts another stands after it) starts at `at` behind no word character, blanks allowed
// around the parenthesis; where they end, or -1.
qsizetype callNumberEnd(QStringView body, qsizetype at, std::initializer_list<QLatin1String> words, QStringView* digits)
{
    if (at > 0 && isAsciiWordCharacter(body.at(at - 1)))
        return -1;
    const QStringView rest = body.mid(at);
    for (const QLatin1String word : words) {
        if (!rest.startsWith(word))
            continue;
        qsizetype p = skipAsciiBlanks(rest, word.size());
        if (p == rest.size() || rest.at(p) != QLatin1Char('('))
            return -1;
        p = skipAsciiBlanks(rest, p + 1);
        const qsizetype start = p;
        while (p < rest.size() && isAsciiDigit(rest.at(p)))
            ++p;
        if (p == start)
            return -1;
        *digits = rest.mid(start, p - start);
        return at + p;
    }
    return -1;
}

// The digits of each `word (digits` of the body in order, as `\b(?:word|...)\s*\(\s*(\d+)` finds
// them one after the other, without running an expression over every body. The words all start
// with the same character: only the places of that character are tried. A visit that returns
// false ends the scan.
template <typename Visit>
void forEachCallNumber(QStringView body, std::initializer_list<QLatin1String> words, Visit visit)
{
    const QLatin1Char first(words.begin()->front());
    QStringView digits;
    for (qsizetype at = body.indexOf(first); at >= 0;) {
        const qsizetype end = callNumberEnd(body, at, words, &digits);
        if (end >= 0 && !visit(digits))
            return;
        at = body.indexOf(first, end >= 0 ? end : at + 1);
    }
}

// Work units of a call found in a METHOD body: its words compared, its digits read and the set of
// the numbers found probed (about 80 ns measured over bodies of millions of short calls).
constexpr qint64 kUnitsPerCallFound = 96;

// Name of the symbol an id stands for, or the id in decimal.
QString nameForId(uint id, const DdSymbolsById& symbolsById)
{
    const auto it = symbolsById.constFind(id);
    if (it == symbolsById.cend() || it->name.isEmpty())
        return QString::number(id);
    return it->name;
}

// The free pool entries of each text length, in pool order; taking an entry always takes the
// first free one of its length.
class SourcePoolQueues
{
public:
    explicit SourcePoolQueues(const QList<MethodSourcePoolEntry>& pool)
    {
        for (int i = 0; i < pool.size(); ++i)
            m_byLength[pool.at(i).length].append(i);
    }

    // Takes the first free entry, in pool order, of any of the three lengths around the declared
    // one; -1 when none is free.
    int take(int declaredLength)
    {
        int bestLength = 0;
        int best = -1;
        for (const qint64 candidate : {qint64(declaredLength) - 1, qint64(declaredLength), qint64(declaredLength) + 1}) {
            if (candidate < 0 || candidate > INT_MAX)
                continue;
            const int length = int(candidate);
            const auto it = m_byLength.constFind(length);
            if (it == m_byLength.cend())
                continue;
            const int next = m_next.value(length, 0);
            if (next >= it->size())
                continue;
            const int index = it->at(next);
            if (best < 0 || index < best) {
                best = index;
                bestLength = length;
            }
        }
        if (best >= 0)
            m_next[bestLength] = m_next.value(bestLength, 0) + 1;
        return best;
    }

private:
    QHash<int, QList<int>> m_byLength;
    QHash<int, int> m_next;
};

}  // namespace

namespace dd_internal {

QList<MethodSourcePoolEntry> collectMethodSourcePool(const QByteArray& data)
{
    QList<MethodSourcePoolEntry> pool;
    static const QByteArray opening("{\n");
    qsizetype from = 0;
    while (from + 3 < data.size()) {
        const qsizetype off = data.indexOf(opening, from);
        if (off < 0)
            break;
        const qsizetype nul = data.indexOf('\0', off);
        if (nul < 0)
            break;
        const qsizetype length = nul - off;
        from = nul + 1;
        if (length < kMinPoolTextBytes || length > kMaxPoolTextBytes)
            continue;
        const QByteArray text = data.mid(off, length);
        if (!containsSourceKeyword(text))
            continue;
        if (isInlineBodyText(data, off, length))
            continue;
        MethodSourcePoolEntry entry;
        entry.offset = int(off);
        entry.length = int(length);
        entry.text = text;
        pool.append(entry);
    }
    return pool;
}

void extractMethodSourceReferences(const QString& body, QList<int>* commandNumbers,
                                   QList<DdMethod::TransactionCall>* transactionCalls,
                                   QList<uint>* variableIds, QList<uint>* abortMethodIds, DdLoadBudget* meter)
{
    const auto charge = [meter](qint64 units) { return !meter || meter->work(units, DdLoadBudget::Kind::Searches); };
    static const QRegularExpression transactionPattern(QStringLiteral(
        "\\bsend_command_trans\\s*\\(\\s*(\\d+)\\s*,\\s*(0x[0-9a-fA-F]+|\\d+)"));

    // Each list keeps its values once; a set beside it keeps long bodies linear. An expression is
    // run only over a body that holds the word each of its matches starts with.
    const auto seenOf = [](const auto& list) {
        DdSmallSet<std::decay_t<decltype(list.front())>> seen;
        for (const auto& value : list)
            seen.insert(value);
        return seen;
    };
    const bool sends = textHolds(body, QLatin1String("send"));
    if (commandNumbers && sends) {
        // `\bsend(?:_command(?:_trans)?)?\s*\(\s*(\d+)`, found by a plain scan: the longest word
        // first, since a shorter one is followed by neither a blank nor a parenthesis there.
        DdSmallSet<int> seen = seenOf(*commandNumbers);
        forEachCallNumber(body, {QLatin1String("send_command_trans"), QLatin1String("send_command"), QLatin1String("send")},
                          [&](QStringView digits) {
                              if (!charge(kUnitsPerCallFound))
                                  return false;
                              bool ok = false;
                              const int number = digits.toInt(&ok, 10);
                              if (!ok || number < 0 || seen.contains(number))
                                  return true;
                              seen.insert(number);
                              commandNumbers->append(number);
                              return true;
                          });
    }
    const auto collectIds = [&body, &seenOf, &charge](std::initializer_list<QLatin1String> calls, QList<uint>* ids,
                                             std::initializer_list<QLatin1String> words) {
        if (!ids || std::none_of(words.begin(), words.end(), [&body](QLatin1String word) { return textHolds(body, word); }))
            return;
        DdSmallSet<uint> seen = seenOf(*ids);
        forEachCallNumber(body, calls, [&](QStringView digits) {
            if (!charge(kUnitsPerCallFound))
                return false;
            bool ok = false;
            const uint id = digits.toUInt(&ok, 10);
            if (!ok || seen.contains(id))
                return true;
            seen.insert(id);
            ids->append(id);
            return true;
        });
    };
    collectIds({QLatin1String("_iassign"), QLatin1String("_fassign"), QLatin1String("_vassign"),
                QLatin1String("_ivar_value"), QLatin1String("_fvar_value")},
               variableIds, {QLatin1String("assign"), QLatin1String("var_value")});
    collectIds({QLatin1String("_add_abort_method"), QLatin1String("_remove_abort_method")}, abortMethodIds,
               {QLatin1String("abort_method")});
    if (transactionCalls && sends) {
        DdSmallSet<std::pair<int, int>> seen;
        for (const DdMethod::TransactionCall& call : std::as_const(*transactionCalls))
            seen.insert({call.command, call.transaction});
        for (auto it = transactionPattern.globalMatch(body); it.hasNext();) {
            if (!charge(kDdUnitsPerBodyMatch))
                return;
            const QRegularExpressionMatch match = it.next();
            bool commandOk = false;
            bool transactionOk = false;
            const int command = match.capturedView(1).toInt(&commandOk, 10);
            // Automatic base: 0x hexadecimal, another leading 0 octal, else decimal.
            const int transaction = match.capturedView(2).toInt(&transactionOk, 0);
            if (!commandOk || !transactionOk || transaction < 0 || transaction > 255)
                continue;
            if (seen.contains({command, transaction}))
                continue;
            seen.insert({command, transaction});
            transactionCalls->append({command, transaction});
        }
    }
}

}  // namespace dd_internal

void DdCatalog::loadMethods(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QString scope = ddRevisionScopeKey(revision);

    // Symbols of this revision scope: the id table and the METHOD symbols the file names, with the
    // first name record of each followed by the inline or external tag.
    const DdSymbolsById symbolsById = readerSymbolsById(&scope);
    const DdReaderSymbols::Named methods = readerSymbols().named(data, scope, QStringLiteral("method"),
                                                                 QByteArray(1, char(kInlineTag)) + char(kExternalTag));
    const QList<DdSymbol>& methodSymbols = methods.symbols;
    if (methodSymbols.isEmpty())
        return;

    // The menus of this scope that list a METHOD, one entry per listing item, from the listings
    // the menu reader keeps; made once per listed METHOD id of this file (an id no menu lists
    // costs one lookup there).
    QHash<uint, QStringList> listingMenus;
    const auto menuNamesOf = [&](uint id) {
        const auto known = listingMenus.constFind(id);
        if (known != listingMenus.cend())
            return *known;
        const QStringList names = menuListings().listing(m_menus, scope, id);
        if (!names.isEmpty())
            listingMenus.insert(id, names);
        return names;
    };

    QList<DdMethod> fileMethods;
    QList<PendingExternalMethod> pending;
    const DdNamePatternIndex& namePatterns = methods.patterns;
    // The METHOD records of the file, from their heads; an inline body reaches no further than
    // where the next METHOD record starts, and METHOD symbols of one head share one record, which
    // the first of them takes.
    struct FoundMethod
    {
        const DdSymbol* symbol = nullptr;
        qsizetype head = 0;
        qsizetype tag = 0;    // the body tag behind the name
        int length = 0;       // the declared body length
        qsizetype start = 0;  // behind that length
    };
    QList<FoundMethod> found;
    found.reserve(methodSymbols.size());
    DdRecordExtents extents;
    for (const DdSymbol& symbol : std::as_const(methodSymbols)) {
        const QByteArray name = symbol.name.toLatin1();
        if (name.isEmpty() || name.size() > kMaxNameBytes)
            continue;
        const qsizetype at = namePatterns.first(name);
        if (at < 0)
            continue;
        const qsizetype e = at + name.size() + 3;
        const qsizetype h = nearHeadBefore(data, QByteArray("\x05\x00", 2) + be32Bytes(symbol.id), e);
        if (h < 0)
            continue;
        int length = 0;
        int used = 0;
        if (!readBase128Value(data, int(e + 1), &length, &used) || length <= 0)
            continue;
        extents.place(h, h);
        found.append({&symbol, h, e, length, e + 1 + used});
    }
    extents.settle(data.size());

    fileMethods.reserve(found.size());
    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!extents.keeps(k))
            continue;
        const DdSymbol& symbol = *found.at(k).symbol;
        const qsizetype h = found.at(k).head;
        const qsizetype e = found.at(k).tag;

        DdMethod method;
        method.name = symbol.name;
        method.id = symbol.id;
        method.revision = revision;
        method.fileName = fileName;
        method.externalIndex = -1;
        method.bodyOffset = -1;
        method.menuNames = menuNamesOf(symbol.id);
        const int length = found.at(k).length;
        method.bodyLength = length;
        const qsizetype start = found.at(k).start;

        if (byteAt(data, e) == kInlineTag) {
            const qsizetype n = qMin<qsizetype>(length, extents.limit(k) - start);
            if (n <= 0)
                continue;
            method.sourceKind = QStringLiteral("inline");
            method.bodyOffset = int(start);
            QString body = QString::fromLatin1(data.constData() + start, n);
            if (body.endsWith(QChar(0)))
                body.chop(1);
            method.body = std::move(body);
            fileMethods.append(std::move(method));
        } else {
            method.sourceKind = QStringLiteral("external");
            PendingExternalMethod entry;
            if (start + 2 < data.size() && byteAt(data, start) == 0x00 && byteAt(data, start + 1) == 0x01) {
                method.externalIndex = byteAt(data, start + 2);
                entry.sortKey = method.externalIndex;
            } else {
                entry.sortKey = int(h);
            }
            entry.method = std::move(method);
            entry.declaredLength = length;
            pending.append(std::move(entry));
        }
    }

    // External METHODs take their source texts in (sort key, id) order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingExternalMethod& a, const PendingExternalMethod& b) {
                         if (a.sortKey != b.sortKey)
                             return a.sortKey < b.sortKey;
                         return a.method.id < b.method.id;
                     });
    if (!pending.isEmpty()) {
        const QList<MethodSourcePoolEntry> pool = collectMethodSourcePool(data);
        SourcePoolQueues freeEntries(pool);
        for (PendingExternalMethod& entry : pending) {
            const int index = freeEntries.take(entry.declaredLength);
            if (index >= 0) {
                entry.method.bodyOffset = pool.at(index).offset;
                entry.method.body = QString::fromLatin1(pool.at(index).text);
            }
            fileMethods.append(std::move(entry.method));
        }
    }

    // References, names and labels, then the merge into the catalog's list.
    const bool multipleScopes = readerSymbolsSpanSeveralScopes();
    // The first METHOD of each name and revision scope, kept for the whole load.
    if (!m_methodMerge.covers(m_methods))
        m_methodMerge.build(m_methods, [](const DdMethod& m) { return revisionNameKey(m.revision, m.name); });
    // Room for the file's METHODs made at once (growing by half the list at least, so that many
    // files still move the list only a few times); the merge index holds positions only.
    if (m_methods.capacity() - m_methods.size() < fileMethods.size()) {
        m_methods.reserve(qMax(m_methods.size() + fileMethods.size(), m_methods.size() + m_methods.size() / 2));
        m_methodMerge.follow(m_methods);
    }
    for (DdMethod& method : fileMethods) {
        if (!method.body.isEmpty()) {
            extractMethodSourceReferences(method.body, &method.commandNumbers, &method.transactionCalls,
                                          &method.variableIds, &method.abortMethodIds, &m_loadBudget);
            if (m_loadBudget.exceeded())
                return;
            for (uint id : std::as_const(method.variableIds))
                method.variableNames.append(nameForId(id, symbolsById));
            for (uint id : std::as_const(method.abortMethodIds))
                method.abortMethodNames.append(nameForId(id, symbolsById));
        }
        // The record with its body, the numbers and ids it names, and the names it keeps (the
        // symbols' own texts).
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdMethod>(1) + DdLoadBudget::textBytes(method.body),
                               DdLoadBudget::Kind::Records)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<int>(method.commandNumbers.size())
                                      + DdLoadBudget::listBytes<DdMethod::TransactionCall>(method.transactionCalls.size())
                                      + DdLoadBudget::listBytes<uint>(method.variableIds.size() + method.abortMethodIds.size()),
                                  DdLoadBudget::Kind::Items)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<QString>(method.variableNames.size() + method.abortMethodNames.size()
                                                                   + method.menuNames.size()),
                                  DdLoadBudget::Kind::Names))
            return;

        const QString key = revisionNameKey(revision, method.name);
        const auto label = labelIndex.constFind(key);
        if (label != labelIndex.cend() && *label >= 0 && *label < m_labels.size()) {
            const DdLabel& record = m_labels.at(*label);
            method.labelEn = record.texts.value(QStringLiteral("en"));
            method.labelZh = record.texts.value(QStringLiteral("zh"));
        }
        const auto ordinal = variableLabelOrdinals.constFind(key);
        if (!multipleScopes && ordinal != variableLabelOrdinals.cend()) {
            const QString en = dictionaryIndex().text(QStringLiteral("en"), *ordinal);
            const QString zh = dictionaryIndex().text(QStringLiteral("zh"), *ordinal);
            if (method.labelEn.isEmpty() && !en.isEmpty() && !isGridCellDictionaryText(en))
                method.labelEn = en;
            if (method.labelZh.isEmpty() && !zh.isEmpty() && !isGridCellDictionaryText(zh))
                method.labelZh = zh;
        }

        const qsizetype existing = m_methodMerge.firstOrAdd(key, m_methods.size());
        if (existing < 0) {
            m_methods.append(std::move(method));
        } else if (m_methods.at(existing).body.size() <= method.body.size()) {
            m_methods[existing] = std::move(method);
        }
        m_methodMerge.follow(m_methods);
    }
}
