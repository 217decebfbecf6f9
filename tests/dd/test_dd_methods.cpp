// METHOD records of compiled DD files: finding the record and its body, external bodies taken
// from the file's pool of source texts, the references a body names, labels and the merge of a
// METHOD read from several files.

#include "dd_catalog.h"
#include "dd_file_bytes.h"
#include "dd_method_sources.h"
#include "dd_revision_keys.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

using Access = DdCatalogTestAccess;

namespace {

// Builds small DD files from fixture objects in a temporary folder, loads them through the test
// access to DdCatalog and compares the METHOD records that come out with expected ones. The first
// tests stay below the catalog: they pass plain text to extractMethodSourceReferences() and raw
// bytes to collectMethodSourcePool(). The later ones set the symbols first, then, where a test
// needs them, menus, dictionary, label strings and label ordinals, and call loadMethods() last,
// because the load picks METHODs by symbol and takes names and labels from what the catalog holds
// at that moment.
const QString kRevision = QStringLiteral("0a/01");

DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision = kRevision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

// Writes each call as command/transaction in list order, as in 5/1 6/1, so one string comparison
// covers the numbers, the order and repeats.
QString transactionText(const QList<DdMethod::TransactionCall>& calls)
{
    QStringList parts;
    for (const DdMethod::TransactionCall& call : calls)
        parts.append(QStringLiteral("%1/%2").arg(call.command).arg(call.transaction));
    return parts.join(QLatin1Char(' '));
}

// Writes offset+length for each entry: 10+30 51+25 means a text of 30 bytes at offset 10 and one
// of 25 at offset 51.
QString poolText(const QList<MethodSourcePoolEntry>& pool)
{
    QStringList parts;
    for (const MethodSourcePoolEntry& entry : pool)
        parts.append(QStringLiteral("%1+%2").arg(entry.offset).arg(entry.length));
    return parts.join(QLatin1Char(' '));
}

// A pool text of exactly `length` bytes: "{\n", a keyword statement, filler, "}".
QByteArray sourceTextOfLength(int length, const QByteArray& statement = "send(3);")
{
    QByteArray text = ddFixtureMethodSourceText(statement);
    Q_ASSERT(text.size() <= length);
    // Goes in before the last byte, so the closing brace stays at the end and the filler counts as
    // part of the text. The length must be at least that of the bare text; the assertion that
    // checks this is absent from builds without assertions.
    text.insert(text.size() - 1, QByteArray(length - int(text.size()), ' '));
    return text;
}

DdFixtureMethod inlineMethod(const QByteArray& name, quint32 id, const QByteArray& body)
{
    DdFixtureMethod method;
    method.name = name;
    method.id = id;
    method.body = body;
    return method;
}

// The record carries no text of its own, only a length and an index; the text has to be written as
// a separate block of the file. An index of -1 stands for a record without one.
DdFixtureMethod externalMethod(const QByteArray& name, quint32 id, int declaredLength, int index = -1)
{
    DdFixtureMethod method;
    method.name = name;
    method.id = id;
    method.external = true;
    method.declaredLength = declaredLength;
    method.externalIndex = index;
    return method;
}

// The names of the menus of the scope that list the METHOD, once per listing item, in list order:
// a walk over the menus.
QStringList menusListing(const QList<DdMenu>& menus, const QString& scope, uint id)
{
    // Kept apart from the loader, with no index or cache, so that the loader's menu names can be
    // compared with it. A menu with two items for the METHOD adds its name twice, as the loader
    // does.
    QStringList names;
    for (const DdMenu& menu : menus) {
        // Compares scope keys and not the revision texts, since A/1 and 0a/01 name one scope.
        if (ddRevisionScopeKey(menu.revision) != scope)
            continue;
        for (const DdMenuItem& item : menu.items) {
            if (item.kind == QLatin1String("method") && item.id == id)
                names.append(menu.name);
        }
    }
    return names;
}

DdFixtureObject menuObject(const QByteArray& name, quint32 id, const QList<quint32>& itemIds)
{
    DdFixtureGroup menu;
    menu.name = name;
    menu.id = id;
    for (quint32 itemId : itemIds)
        menu.items.append({0x0C, itemId, 2, QByteArray()});
    return ddFixtureMenuObject(menu);
}

// Gives the first match or null. The pointer leads into the list passed in, so that list must
// outlive its use and stay unchanged.
const DdMethod* findMethod(const QList<DdMethod>& methods, const QString& name)
{
    for (const DdMethod& method : methods) {
        if (method.name == name)
            return &method;
    }
    return nullptr;
}

}  // namespace

class TestDdMethods : public QObject
{
    Q_OBJECT

private slots:
    void sourceReferences_data();
    void sourceReferences();
    void sourceReferencesKeepListsUnique();
    void sourceReferencesOfManyIdsKeepTheirFirstOrder();

    void sourcePool_data();
    void sourcePool();

    void inlineAndExternalRecords();
    void nameRecordNeedsBodyTag();
    void headDistance_data();
    void headDistance();
    void inlineBody_data();
    void inlineBody();
    void unreadableLengthSkips_data();
    void unreadableLengthSkips();
    void externalLengthMatching_data();
    void externalLengthMatching();
    void externalOrder();
    void symbolSelection();
    void namesAndMenus();
    void menusListingAMethodAsReadSoFar();
    void labels();
    void dictionaryLabelOnlyForOneScope();
    void mergeAcrossFiles_data();
    void mergeAcrossFiles();
    void unopenableFile();

private:
    // One folder serves the test functions of the object and goes away with it. Files given a
    // fixed name are written over by the next data row, unnamed ones are told apart by the
    // counter.
    QTemporaryDir m_dir;
    int m_fileCount = 0;
    QString writeFile(const QByteArray& bytes, const QString& name = QString());
    QString writeMethods(const QList<DdFixtureMethod>& methods, const QList<QByteArray>& blocks = {},
                         const QString& name = QString());
};

QString TestDdMethods::writeFile(const QByteArray& bytes, const QString& name)
{
    const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("f%1.fm8").arg(++m_fileCount) : name);
    // Ends the program, because QVERIFY returns without a value and so cannot be used in a
    // function that has to return a path.
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestDdMethods::writeMethods(const QList<DdFixtureMethod>& methods, const QList<QByteArray>& blocks,
                                    const QString& name)
{
    DdFixtureFile file;
    for (const DdFixtureMethod& method : methods)
        file.objects.append(ddFixtureMethodObject(method));
    file.blocks = blocks;
    return writeFile(ddFixtureFileBytes(file), name);
}

