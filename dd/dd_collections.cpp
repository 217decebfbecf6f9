// Collections and arrays with the member variables guessed from their names, the completion of
// edit displays with their related METHODs, and the member symbols.
//
// What bounds the work: each collection takes its at most 12 members from an index of the variable
// names made once; the METHODs of every edit display are found in one pass of each METHOD name
// through an automaton of the displays' texts, built over at most a bound of their characters, and
// displays that look for the same text share one list. Every record and name kept is counted on the load budget, so lists that many displays would
// each hold end the load instead of growing with the product of two counts.

#include "dd_catalog.h"
#include "dd_method_sources.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxCollectionMembers = 12;

// The text as the comparisons that ignore case see it: each character case-folded.
QString caseFolded(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const char32_t foldedCode = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(foldedCode)) {
            folded.append(QChar(QChar::highSurrogate(foldedCode)));
            folded.append(QChar(QChar::lowSurrogate(foldedCode)));
        } else {
            folded.append(QChar(char16_t(foldedCode)));
        }
    }
    return folded;
}

// A variable belongs to a collection when it carries the collection's name: equal to it, or
// starting with its stem (the name without leading underscores), followed by '_' for a stem of
// one character; ignoring case both times.
//
// The members of every collection without a walk over all variable names for each one. The
// distinct variable names are sorted by their case-folded text, so that the names equal to a text
// or starting with it, ignoring case, stand together; over them a tree holds the smallest first
// position in the symbol list of every span, so that a span gives its names in symbol order, the
// first ones first, in steps that grow with the logarithm of the span only.
class CollectionMembers
{
public:
    explicit CollectionMembers(const QStringList& variableNames)
    {
        QHash<QString, qsizetype> firstPositions;
        for (qsizetype i = 0; i < variableNames.size(); ++i) {
            if (!firstPositions.contains(variableNames.at(i)))
                firstPositions.insert(variableNames.at(i), i);
        }
        m_entries.reserve(firstPositions.size());
        for (auto it = firstPositions.cbegin(); it != firstPositions.cend(); ++it)
            m_entries.append({caseFolded(it.key()), it.key(), it.value()});
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.folded < b.folded; });
        m_leaves = 1;
        while (m_leaves < m_entries.size())
            m_leaves *= 2;
        m_tree = QList<qsizetype>(2 * m_leaves, kNone);
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            m_tree[m_leaves + i] = m_entries.at(i).first;
        for (qsizetype node = m_leaves - 1; node >= 1; --node)
            m_tree[node] = qMin(m_tree.at(2 * node), m_tree.at(2 * node + 1));
    }

    // Up to `limit` names that equal the collection's name or start with the stem (followed by '_'
    // for a stem of one character), ignoring case, in the order of their first symbol.
    QStringList membersOf(const QString& collection, const QString& stem, int limit) const
    {
        const QString prefix = caseFolded(stem.size() > 1 ? stem : stem + QLatin1Char('_'));
        const QString whole = caseFolded(collection);
        const auto starts = [](const QString& text, const QString& head) { return text.startsWith(head); };
        QList<qsizetype> found = firstOf(span(prefix, starts), limit);
        found += firstOf(span(whole, [](const QString& text, const QString& other) { return text == other; }), limit);
        std::sort(found.begin(), found.end(), [this](qsizetype a, qsizetype b) {
            return m_entries.at(a).first < m_entries.at(b).first;
        });
        found.erase(std::unique(found.begin(), found.end()), found.end());
        QStringList names;
        for (qsizetype i = 0; i < found.size() && names.size() < limit; ++i)
            names.append(m_entries.at(found.at(i)).name);
        return names;
    }

