// The METHOD analysis on generated bodies: the bit fields, values, labels, the literal-text
// offset and the single-switch helpers of several hundred bodies built from the constructs the
// analysis looks for (masked copies, switches, comparisons, or-ed flags, option lists), many of
// them repeated and some large enough to spend the whole work bound at varying points. Their
// digest was taken from the analysis before it was made linear in repeated constructs; it must
// not change.

#include "dd_catalog.h"
#include "dd_method_sources.h"

#include <QCryptographicHash>
#include <QtTest>

#include <limits>
#include <random>

using namespace dd_internal;

namespace {

// Makes pseudo-random METHOD bodies with a matching dictionary, runs the analysis helpers over
// them and hashes what comes back, so that one digest stands for the results of a whole data row.
// Control goes from generatedBodies() to generatedMethod(), which draws a pool of statements and
// repeats them, then to addAnalysis(), which writes the results as text into the hash. One
// Generator runs through a row, so a draw added, dropped or moved changes the bodies that follow
// and with them the digest. The same holds for the order and the separators of the hashed text.
const QString kRevision = QStringLiteral("0a/01");
const QString kFile = QStringLiteral("0a01.fm8");

// A deterministic generator: the same bodies on every machine and standard library.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_engine(seed) {}

    // Takes the remainder of one engine output, since the C++ standard fixes what mt19937 yields
    // but not what its distributions make of it. A bound of 0 gives 0 and leaves the engine as it
    // was. The output has 32 bits, so results stay below 2^32 whatever the bound.
    quint64 below(quint64 bound) { return bound == 0 ? 0 : quint64(m_engine()) % bound; }
    bool chance(int percent) { return below(100) < quint64(percent); }
    // The list must hold an item: below(0) is 0, and at(0) of an empty list is out of range.
    template<typename T>
    const T& pick(const QList<T>& items) { return items.at(qsizetype(below(quint64(items.size())))); }

    // Spends a draw on the notation, so 48 comes out as 48 or as 0x30 and both forms reach the
    // analysis.
    QString number(quint64 value)
    {
        return chance(50) ? QString::number(value) : QStringLiteral("0x") + QString::number(value, 16);
    }

private:
    std::mt19937 m_engine;
};