// ---------------------------------------------------------------------------------------------
// References named by a body
// ---------------------------------------------------------------------------------------------

void TestDdMethods::sourceReferences_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QString>("transactions");
    QTest::addColumn<QList<uint>>("variables");
    QTest::addColumn<QList<uint>>("aborts");

    QTest::newRow("resend is not send") << "resend(5);" << QList<int>{} << "" << QList<uint>{} << QList<uint>{};
    QTest::newRow("prefixed name is not send") << "my_send(5);" << QList<int>{} << "" << QList<uint>{} << QList<uint>{};
    QTest::newRow("upper case is not send") << "Send(5);" << QList<int>{} << "" << QList<uint>{} << QList<uint>{};
    QTest::newRow("send_command with blanks") << "send_command (5" << QList<int>{5} << "" << QList<uint>{}
                                              << QList<uint>{};
    // The name has to be a whole word with only white space before the parenthesis. 7send is out
    // because a digit belongs to a word; é does not, so the send after it counts and 11 is kept,
    // while the é behind send parts it from its parenthesis and 10 is not. send() and send(a6)
    // have no number. What stays is 5 with its transaction 1, then 9, 11, 12 and 13, the last
    // without a closing parenthesis.
    QTest::newRow("sends only of whole words before a parenthesis")
        << "send_comm(1); sendx(2); send_commandx(3); send_command_transx(4); send_command_trans\t(\n5, 1); "
           "send(); send(a6); 7send(8); send_command(\v9 ); send\u00e9(10); \u00e9send(11); send (12) send(13"
        << QList<int>{5, 9, 11, 12, 13} << "5/1" << QList<uint>{} << QList<uint>{};
    QTest::newRow("commands unique, in order") << "send(48); send_command(3); send( 48 );" << QList<int>{48, 3}
                                               << "" << QList<uint>{} << QList<uint>{};
    // 2147483648 is one above the largest 32-bit int: the number is dropped and the scan goes on
    // to the next call.
    QTest::newRow("command beyond int") << "send(2147483648); send(1);" << QList<int>{1} << "" << QList<uint>{}
                                        << QList<uint>{};
    QTest::newRow("transaction hex") << "send_command_trans(5, 0x0A);" << QList<int>{5} << "5/10" << QList<uint>{}
                                     << QList<uint>{};
    // A transaction number above 255 is dropped, yet its command is kept.
    QTest::newRow("transaction above 255") << "send_command_trans(5, 0x100);" << QList<int>{5} << ""
                                           << QList<uint>{} << QList<uint>{};
    QTest::newRow("transaction 255") << "send_command_trans(5,255)" << QList<int>{5} << "5/255" << QList<uint>{}
                                     << QList<uint>{};
    QTest::newRow("transaction octal") << "send_command_trans(5, 010);" << QList<int>{5} << "5/8" << QList<uint>{}
                                       << QList<uint>{};
    // A leading zero means octal, so 010 above is 8; 08 is no octal number and gives no
    // transaction, while command 5 stays.
    QTest::newRow("transaction bad octal") << "send_command_trans(5, 08);" << QList<int>{5} << "" << QList<uint>{}
                                           << QList<uint>{};
    // 0x01 and 1 are one number, so the second call repeats 5/1. The same transaction under
    // another command, 6/1, is a pair of its own.
    QTest::newRow("transactions unique by both numbers")
        << "send_command_trans(5, 1); send_command_trans(5, 0x01); send_command_trans(6, 1); send_command_trans(5, 2);"
        << QList<int>{5, 6} << "5/1 6/1 5/2" << QList<uint>{} << QList<uint>{};
    // The accessors share one list: 16385 is assigned first and read later, and is listed once.
    QTest::newRow("variables of every accessor")
        << "_iassign(16385, 1); _fassign(16386, 1.0); _vassign(16387, x); _ivar_value(16385); _fvar_value (200);"
        << QList<int>{} << "" << QList<uint>{16385, 16386, 16387, 200} << QList<uint>{};
    // 4294967296 is 2^32 and no longer fits an id; 4294967295 is the largest that does.
    QTest::newRow("variable beyond 32 bits") << "_ivar_value(4294967296); _ivar_value(4294967295);" << QList<int>{}
                                             << "" << QList<uint>{4294967295u} << QList<uint>{};
    // A letter or digit before the name, or a letter after it, makes another word. Tabs, vertical
    // tabs and line feeds around the parenthesis do no harm, which leaves 7, 8 and 11.
    QTest::newRow("variables only of calls that start a word")
        << "x_ivar_value(5); _ivar_valuex(6); _ivar_value\t(\v7); _iassign (8); 9_fassign(10); _ivar_value(); "
           "_fvar_value(a1); _vassign\n(\n 11)"
        << QList<int>{} << "" << QList<uint>{7, 8, 11} << QList<uint>{};
    // Removing counts as naming: 300 is listed though the body removes it again.
    QTest::newRow("abort methods") << "_add_abort_method(300); _remove_abort_method( 300 ); _add_abort_method(301);"
                                   << QList<int>{} << "" << QList<uint>{} << QList<uint>{300, 301};
    QTest::newRow("everything at once")
        << "{\n  _add_abort_method(9001);\n  v = _ivar_value(16385);\n  send_command_trans(130, 0x2);\n}"
        << QList<int>{130} << "130/2" << QList<uint>{16385} << QList<uint>{9001};
}

void TestDdMethods::sourceReferences()
{
    QFETCH(QString, body);
    QList<int> commands;
    QList<DdMethod::TransactionCall> transactions;
    QList<uint> variables;
    QList<uint> aborts;
    extractMethodSourceReferences(body, &commands, &transactions, &variables, &aborts);
    QTEST(commands, "commands");
    QTEST(transactionText(transactions), "transactions");
    QTEST(variables, "variables");
    QTEST(aborts, "aborts");
}