private:
    struct Entry
    {
        QString folded;
        QString name;
        qsizetype first = 0;
    };
    static constexpr qsizetype kNone = std::numeric_limits<qsizetype>::max();

    // The entries [begin, end) whose folded text `matches` the text: those that start with it, or
    // equal it, stand together from the first one not below it.
    template <typename Matches>
    std::pair<qsizetype, qsizetype> span(const QString& text, Matches matches) const
    {
        const auto begin = std::lower_bound(m_entries.cbegin(), m_entries.cend(), text,
                                            [](const Entry& entry, const QString& t) { return entry.folded < t; });
        const qsizetype first = begin - m_entries.cbegin();
        // The matching entries form one run; its end is found by halving as well.
        qsizetype low = first;
        qsizetype high = m_entries.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (matches(m_entries.at(middle).folded, text))
                low = middle + 1;
            else
                high = middle;
        }
        return {first, low};
    }

    // The entries of the span with the `limit` smallest first positions, smallest first.
    QList<qsizetype> firstOf(std::pair<qsizetype, qsizetype> range, int limit) const
    {
        using Node = std::pair<qsizetype, qsizetype>;  // smallest position below, tree node
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> pending;
        for (qsizetype left = range.first + m_leaves, right = range.second + m_leaves; left < right;
             left /= 2, right /= 2) {
            if (left & 1) {
                pending.push({m_tree.at(left), left});
                ++left;
            }
            if (right & 1) {
                --right;
                pending.push({m_tree.at(right), right});
            }
        }
        QList<qsizetype> entries;
        while (!pending.empty() && entries.size() < limit) {
            const Node node = pending.top();
            pending.pop();
            if (node.first == kNone)
                break;
            if (node.second >= m_leaves) {
                entries.append(node.second - m_leaves);
                continue;
            }
            pending.push({m_tree.at(2 * node.second), 2 * node.second});
            pending.push({m_tree.at(2 * node.second + 1), 2 * node.second + 1});
        }
        return entries;
    }

    QList<Entry> m_entries;
    QList<qsizetype> m_tree;
    qsizetype m_leaves = 1;
};

// The METHOD names that contain each of a set of texts, ignoring case, without a search of every
// METHOD name for each text: the case-folded texts form one automaton (a trie whose nodes know the
// longest proper suffix of theirs that is a node too), and each case-folded METHOD name runs through
// it once. At every character the texts that end there are those on the chain of suffixes of the
// node reached; a text met again in the same name ends the walk along the chain, because its own
// shorter texts were met with it. The work is the characters of the texts and of the names, and one
// step per name given to a text: what the lists hold. Texts longer than every name are left out,
// and the automaton's nodes and the lists' entries are charged as kept while it lives.
class MethodNameSearch
{
public:
    // Builds the automaton of the texts that fit in `longest` characters once folded, in order,
    // while their characters together stay within `characters`; the others are left out and no
    // name contains them. False when `keep` refuses the bytes of its nodes.
    template <typename Keep>
    bool build(const QStringList& texts, qsizetype longest, qsizetype characters, Keep keep)
    {
        m_nodes.assign(1, Node());
        std::vector<int> parents{0};
        std::vector<int> depths{0};
        m_textNodes.reserve(texts.size());
        for (const QString& text : texts) {
            // Folding halves a text's length at most (a pair of surrogates folded to one character).
            const QString folded = text.size() <= 2 * longest ? caseFolded(text) : QString();
            if (text.size() > 2 * longest || folded.size() > longest || folded.size() > characters) {
                m_textNodes.push_back(-1);
                continue;
            }
            characters -= folded.size();
            int node = 0;
            for (const QChar c : folded) {
                const quint64 key = edgeKey(node, c);
                auto next = m_edges.constFind(key);
                if (next == m_edges.cend()) {
                    if (!keep(kNodeBytes))
                        return false;
                    m_nodes.push_back(Node());
                    m_nodes.back().character = c.unicode();
                    parents.push_back(node);
                    depths.push_back(depths[size_t(node)] + 1);
                    next = m_edges.insert(key, int(m_nodes.size() - 1));
                }
                node = *next;
            }
            if (m_nodes[size_t(node)].list < 0) {
                m_nodes[size_t(node)].list = int(m_lists.size());
                m_lists.emplace_back();
                m_lastName.push_back(-1);
            }
            m_textNodes.push_back(node);
        }
        // Suffix links, shallower nodes first: a node's longest proper suffix that is a node, and
        // the nearest node along those links that ends a text.
        std::vector<int> order(m_nodes.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&depths](int a, int b) { return depths[size_t(a)] < depths[size_t(b)]; });
        for (const int child : order) {
            if (child == 0)
                continue;
            const int parent = parents[size_t(child)];
            Node& node = m_nodes[size_t(child)];
            node.suffix = parent == 0 ? 0 : step(m_nodes[size_t(parent)].suffix, QChar(node.character));
            const Node& suffix = m_nodes[size_t(node.suffix)];
            node.textOnSuffix = suffix.list >= 0 ? node.suffix : suffix.textOnSuffix;
        }
        return true;
    }

    // Runs one name through the texts: each text it contains (and did not contain before, as a
    // name of the same number) takes it. False once `keep` refuses a name's entry.
    template <typename Keep>
    bool add(const QString& name, qsizetype number, Keep keep)
    {
        if (m_lists.empty())
            return true;
        const auto give = [&](int node) {
            const size_t list = size_t(m_nodes[size_t(node)].list);
            if (m_lastName[list] == number)
                return false;
            m_lastName[list] = number;
            m_lists[list].append(name);
            return true;
        };
        if (m_nodes.front().list >= 0 && give(0) && !keep(DdLoadBudget::listBytes<QString>(1)))
            return false;
        int node = 0;
        for (const QChar c : caseFolded(name)) {
            node = step(node, c);
            for (int at = m_nodes[size_t(node)].list >= 0 ? node : m_nodes[size_t(node)].textOnSuffix; at > 0;
                 at = m_nodes[size_t(at)].textOnSuffix) {
                if (!give(at))
                    break;
                if (!keep(DdLoadBudget::listBytes<QString>(1)))
                    return false;
            }
        }
        return true;
    }

    // The names that contain the i-th text, in the order they were added.
    QStringList namesOf(qsizetype text) const
    {
        const int node = text < qsizetype(m_textNodes.size()) ? m_textNodes[size_t(text)] : -1;
        return node < 0 ? QStringList() : m_lists[size_t(m_nodes[size_t(node)].list)];
    }