// The name s stands here and among kSlices, so a masked copy can overwrite the local it reads
// from, as in s = s & 0x30.
const QList<QString> kLocals = {QStringLiteral("s"), QStringLiteral("flags"), QStringLiteral("t")};
const QList<QString> kSlices = {QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("p"), QStringLiteral("s")};
const QList<QString> kFlags = {QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")};
const QList<quint64> kMasks = {0x01, 0x30, 0x0C, 0xF0, 0x300, 0x7, 0xFFFF0000, 0x8000000000000000ULL, 0xFFFFFFFFFFFFFFFFULL, 0};
const QList<QString> kWords = {QStringLiteral("Loop"), QStringLiteral("test"), QStringLiteral("Fixed"),
                               QStringLiteral("Normal"), QStringLiteral("probe"), QStringLiteral("mode")};

quint64 anyValue(Generator& g)
{
    switch (g.below(4)) {
    case 0:
        return g.below(8);
    case 1:
        return g.below(64) << 4;
    case 2:
        return g.below(1000);
    default:
        // At most 0xFFFFFFFE shifted left by at most 32, which still fits into 64 bits.
        return quint64(g.below(0xFFFFFFFF)) << g.below(33);
    }
}

QString statement(Generator& g, int dictionarySize)
{
    switch (g.below(9)) {
    case 0:
        return QStringLiteral("%1 = _ivar_value(%2);").arg(g.pick(kLocals)).arg(16384 + g.below(4));
    case 1:
        return QStringLiteral("%1 = %2 & %3;").arg(g.pick(kSlices), g.pick(kLocals), g.number(g.pick(kMasks)));
    case 2: {
        QString text = QStringLiteral("switch (%1) {").arg(g.chance(70) ? g.pick(kSlices) : g.pick(kLocals));
        const quint64 cases = g.below(12);
        for (quint64 i = 0; i < cases; ++i) {
            if (g.chance(10))
                text += QStringLiteral(" default: ");
            text += QStringLiteral(" case %1: ").arg(g.number(anyValue(g)));
            // The second chance is drawn only after the first fails: about 40 of 100 cases get a
            // dictionary reference, 36 a quoted text, and 24 have neither text nor break and run
            // on into what follows.
            if (g.chance(40))
                text += QStringLiteral("ACKNOWLEDGE(literal_string(%1)); break;").arg(g.below(quint64(dictionarySize)));
            else if (g.chance(60))
                text += QStringLiteral("ACKNOWLEDGE(\"%1 %2\"); break;").arg(g.pick(kWords)).arg(i);
        }
        return text + QStringLiteral(" }");
    }
    case 3:
        return QStringLiteral("if ((%1 & %2) == %3) { send(3); }")
            .arg(g.pick(kLocals), g.number(g.pick(kMasks)), g.number(anyValue(g)));
    case 4:
        return QStringLiteral("if (%1 == %2) { send(48); }").arg(g.pick(kSlices), g.number(anyValue(g)));
    case 5:
        return QStringLiteral("%1 = %2;").arg(g.pick(kFlags), g.number(anyValue(g)));
    case 6:
        return QStringLiteral("%1 |= %2;").arg(g.pick(kLocals), g.pick(kFlags));
    case 7:
        // Ordinals reach 40 past the dictionary size, so with a size of 10 they run from 0 to 49
        // and some name no string.
        return QStringLiteral("SELECT_FROM_LIST(literal_string(%1), literal_string(%2));")
            .arg(g.below(quint64(dictionarySize) + 40))
            .arg(g.below(quint64(dictionarySize) + 40));
    default:
        return QStringLiteral("SELECT_FROM_LIST(\"Pick\", \"%1;%2;%3\");").arg(g.pick(kWords), g.pick(kWords), g.pick(kWords));
    }
}

struct GeneratedMethod
{
    DdMethod method;
    QList<DdDictionaryString> dictionary;
};

// A body of `statements` statements drawn from a pool of `pool` of them: a small pool gives many
// repeats.
GeneratedMethod generatedMethod(Generator& g, int statements, int pool)
{
    GeneratedMethod generated;
    const int dictionarySize = int(g.below(60)) + 1;
    for (int ordinal = 0; ordinal < dictionarySize; ++ordinal) {
        // Leaves gaps among the ordinals, so a reference within the dictionary size can miss as
        // well.
        if (g.chance(30))
            continue;
        DdDictionaryString s;
        s.language = g.chance(90) ? QStringLiteral("en") : QStringLiteral("zh");
        s.fileName = kFile;
        s.revision = kRevision;
        s.ordinal = ordinal;
        QStringList parts;
        const quint64 count = g.below(4) + 1;
        for (quint64 i = 0; i < count; ++i)
            parts.append(g.pick(kWords));
        s.text = parts.join(g.chance(50) ? QStringLiteral(";") : QStringLiteral(" "));
        generated.dictionary.append(s);
    }
    QStringList poolStatements;
    // The pool has to hold a statement before the body picks from it; generatedBodies() adds 1 to
    // its sizes for that.
    for (int i = 0; i < pool; ++i)
        poolStatements.append(statement(g, dictionarySize));
    QStringList body;
    for (int i = 0; i < statements; ++i)
        body.append(g.pick(poolStatements));
    DdMethod& method = generated.method;
    method.name = QStringLiteral("loop_test");
    method.id = 700;
    method.revision = kRevision;
    method.fileName = kFile;
    method.sourceKind = QStringLiteral("inline");
    method.menuNames = {QStringLiteral("mode_menu")};
    method.body = body.join(QLatin1Char('\n'));
    return generated;
}

int trailingZeroBits(quint64 mask)
{
    // For 0x30 this is 4. A mask of 0 would count 64 bits, too much for a shift of a 64-bit value,
    // hence the 0.
    return mask == 0 ? 0 : int(qCountTrailingZeroBits(mask));
}

void addField(QCryptographicHash& hash, const DdMethodBitField& field)
{
    QString text = QStringLiteral("%1|%2|%3|%4|%5|%6|")
                       .arg(field.variableId)
                       .arg(field.name)
                       .arg(field.mask)
                       .arg(field.shift)
                       .arg(field.methodName, field.expression);
    for (const quint64 value : field.values)
        text += QString::number(value) + QLatin1Char(',');
    text += QLatin1Char('|');
    for (auto it = field.valueLabels.cbegin(); it != field.valueLabels.cend(); ++it)
        text += QString::number(it.key()) + QLatin1Char('=') + it.value() + QLatin1Char(';');
    hash.addData(text.toUtf8());
    hash.addData(QByteArrayView("\n"));
}

// Everything the analysis gives for one generated METHOD, added to the digest.
void addAnalysis(QCryptographicHash& hash, const GeneratedMethod& generated)
{
    const DdMethod& method = generated.method;
    const QList<DdMethodBitField> fields = extractMethodBitFields(method, generated.dictionary);
    // The count goes in even when it is 0, so a body without fields still leaves its mark in the
    // digest.
    hash.addData(QByteArray::number(fields.size()) + '\n');
    for (const DdMethodBitField& field : fields)
        addField(hash, field);
    hash.addData(QByteArray::number(methodLiteralOrdinalOffset(method, generated.dictionary, fields)) + '\n');
    // Asks for names and masks whether or not the body uses them: 7 names, s among them twice, by
    // 10 masks make 70 queries. The line feed after each keeps an empty answer visible in the
    // digest.
    for (const QString& name : kSlices + kLocals) {
        for (const quint64 mask : kMasks) {
            for (const quint64 value : methodSwitchValues(method.body, name, mask, trailingZeroBits(mask)))
                hash.addData(QByteArray::number(value) + ',');
            hash.addData(QByteArrayView("\n"));
        }
    }
    if (!fields.isEmpty()) {
        const QMap<quint64, QString> labels = methodSwitchStateLabels(method, generated.dictionary, 0, fields.first());
        for (auto it = labels.cbegin(); it != labels.cend(); ++it)
            hash.addData((QString::number(it.key()) + QLatin1Char('=') + it.value() + QLatin1Char(';')).toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
}

}  // namespace

class TestDdMethodAnalysisEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void generatedBodies_data();
    void generatedBodies();
};

void TestDdMethodAnalysisEquivalence::generatedBodies_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("methods");
    QTest::addColumn<int>("statements");
    QTest::addColumn<int>("pool");
    QTest::addColumn<QByteArray>("digest");

    QTest::newRow("short bodies") << 1u << 300 << 30 << 30 << QByteArray("4d5de16e89b61504b3e4af96830329a0");
    QTest::newRow("repeated statements") << 2u << 200 << 120 << 8 << QByteArray("c552fad6ea7dc45c483e1d894014bfca");
    QTest::newRow("long bodies") << 4u << 40 << 3000 << 24 << QByteArray("ef6008b325b3f4057107e238f6154e65");
    QTest::newRow("bodies that spend the work bound") << 3u << 16 << 8000 << 60 << QByteArray("e9e4178fb15720342f57e08abae3e8b9");
}

void TestDdMethodAnalysisEquivalence::generatedBodies()
{
    QFETCH(quint32, seed);
    QFETCH(int, methods);
    QFETCH(int, statements);
    QFETCH(int, pool);
    QFETCH(QByteArray, digest);

    Generator generator(seed);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < methods; ++i) {
        // Sizes vary so that a spent bound falls at different points of the analysis.
        const int count = statements / 2 + int(generator.below(quint64(statements / 2 + 1))) + 1;
        // A row with pool 8 gives pools of 5 to 9 statements, and one with 30 statements gives
        // bodies of 16 to 31; the added 1 rules out an empty pool.
        const int poolSize = pool / 2 + int(generator.below(quint64(pool / 2 + 1))) + 1;
        addAnalysis(hash, generatedMethod(generator, count, poolSize));
    }
    // Compares the first 32 of the 64 hex digits. A mismatch tells that some result of the row
    // changed, not which METHOD it came from.
    QCOMPARE(hash.result().toHex().left(32), digest);
}

QTEST_GUILESS_MAIN(TestDdMethodAnalysisEquivalence)
#include "test_dd_method_analysis_equivalence.moc"