void TestDdMethods::sourceReferencesKeepListsUnique()
{
    // The lists come in filled, and the call adds to them without repeating what they hold.
    // Commands start as 3; send(1) adds 1, send(3) nothing, and the command of the two
    // transactions adds 5, which gives 3, 1, 5.
    QList<int> commands{3};
    QList<DdMethod::TransactionCall> transactions{{5, 1}};
    QList<uint> variables{200};
    QList<uint> aborts{300};
    extractMethodSourceReferences(
        QStringLiteral("send(1); send(3); send_command_trans(5, 1); send_command_trans(5, 2); "
                       "_ivar_value(200); _ivar_value(201); _add_abort_method(300);"),
        &commands, &transactions, &variables, &aborts);
    QCOMPARE(commands, (QList<int>{3, 1, 5}));
    QCOMPARE(transactionText(transactions), QStringLiteral("5/1 5/2"));
    QCOMPARE(variables, (QList<uint>{200, 201}));
    QCOMPARE(aborts, (QList<uint>{300}));
}

void TestDdMethods::sourceReferencesOfManyIdsKeepTheirFirstOrder()
{
    // More ids than a body mostly names, each named again later and in between.
    QString body;
    // Command 7 and the pair 7/1 lie outside what the loop makes, so they must stay in front as
    // the entries the call found there.
    QList<int> expectedCommands{7};
    QList<DdMethod::TransactionCall> transactions{{7, 1}};
    QStringList expectedTransactions{QStringLiteral("7/1")};
    QList<uint> expectedVariables;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) {
            // 7 and 20 have no common factor, so a round visits each of 0 to 19 once in a mixed
            // order: 0, 7, 14, 1, 8 and so on. From an id come a variable 100 + id, a command id /
            // 4 and a transaction id % 4; id 7 gives 107, 1 and 3.
            const int id = (i * 7) % 20;
            body += QStringLiteral("_ivar_value(%1); send_command_trans(%2, %3); _ivar_value(%4);\n")
                        .arg(100 + id)
                        .arg(id / 4)
                        .arg(id % 4)
                        .arg(100 + (id + round) % 20);
            // Round 0 already names the 20 variables, 5 commands and 20 pairs. Rounds 1 and 2
            // repeat them, with the second variable of a line shifted by the round, so they must
            // add nothing to the lists.
            if (round == 0) {
                if (!expectedVariables.contains(uint(100 + id)))
                    expectedVariables.append(uint(100 + id));
                if (!expectedCommands.contains(id / 4))
                    expectedCommands.append(id / 4);
                if (!expectedTransactions.contains(QStringLiteral("%1/%2").arg(id / 4).arg(id % 4)))
                    expectedTransactions.append(QStringLiteral("%1/%2").arg(id / 4).arg(id % 4));
            }
        }
    }
    QList<int> commands{7};
    QList<uint> variables;
    QList<uint> aborts;
    extractMethodSourceReferences(body, &commands, &transactions, &variables, &aborts);
    QCOMPARE(commands, expectedCommands);
    QCOMPARE(transactionText(transactions), expectedTransactions.join(QLatin1Char(' ')));
    QCOMPARE(variables, expectedVariables);
    QVERIFY(aborts.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Pool of source texts
// ---------------------------------------------------------------------------------------------

void TestDdMethods::sourcePool_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("entries");

    const QByteArray lead(10, 'x');  // bytes before the text, so offsets are not 0
    // Puts the 10 lead bytes before the text and the block's closing zero after it.
    const auto at = [&](const QByteArray& text) { return lead + ddFixtureMethodSourceBlock(text); };

    // The limits count the text without its closing zero: 20 and 20000 bytes are in, one less or
    // one more is out.
    QTest::newRow("19 bytes") << at(sourceTextOfLength(19)) << "";
    QTest::newRow("20 bytes") << at(sourceTextOfLength(20)) << "10+20";
    QTest::newRow("20000 bytes") << at(sourceTextOfLength(20000)) << "10+20000";
    QTest::newRow("20001 bytes") << at(sourceTextOfLength(20001)) << "";
    QTest::newRow("no terminating zero") << lead + sourceTextOfLength(40) << "";
    // A text has to open with a brace and a line feed; the brace alone starts nothing.
    QTest::newRow("brace without line feed") << lead + QByteArray("{ send(1);             }") + '\0' << "";

    QTest::newRow("no keyword") << at(sourceTextOfLength(40, "x = 1;")) << "";
    QTest::newRow("ACKNOWLEDGE") << at(sourceTextOfLength(40, "ACKNOWLEDGE(\"a\");")) << "10+40";
    QTest::newRow("_get_dictionary_string") << at(sourceTextOfLength(40, "_get_dictionary_string(1);")) << "10+40";
    QTest::newRow("_set_all_resp_code") << at(sourceTextOfLength(40, "_set_all_resp_code(1);")) << "10+40";
    QTest::newRow("literal_string(") << at(sourceTextOfLength(40, "x = literal_string(1);")) << "10+40";
    QTest::newRow("char and status") << at(sourceTextOfLength(40, "char status[2];")) << "10+40";
    QTest::newRow("char without status") << at(sourceTextOfLength(40, "char buffer[2];")) << "";
    QTest::newRow("keywords are case-sensitive") << at(sourceTextOfLength(40, "SEND(1); acknowledge(1);")) << "";

    const QByteArray text = sourceTextOfLength(40);
    // A text right behind the byte 0x03 and a length that fits it belongs to an inline record and
    // stays out of the pool. The length fits as 40, the text alone, or as 41, with its zero.
    QTest::newRow("inline body, length counts the text")
        << QByteArray("\x03", 1) + ddFixtureBase128(40) + ddFixtureMethodSourceBlock(text) << "";
    QTest::newRow("inline body, length counts the zero")
        << QByteArray("\x03", 1) + ddFixtureBase128(41) + ddFixtureMethodSourceBlock(text) << "";
    // 42 fits neither count, so the text is taken; offset 2 is the tag byte plus one length byte.
    QTest::newRow("inline tag, length two more")
        << QByteArray("\x03", 1) + ddFixtureBase128(42) + ddFixtureMethodSourceBlock(text) << "2+40";
    QTest::newRow("inline tag, padded length")
        << QByteArray("\x03", 1) + ddFixtureBase128(40, 3) + ddFixtureMethodSourceBlock(text) << "";
    // The blank parts the length from the text, so the text counts as a pool text, at offset 3:
    // tag, length, blank.
    QTest::newRow("inline tag not right before the text")
        << QByteArray("\x03", 1) + ddFixtureBase128(40) + QByteArray(1, ' ') + ddFixtureMethodSourceBlock(text)
        << "3+40";
    const QByteArray longText = sourceTextOfLength(300);
    // 300 needs two length bytes and is padded here to five, the longest form that is still read.
    QTest::newRow("inline tag six bytes back, five-byte length")
        << QByteArray("\x03", 1) + ddFixtureBase128(300, 5) + ddFixtureMethodSourceBlock(longText) << "";
    // With six bytes the length no longer counts, so the text is taken at offset 7, behind the tag
    // and the six.
    QTest::newRow("six-byte length is no length")
        << QByteArray("\x03", 1) + ddFixtureBase128(300, 6) + ddFixtureMethodSourceBlock(longText) << "7+300";

    // The second offset is 10 + 30 + 1 + 10 = 51: lead, first text, its zero and the second lead.
    QTest::newRow("two texts, the scan resumes after the zero")
        << at(sourceTextOfLength(30)) + at(sourceTextOfLength(25)) << "10+30 51+25";
    // The inner brace starts 28 bytes with a keyword and would pass as a text by itself. It must
    // not turn up, as the scan goes on behind the zero of the rejected text and not behind its
    // first brace.
    const QByteArray nested("{\nab {\nsend(1); send(2); send(3);");
    QTest::newRow("a brace inside a rejected text is not looked at again")
        << QByteArray("\x03", 1) + ddFixtureBase128(quint32(nested.size())) + ddFixtureMethodSourceBlock(nested) << "";
}