private:
    struct Node
    {
        int suffix = 0;
        int textOnSuffix = -1;  // the nearest node along the suffix links that ends a text
        int list = -1;          // the list of the texts that end here
        char16_t character = 0;
    };

    // What a node keeps: its record, its edge from its parent, and its parent and depth while the
    // automaton is built.
    static constexpr qint64 kNodeBytes =
        qint64(sizeof(Node)) + DdLoadBudget::hashBytes<quint64, int>(1) + 2 * qint64(sizeof(int));

    static quint64 edgeKey(int node, QChar c) { return (quint64(quint32(node)) << 16) | c.unicode(); }

    // The node of the longest suffix of (node's text, c) that is a node.
    int step(int node, QChar c) const
    {
        for (;;) {
            const auto next = m_edges.constFind(edgeKey(node, c));
            if (next != m_edges.cend())
                return *next;
            if (node == 0)
                return 0;
            node = m_nodes[size_t(node)].suffix;
        }
    }

    std::vector<Node> m_nodes;
    QHash<quint64, int> m_edges;
    std::vector<int> m_textNodes;  // by text: its node, -1 when left out
    std::vector<QStringList> m_lists;
    std::vector<qsizetype> m_lastName;  // by list: the number of the name it took last
};

QString stemOf(const QString& name)
{
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char('_'))
        ++first;
    return name.mid(first);
}

}  // namespace