void TestDdMethods::sourcePool()
{
    QFETCH(QByteArray, data);
    const QList<MethodSourcePoolEntry> pool = collectMethodSourcePool(data);
    QTEST(poolText(pool), "entries");
    for (const MethodSourcePoolEntry& entry : pool) {
        QCOMPARE(entry.text, data.mid(entry.offset, entry.length));
        QVERIFY(entry.text.startsWith("{\n"));
    }
}

// ---------------------------------------------------------------------------------------------
// METHOD records
// ---------------------------------------------------------------------------------------------

void TestDdMethods::inlineAndExternalRecords()
{
    const QByteArray inlineBody = ddFixtureMethodSourceText("send(1);\n_ivar_value(16385);");
    const QByteArray externalBody =
        ddFixtureMethodSourceText("send(130);\nsend_command_trans(130, 0x10);\n_add_abort_method(901);");
    // The external record states only the length and the index 7; its text stands in the block
    // behind the records and is found by its length.
    const QString path = writeMethods({inlineMethod("zero_trim", 901, inlineBody),
                                       externalMethod("loop_test", 902, int(externalBody.size()), 7)},
                                      {ddFixtureMethodSourceBlock(externalBody)});
    QByteArray data;
    QVERIFY(readDdFileBytes(path, &data));

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("variable", "pv_value", 16385), symbol("method", "zero_trim", 901),
                                symbol("method", "loop_test", 902)};
    Access::loadMethods(catalog, path, kRevision);
    const QList<DdMethod> methods = catalog.methods();
    QCOMPARE(methods.size(), 2);

    const DdMethod& first = methods.at(0);
    QCOMPARE(first.name, QStringLiteral("zero_trim"));
    QCOMPARE(first.id, 901u);
    QCOMPARE(first.revision, kRevision);
    QCOMPARE(first.fileName, QFileInfo(path).fileName());
    QCOMPARE(first.sourceKind, QStringLiteral("inline"));
    QCOMPARE(first.externalIndex, -1);
    QCOMPARE(first.bodyLength, int(inlineBody.size()));
    QCOMPARE(first.body, QString::fromLatin1(inlineBody));
    QCOMPARE(data.mid(first.bodyOffset, inlineBody.size()), inlineBody);
    QCOMPARE(first.commandNumbers, QList<int>{1});
    QCOMPARE(first.variableIds, QList<uint>{16385});
    QCOMPARE(first.variableNames, QStringList{"pv_value"});

    const DdMethod& second = methods.at(1);
    QCOMPARE(second.sourceKind, QStringLiteral("external"));
    QCOMPARE(second.externalIndex, 7);
    QCOMPARE(second.bodyLength, int(externalBody.size()));
    QCOMPARE(second.body, QString::fromLatin1(externalBody));
    QCOMPARE(second.bodyOffset, int(data.lastIndexOf(externalBody)));
    QCOMPARE(second.commandNumbers, QList<int>{130});
    QCOMPARE(transactionText(second.transactionCalls), QStringLiteral("130/16"));
    QCOMPARE(second.abortMethodIds, QList<uint>{901});
    QCOMPARE(second.abortMethodNames, QStringList{"zero_trim"});
}

void TestDdMethods::nameRecordNeedsBodyTag()
{
    const QByteArray body = ddFixtureMethodSourceText("send(2);");
    // A copy of the name record followed by another byte stands first in the file.
    DdFixtureObject decoy = ddFixtureObject(QStringLiteral("variable"), 16385, "pv_value");
    // Same name bytes, but followed by 0x00 where a body tag should stand; the search has to pass
    // over this copy and go on to the next.
    decoy.afterName.append(DdFixtureAttribute::raw(QByteArray("\x39\x05mode", 6) + QByteArray("\x00\x11\x05", 3)));
    DdFixtureFile file;
    file.objects = {decoy, ddFixtureMethodObject(inlineMethod("mode", 903, body))};
    const QByteArray bytes = ddFixtureFileBytes(file);
    // Makes sure the decoy really comes first, as otherwise the test would pass without trying
    // anything.
    QVERIFY(bytes.indexOf(QByteArray("\x39\x05mode", 6)) < bytes.lastIndexOf(QByteArray("\x39\x05mode", 6)));

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "mode", 903)};
    Access::loadMethods(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.methods().size(), 1);
    QCOMPARE(catalog.methods().at(0).body, QString::fromLatin1(body));

    // Without any tagged occurrence the METHOD is not loaded.
    DdFixtureFile untagged;
    untagged.objects = {decoy};
    DdCatalog other;
    Access::symbols(other) = {symbol("method", "mode", 903)};
    Access::loadMethods(other, writeFile(ddFixtureFileBytes(untagged)), kRevision);
    QVERIFY(other.methods().isEmpty());
}

void TestDdMethods::headDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<QByteArray>("fillerPrefix");
    QTest::addColumn<bool>("headCopyEarlier");
    QTest::addColumn<bool>("loaded");

    const QByteArray head = QByteArray("\x05\x00", 2) + ddFixtureBe32(904);
    // The head may stand up to 400 bytes before the body tag, 400 included.
    QTest::newRow("400") << 400 << QByteArray() << false << true;
    QTest::newRow("401") << 401 << QByteArray() << false << false;
    // The filler starts with a copy of the head, nearer than 401 bytes to the tag, and that copy
    // is enough.
    QTest::newRow("401 with a nearer copy of the head") << 401 << head << false << true;
    // A copy far earlier neither hides the near head nor stands in for one that is too far, as the
    // last row shows.
    QTest::newRow("near head, a copy far earlier in the file") << 200 << QByteArray() << true << true;
    QTest::newRow("401, a copy far earlier in the file") << 401 << QByteArray() << true << false;
}

void TestDdMethods::headDistance()
{
    QFETCH(int, distance);
    QFETCH(QByteArray, fillerPrefix);
    QFETCH(bool, headCopyEarlier);
    QFETCH(bool, loaded);

    DdFixtureMethod method = inlineMethod("range_check", 904, ddFixtureMethodSourceText("send(35);"));
    method.headToTagDistance = distance;
    method.fillerPrefix = fillerPrefix;
    DdFixtureFile file;
    if (headCopyEarlier) {
        // The copy stands more than 400 bytes before the tag: only the record's own head is near.
        DdFixtureObject early = ddFixtureObject(QStringLiteral("variable"), 16385, "pv_value");
        early.afterName.append(DdFixtureAttribute::tagged(0x2E, QByteArray("\x05\x00", 2) + ddFixtureBe32(904)));
        early.afterName.append(DdFixtureAttribute::tagged(0x2F, QByteArray(500, 'p')));
        file.objects.append(early);
    }
    const DdFixtureObject object = ddFixtureMethodObject(method);
    // Checks the fixture before the load: if its layout drifted, the rows would test another
    // distance than they name.
    QCOMPARE(ddFixtureMethodHeadToTagDistance(object), distance);
    file.objects.append(object);

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "range_check", 904)};
    Access::loadMethods(catalog, writeFile(ddFixtureFileBytes(file)), kRevision);
    QCOMPARE(catalog.methods().size(), loaded ? 1 : 0);
}

void TestDdMethods::inlineBody_data()
{
    QTest::addColumn<QByteArray>("body");
    // A declared length of -1 means the real length of the body. Rows not last in the file get a
    // block behind the record, so the body has to end by its length and not by the end of the
    // file.
    QTest::addColumn<int>("declaredLength");
    QTest::addColumn<bool>("lastInFile");

    QTest::newRow("plain") << QByteArray("{\nsend(1);\n}") << -1 << false;
    QTest::newRow("one trailing zero") << QByteArray("{\nsend(1);\n}") + QByteArray(1, '\0') << -1 << false;
    // Only one zero is dropped: 12 characters and two zeros are 14 bytes, and 13 of them stay, the
    // last a zero.
    QTest::newRow("two trailing zeros") << QByteArray("{\nsend(1);\n}") + QByteArray(2, '\0') << -1 << false;
    QTest::newRow("declared beyond the end of the file") << QByteArray("{\nsend(1);\n}") << 5000 << true;
    QTest::newRow("body of 200 bytes") << QByteArray(200, 'b') << -1 << false;
}

void TestDdMethods::inlineBody()
{
    QFETCH(QByteArray, body);
    QFETCH(int, declaredLength);
    QFETCH(bool, lastInFile);

    DdFixtureMethod method = inlineMethod("body_check", 905, body);
    method.declaredLength = declaredLength;
    DdFixtureFile file;
    file.objects.append(ddFixtureMethodObject(method));
    if (!lastInFile)
        file.blocks.append(QByteArray("after the record"));
    const QByteArray bytes = ddFixtureFileBytes(file);

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "body_check", 905)};
    Access::loadMethods(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.methods().size(), 1);
    const DdMethod loaded = catalog.methods().at(0);
    // Stays the declared number, even where the file ends earlier or a trailing zero is dropped
    // from the text.
    QCOMPARE(loaded.bodyLength, declaredLength >= 0 ? declaredLength : int(body.size()));
    QCOMPARE(loaded.sourceKind, QStringLiteral("inline"));

    // The body is what the file holds from the offset on, as far as declared or as the file goes.
    QByteArray expected = bytes.mid(loaded.bodyOffset, loaded.bodyLength);
    // The expected text is cut out with the offset under test, so this makes sure the offset leads
    // to the body and not to some other bytes.
    QVERIFY(expected.startsWith(body.left(body.size() - 2)));
    if (expected.endsWith('\0'))
        expected.chop(1);
    QCOMPARE(loaded.body, QString::fromLatin1(expected));
    if (declaredLength < 0)
        QCOMPARE(loaded.body.size(), body.size() - (body.endsWith('\0') ? 1 : 0));
    else
        QCOMPARE(loaded.bodyOffset + expected.size() + 1, bytes.size());  // cut at the end, last zero dropped
}

void TestDdMethods::unreadableLengthSkips_data()
{
    QTest::addColumn<QByteArray>("tail");

    // A length of 0 skips the METHOD although a readable text follows.
    QTest::newRow("length 0") << QByteArray("\x03\x00{\nsend(1);}", 13);
    // Each length byte has its high bit set, which says that another follows, and none without it
    // comes.
    QTest::newRow("length never ends") << QByteArray("\x03\x81\x82\x83\x84\x85", 6);
    // The length says 5 bytes, but the file ends right behind it. A body cut short is kept, as
    // inlineBody() shows, but one with no byte at all is not.
    QTest::newRow("inline body with no byte left") << QByteArray("\x03\x05", 2);
    // 0x43 is the tag of an external record; its length of 0 skips it like an inline one.
    QTest::newRow("external length 0") << QByteArray("\x43\x00\x00\x01\x02", 5);
}