void DdCatalog::buildCollectionIndex()
{
    m_collections.clear();
    QStringList variableNames;
    QStringList methodNames;
    // What an edit display looks for among the METHOD names: "rerange" for a rerange display, its
    // own name for any other.
    static const QString rerange = QStringLiteral("rerange");
    const auto needleOf = [](const QString& displayName) {
        return displayName.contains(rerange, Qt::CaseInsensitive) ? rerange : displayName;
    };
    QHash<QString, qsizetype> needles;
    QStringList needleTexts;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind == QLatin1String("variable")) {
            variableNames.append(symbol.name);
        } else if (symbol.kind == QLatin1String("method")) {
            methodNames.append(symbol.name);
        } else if (symbol.kind == QLatin1String("edit-display")) {
            const QString needle = needleOf(symbol.name);
            if (!needles.contains(needle)) {
                needles.insert(needle, needleTexts.size());
                needleTexts.append(needle);
            }
        }
    }

    // The METHOD names of each text, each name once in symbol order, found in one pass over the
    // names. A list is kept once, however many displays take it.
    MethodNameSearch search;
    if (!needleTexts.isEmpty() && !methodNames.isEmpty()) {
        const auto keep = [this](qint64 bytes) { return m_loadBudget.keep(bytes, DdLoadBudget::Kind::Names); };
        // A text longer than every folded METHOD name is in none of them.
        qsizetype longest = 0;
        for (const QString& method : std::as_const(methodNames))
            longest = qMax(longest, caseFolded(method).size());
        if (!search.build(needleTexts, longest, dd_internal::kDdMethodNameSearchCharacters, keep))
            return;
        QSet<QString> seenMethods;
        for (const QString& method : std::as_const(methodNames)) {
            if (seenMethods.contains(method))
                continue;
            seenMethods.insert(method);
            if (!search.add(method, seenMethods.size(), keep))
                return;
        }
    }

    // The label texts of an identifier, when a label block names it.
    const auto labelFor = [this](const QString& name) -> const DdLabel* {
        const auto entry = labelIndex.constFind(name);
        if (entry == labelIndex.cend() || *entry < 0 || *entry >= m_labels.size())
            return nullptr;
        return &m_labels.at(*entry);
    };

    // The first edit display of each name.
    QHash<QString, qsizetype> displayPositions;
    for (qsizetype i = m_editDisplays.size() - 1; i >= 0; --i)
        displayPositions.insert(m_editDisplays.at(i).name, i);

    std::unique_ptr<CollectionMembers> members;  // made for the first collection that needs it
    QSet<qsizetype> methodsGathered;             // edit displays that hold their METHODs
    QSet<QString> seenCollections;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind == QLatin1String("collection") || symbol.kind == QLatin1String("array")) {
            const QString key = QStringLiteral("%1|%2").arg(symbol.name).arg(symbol.id);
            if (seenCollections.contains(key))
                continue;
            seenCollections.insert(key);

            DdCollection collection;
            collection.name = symbol.name;
            collection.id = symbol.id;
            collection.extra = symbol.extra;
            collection.kind = symbol.kind;
            collection.revision = symbol.revision;
            collection.fileName = symbol.fileName;

            const QString stem = stemOf(symbol.name);
            if (!stem.isEmpty()) {
                if (!members)
                    members = std::make_unique<CollectionMembers>(variableNames);
                collection.memberNames = members->membersOf(symbol.name, stem, kMaxCollectionMembers);
            }
            if (const DdLabel* label = labelFor(symbol.name)) {
                collection.labelEn = label->texts.value(QStringLiteral("en"));
                collection.labelZh = label->texts.value(QStringLiteral("zh"));
            }
            // The record and its members' entries; the names are the symbols' texts.
            if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdCollection>(1), DdLoadBudget::Kind::Records)
                || !m_loadBudget.keep(DdLoadBudget::listBytes<QString>(collection.memberNames.size()),
                                      DdLoadBudget::Kind::Names))
                return;
            m_collections.append(collection);
        } else if (symbol.kind == QLatin1String("edit-display")) {
            const qsizetype position = displayPositions.value(symbol.name, -1);
            DdEditDisplay display = position >= 0 ? m_editDisplays.at(position) : DdEditDisplay();

            display.name = symbol.name;
            if (display.id == 0)
                display.id = symbol.id;
            if (display.revision.isEmpty())
                display.revision = symbol.revision;
            if (display.fileName.isEmpty())
                display.fileName = symbol.fileName;

            // Rerange displays gather every rerange METHOD; others the METHODs named after them.
            // Once a record holds them, a later symbol of its name finds nothing new to add. A
            // display without METHODs of its own shares the list of its text.
            if (position < 0 || !methodsGathered.contains(position)) {
                const QStringList found = search.namesOf(needles.value(needleOf(display.name)));
                if (display.methodNames.isEmpty()) {
                    display.methodNames = found;
                } else {
                    QSet<QString> listed(display.methodNames.cbegin(), display.methodNames.cend());
                    for (const QString& method : found) {
                        if (!listed.contains(method)) {
                            listed.insert(method);
                            display.methodNames.append(method);
                        }
                    }
                }
                methodsGathered.insert(position >= 0 ? position : m_editDisplays.size());
            }

            if (const DdLabel* label = labelFor(display.name)) {
                if (display.labelEn.isEmpty())
                    display.labelEn = label->texts.value(QStringLiteral("en"));
                if (display.labelZh.isEmpty())
                    display.labelZh = label->texts.value(QStringLiteral("zh"));
            }

            if (position >= 0) {
                m_editDisplays[position] = display;
            } else {
                if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdEditDisplay>(1), DdLoadBudget::Kind::Records))
                    return;
                displayPositions.insert(display.name, m_editDisplays.size());
                m_editDisplays.append(display);
            }
        }
    }
}

void DdCatalog::buildMemberIndex()
{
    m_members.clear();
    QSet<QString> seen;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind != QLatin1String("member"))
            continue;
        const QString key = QStringLiteral("%1|%2").arg(symbol.name).arg(symbol.id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdMember>(1), DdLoadBudget::Kind::Records))
            return;
        DdMember member;
        member.name = symbol.name;
        member.id = symbol.id;
        member.extra = symbol.extra;
        member.revision = symbol.revision;
        member.fileName = symbol.fileName;
        m_members.append(member);
    }
}