void TestDdMethods::unreadableLengthSkips()
{
    QFETCH(QByteArray, tail);
    // The name record and the tag stand at the very end of the file.
    DdFixtureMethod method = externalMethod("bad_length", 906, 1);
    DdFixtureObject object = ddFixtureMethodObject(method);
    // Takes away what the fixture writes behind the name, so the tail of the row follows the name
    // directly and its tag is the one that is read.
    object.afterName.clear();
    QByteArray bytes = ddFixtureObjectBytes(object, false) + tail;

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "bad_length", 906)};
    Access::loadMethods(catalog, writeFile(QByteArray("\x7F\x3F\x5F\x77", 4) + bytes), kRevision);
    QVERIFY(catalog.methods().isEmpty());
}

void TestDdMethods::externalLengthMatching_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("matched");

    QTest::newRow("declared one less") << -1 << true;
    QTest::newRow("declared equal") << 0 << true;
    QTest::newRow("declared one more") << 1 << true;
    QTest::newRow("declared two more") << 2 << false;
    QTest::newRow("declared two less") << -2 << false;
}

void TestDdMethods::externalLengthMatching()
{
    QFETCH(int, delta);
    QFETCH(bool, matched);
    // The declared length may count one byte more or less than the text: for 64 bytes, 63 to 65
    // match and 62 and 66 do not.
    const QByteArray text = sourceTextOfLength(64);
    const QString path = writeMethods({externalMethod("pool_check", 907, int(text.size()) + delta, 0)},
                                      {ddFixtureMethodSourceBlock(text)});
    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "pool_check", 907)};
    Access::loadMethods(catalog, path, kRevision);
    // Without a match the record is still loaded; it keeps its declared length but has an empty
    // body, a negative offset and no command numbers.
    QCOMPARE(catalog.methods().size(), 1);
    const DdMethod method = catalog.methods().at(0);
    QCOMPARE(method.sourceKind, QStringLiteral("external"));
    QCOMPARE(method.bodyLength, int(text.size()) + delta);
    QCOMPARE(method.body, matched ? QString::fromLatin1(text) : QString());
    QCOMPARE(method.bodyOffset >= 0, matched);
    QCOMPARE(method.commandNumbers, matched ? QList<int>{3} : QList<int>{});
}

void TestDdMethods::externalOrder()
{
    // Three pool texts: A fits two METHODs, B fits one of them, C fits only the last.
    const QByteArray a = sourceTextOfLength(60, "send(1);");
    const QByteArray b = sourceTextOfLength(61, "send(2);");
    const QByteArray c = sourceTextOfLength(90, "send(3);");
    // Sort keys: "late" has external index 9, "early" index 2, "tie_high" and "tie_low" share
    // index 5 and differ by id, "by_head" has no index and sorts by its head offset (above every
    // index used here).
    const QString path = writeMethods(
        {externalMethod("late", 910, 60, 9), externalMethod("by_head", 911, 90),
         externalMethod("tie_high", 913, 61, 5), externalMethod("tie_low", 912, 61, 5),
         externalMethod("early", 914, 61, 2)},
        {ddFixtureMethodSourceBlock(a), ddFixtureMethodSourceBlock(b), ddFixtureMethodSourceBlock(c)});

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "late", 910), symbol("method", "by_head", 911),
                                symbol("method", "tie_high", 913), symbol("method", "tie_low", 912),
                                symbol("method", "early", 914)};
    Access::loadMethods(catalog, path, kRevision);
    QStringList order;
    QStringList bodies;
    for (const DdMethod& method : catalog.methods()) {
        order.append(method.name);
        // The texts send 1, 2 and 3, so the first command tells which one a METHOD was given; a
        // dash stands for no body.
        bodies.append(method.commandNumbers.isEmpty() ? QStringLiteral("-") : QString::number(method.commandNumbers.at(0)));
    }
    // early (2, declared 61) takes A, the first free pool text of 60..62 in pool order; tie_low
    // (5, id 912) takes B; tie_high finds nothing free; late (9) finds A and B taken; by_head
    // takes C.
    QCOMPARE(order, (QStringList{"early", "tie_low", "tie_high", "late", "by_head"}));
    QCOMPARE(bodies, (QStringList{"1", "2", "-", "-", "3"}));
    QCOMPARE(catalog.methods().at(4).externalIndex, -1);
}

void TestDdMethods::symbolSelection()
{
    const QByteArray body = ddFixtureMethodSourceText("send(1);");
    // A name of 126 characters is loaded. The symbol one character longer and the one with an
    // empty name add no record.
    const QByteArray longName(126, 'n');
    const QString path = writeMethods({inlineMethod("scoped", 920, body), inlineMethod("other_scope", 921, body),
                                       inlineMethod("as_variable", 922, body), inlineMethod(longName, 923, body)});
    DdCatalog catalog;
    Access::symbols(catalog) = {
        symbol("method", "scoped", 920, QStringLiteral("A/1")),       // same scope as 0a/01
        symbol("method", "scoped", 920, QStringLiteral("0a/01")),     // duplicate name and id
        symbol("method", "other_scope", 921, QStringLiteral("0a/02")),
        symbol("Method", "as_variable", 922),                          // kind is case-sensitive
        symbol("method", QString::fromLatin1(longName), 923),
        symbol("method", QString::fromLatin1(longName + 'x'), 924),
        symbol("method", QString(), 925),
    };
    Access::loadMethods(catalog, path, kRevision);
    QStringList names;
    for (const DdMethod& method : catalog.methods())
        names.append(method.name);
    // Two symbols for scoped give one record. other_scope is in the file too, but its symbol
    // belongs to another scope than the load, and as_variable has a kind written Method.
    QCOMPARE(names, (QStringList{"scoped", QString::fromLatin1(longName)}));
    // The record carries the revision passed to the load, though the first symbol for it spells
    // the same scope A/1.
    QCOMPARE(catalog.methods().at(0).revision, kRevision);

    // Without any METHOD symbol nothing changes.
    DdCatalog empty;
    Access::symbols(empty) = {symbol("variable", "scoped", 920)};
    Access::loadMethods(empty, path, kRevision);
    QVERIFY(empty.methods().isEmpty());
}

void TestDdMethods::namesAndMenus()
{
    // The ids differ in what the symbols know of them: 16385 has a name, 16386 an empty one, 16387
    // no symbol, 16388 one in another revision. Only the first gets a name, the rest stand as
    // decimal numbers.
    const QByteArray body = ddFixtureMethodSourceText(
        "_ivar_value(16385); _iassign(16386, 1); _fvar_value(16387); _ivar_value(16388);\n"
        "_add_abort_method(931); _remove_abort_method(932);");
    const QString path = writeMethods({inlineMethod("names", 930, body), inlineMethod("unlisted", 933, body)});

    DdCatalog catalog;
    Access::symbols(catalog) = {
        symbol("variable", "pv_value", 16385),
        symbol("variable", "", 16386),                                   // no name: decimal id
        symbol("variable", "other_revision", 16388, QStringLiteral("0b/01")),  // not in the id table
        symbol("variable", "first_of_id", 931),
        symbol("method", "abort_second", 931),                          // the first symbol of an id wins
        symbol("method", "names", 930),
        symbol("method", "unlisted", 933),
    };
    DdMenu root;
    root.name = QStringLiteral("root_menu");
    root.revision = QStringLiteral("A/1");
    // Two items for one METHOD give the menu's name twice in menuNames; the variable between them
    // adds nothing.
    root.items = {{QStringLiteral("method"), 930, QStringLiteral("names")},
                  {QStringLiteral("variable"), 16385, QStringLiteral("pv_value")},
                  {QStringLiteral("method"), 930, QStringLiteral("names")}};
    DdMenu other;
    other.name = QStringLiteral("other_menu");
    other.revision = QStringLiteral("0a/02");
    other.items = {{QStringLiteral("method"), 930, QStringLiteral("names")}};
    DdMenu second;
    second.name = QStringLiteral("second_menu");
    second.revision = kRevision;
    // The item kind Method does not match, so second_menu is named once.
    second.items = {{QStringLiteral("Method"), 930, QStringLiteral("names")},
                    {QStringLiteral("method"), 930, QStringLiteral("names")}};
    Access::menus(catalog) = {root, other, second};

    Access::loadMethods(catalog, path, kRevision);
    const DdMethod* names = findMethod(catalog.methods(), QStringLiteral("names"));
    QVERIFY(names);
    QCOMPARE(names->variableIds, (QList<uint>{16385, 16386, 16387, 16388}));
    QCOMPARE(names->variableNames, (QStringList{"pv_value", "16386", "16387", "16388"}));
    QCOMPARE(names->abortMethodIds, (QList<uint>{931, 932}));
    // 931 belongs to a variable and a METHOD; the name is that of the symbol that stands first in
    // the list, whatever its kind. 932 has no symbol and stays a number.
    QCOMPARE(names->abortMethodNames, (QStringList{"first_of_id", "932"}));
    QCOMPARE(names->menuNames, (QStringList{"root_menu", "root_menu", "second_menu"}));
    const DdMethod* unlisted = findMethod(catalog.methods(), QStringLiteral("unlisted"));
    QVERIFY(unlisted);
    QVERIFY(unlisted->menuNames.isEmpty());
}

// Files of menus and METHODs read one after another, each menu file before the METHODs of its
// file: menus replaced by a later file with more items, menus dropped for fewer, menus added. Every
// METHOD names the menus that list it among those read so far, as a walk over them finds them.
void TestDdMethods::menusListingAMethodAsReadSoFar()
{
    const QByteArray body = ddFixtureMethodSourceText("send(1);");
    const QList<DdFixtureObject> methods{ddFixtureMethodObject(inlineMethod("names", 930, body)),
                                         ddFixtureMethodObject(inlineMethod("other", 931, body))};
    const QList<QList<DdFixtureObject>> files{
        {menuObject("m1", 401, {930, 931}), menuObject("m2", 402, {930})},
        {menuObject("m1", 401, {931, 16385, 16386}), menuObject("m3", 403, {930})},  // m1 replaced
        {menuObject("m2", 402, {}), menuObject("m1", 401, {930})},                    // both dropped
    };
    // In the second file m1 grows from 2 items to 3 and no longer lists names, while m2 stays and
    // m3 comes in. The third file offers m2 with 0 items and m1 with 1; both hold more already, so
    // the lists stay as they were.
    const QList<QStringList> namesListedBy{{"m1", "m2"}, {"m2", "m3"}, {"m2", "m3"}};
    const QList<QStringList> otherListedBy{{"m1"}, {"m1"}, {"m1"}};

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "names", 930), symbol("method", "other", 931),
                                symbol("variable", "pv_value", 16385), symbol("variable", "sv_value", 16386),
                                symbol("menu", "m1", 401), symbol("menu", "m2", 402), symbol("menu", "m3", 403)};
    const QString scope = ddRevisionScopeKey(kRevision);
    for (qsizetype k = 0; k < files.size(); ++k) {
        DdFixtureFile file;
        file.objects = files.at(k) + methods;
        const QString path = writeFile(ddFixtureFileBytes(file));
        // Menus go first, as loadMethods() takes the menu names from the menus known by then. The
        // same METHODs come again with each file and must show the lists of that moment, not those
        // of their first load.
        Access::loadMenus(catalog, path, kRevision);
        Access::loadMethods(catalog, path, kRevision);
        for (const DdMethod& method : catalog.methods())
            QCOMPARE(method.menuNames, menusListing(catalog.menus(), scope, method.id));
        const DdMethod* names = findMethod(catalog.methods(), QStringLiteral("names"));
        const DdMethod* other = findMethod(catalog.methods(), QStringLiteral("other"));
        QVERIFY(names && other);
        QCOMPARE(names->menuNames, namesListedBy.at(k));
        QCOMPARE(other->menuNames, otherListedBy.at(k));
    }
}

void TestDdMethods::labels()
{
    const QByteArray body = ddFixtureMethodSourceText("send(1);");
    const QString path = writeMethods(
        {inlineMethod("labelled", 940, body), inlineMethod("dictionary_only", 941, body),
         inlineMethod("partial_block", 942, body), inlineMethod("grid_text", 943, body)},
        {ddFixtureDictionaryBlock({{{"en", "Trim zero"}}, {{"zh", "零点微调"}}, {{"en", "3.B"}}, {{"zh", "压力"}}}),
         ddFixtureLabelBlock("labelled", {{"en", "Loop test"}, {"zh", "回路测试"}}),
         ddFixtureLabelBlock("partial_block", {{"zh", "零点"}})});

    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "labelled", 940), symbol("method", "dictionary_only", 941),
                                symbol("method", "partial_block", 942), symbol("method", "grid_text", 943)};
    // Dictionary and label strings have to be in the catalog before the METHODs are read, as the
    // labels are set during that load.
    QVERIFY(Access::loadDictionaryFile(catalog, path, kRevision, nullptr));
    Access::loadLabelStrings(catalog, path, kRevision);
    // Dictionary ordinals of the labels: 0 Trim zero, 1 零点微调, 2 3.B, 3 压力.
    QHash<QString, int>& ordinals = Access::variableLabelOrdinals(catalog);
    ordinals.insert(revisionNameKey(kRevision, QStringLiteral("dictionary_only")), 0);
    ordinals.insert(revisionNameKey(kRevision, QStringLiteral("labelled")), 0);
    ordinals.insert(revisionNameKey(kRevision, QStringLiteral("partial_block")), 0);
    ordinals.insert(revisionNameKey(kRevision, QStringLiteral("grid_text")), 2);
    Access::loadMethods(catalog, path, kRevision);

    const QList<DdMethod> methods = catalog.methods();
    QCOMPARE(methods.size(), 4);
    const auto labelsOf = [&](const QString& name) {
        const DdMethod* method = findMethod(methods, name);
        return method ? method->labelEn + QLatin1Char('|') + method->labelZh : QStringLiteral("missing");
    };
    QCOMPARE(labelsOf(QStringLiteral("labelled")), QStringLiteral("Loop test|回路测试"));
    // Ordinal 0 has only an English text; the Chinese one of that ordinal does not exist.
    QCOMPARE(labelsOf(QStringLiteral("dictionary_only")), QStringLiteral("Trim zero|"));
    // Each language is settled by itself: Chinese from the label block, English, which the block
    // lacks, from ordinal 0.
    QCOMPARE(labelsOf(QStringLiteral("partial_block")), QStringLiteral("Trim zero|零点"));
    // A grid reference is not a label; ordinal 2 has no Chinese text either.
    QCOMPARE(labelsOf(QStringLiteral("grid_text")), QStringLiteral("|"));
}

void TestDdMethods::dictionaryLabelOnlyForOneScope()
{
    const QByteArray body = ddFixtureMethodSourceText("send(1);");
    const QString path = writeMethods({inlineMethod("scoped_label", 950, body)},
                                      {ddFixtureDictionaryBlock({{{"en", "Scoped"}}})});
    for (const bool twoScopes : {false, true}) {
        DdCatalog catalog;
        Access::symbols(catalog) = {symbol("method", "scoped_label", 950)};
        // A single symbol of another scope, though a variable that no METHOD uses, is enough to
        // withhold the dictionary label; the METHOD itself is still loaded.
        if (twoScopes)
            Access::symbols(catalog).append(symbol("variable", "elsewhere", 16385, QStringLiteral("0b/01")));
        QVERIFY(Access::loadDictionaryFile(catalog, path, kRevision, nullptr));
        Access::variableLabelOrdinals(catalog).insert(revisionNameKey(kRevision, QStringLiteral("scoped_label")), 0);
        Access::loadMethods(catalog, path, kRevision);
        QCOMPARE(catalog.methods().size(), 1);
        QCOMPARE(catalog.methods().at(0).labelEn, twoScopes ? QString() : QStringLiteral("Scoped"));
    }
}

void TestDdMethods::mergeAcrossFiles_data()
{
    QTest::addColumn<int>("firstLength");
    QTest::addColumn<int>("secondLength");
    QTest::addColumn<QString>("secondRevision");
    QTest::addColumn<QStringList>("files");

    // The length of the body decides and, on a tie, the order of reading: the later file wins
    // unless its body is shorter.
    QTest::newRow("longer later body replaces") << 30 << 40 << kRevision << QStringList{"second.fm8"};
    QTest::newRow("equal length: later replaces") << 30 << 30 << kRevision << QStringList{"second.fm8"};
    QTest::newRow("shorter later body is dropped") << 40 << 30 << kRevision << QStringList{"first.fm8"};
    QTest::newRow("same scope, other spelling") << 30 << 40 << QStringLiteral("A/1") << QStringList{"second.fm8"};
    // In another scope the two records do not compete, so both stay although the second is
    // shorter.
    QTest::newRow("other scope is kept apart") << 40 << 30 << QStringLiteral("0a/02")
                                               << QStringList{"first.fm8", "second.fm8"};
}

void TestDdMethods::mergeAcrossFiles()
{
    QFETCH(int, firstLength);
    QFETCH(int, secondLength);
    QFETCH(QString, secondRevision);
    QFETCH(QStringList, files);

    // neighbour stands behind merged, so a replacement that took the old record out and put the
    // new one at the end would change the order checked below.
    const QString first = writeMethods({inlineMethod("merged", 960, sourceTextOfLength(firstLength)),
                                        inlineMethod("neighbour", 961, sourceTextOfLength(25))},
                                       {}, QStringLiteral("first.fm8"));
    const QString second = writeMethods({inlineMethod("merged", 960, sourceTextOfLength(secondLength))}, {},
                                        QStringLiteral("second.fm8"));
    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("method", "merged", 960), symbol("method", "neighbour", 961),
                                symbol("method", "merged", 960, secondRevision)};
    Access::loadMethods(catalog, first, kRevision);
    Access::loadMethods(catalog, second, secondRevision);

    QStringList seen;
    for (const DdMethod& method : catalog.methods()) {
        if (method.name == QLatin1String("merged"))
            seen.append(method.fileName);
    }
    QCOMPARE(seen, files);
    // A replacement keeps the place of the record it replaces.
    QCOMPARE(catalog.methods().at(0).name, QStringLiteral("merged"));
    // In the row with two scopes the second merged comes after neighbour, so index 1 holds in that
    // row too.
    QCOMPARE(catalog.methods().at(1).name, QStringLiteral("neighbour"));
}

void TestDdMethods::unopenableFile()
{
    DdCatalog catalog;
    // The symbol is there, so it is the file alone that keeps the list empty.
    Access::symbols(catalog) = {symbol("method", "missing", 970)};
    Access::loadMethods(catalog, m_dir.filePath(QStringLiteral("does-not-exist.fm8")), kRevision);
    QVERIFY(catalog.methods().isEmpty());
}

QTEST_GUILESS_MAIN(TestDdMethods)
#include "test_dd_methods.moc"
