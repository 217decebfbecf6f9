// Lists that many objects derive or copy: the METHODs that edit displays gather by their names,
// the codes that one bit field gathers over many METHODs, the item texts of one command record
// that many records or symbol rows name, the bit fields of one variable that many symbol rows
// name, and the names of the menus that list a METHOD, which its text of context joins.

#include "dd_hostile_packages.h"

namespace {

constexpr quint32 kFirstDisplayId = 100000;
constexpr quint32 kFirstMethodId = 300000;
constexpr quint32 kFirstItemId = 20000;
constexpr quint32 kVariableId = 16384;
constexpr quint32 kSharedCommandId = 3000;
constexpr quint32 kFirstCommandId = 4000;
constexpr quint32 kFirstMenuId = 700000;

// A compiled file and the symbol table of its objects, under one revision, plus `extraRows`.
DdFixturePackage compiledPackage(const DdFixtureFile& file, const QList<DdFixtureSymbolRow>& extraRows = {})
{
    QList<DdFixtureSymbolRow> rows = ddFixtureSymbolRows(file);
    rows += extraRows;
    DdFixturePackage package;
    package.add(QStringLiteral("0101.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(rows));
    return package;
}

// n symbol rows of a kind that all name one item id.
QList<DdFixtureSymbolRow> aliasRows(const QString& kind, int n, quint32 id)
{
    QList<DdFixtureSymbolRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append({kind, QStringLiteral("alias_%1").arg(i), QString(), id, QString()});
    return rows;
}

// n edit displays and n METHODs in symbols.txt alone, the displays named `display_<i>` and the
// METHODs `method_<i>`.
DdFixturePackage displaysAndMethods(int n, const QString& display, const QString& method)
{
    QList<DdFixtureSymbolRow> rows;
    rows.reserve(2 * n);
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("method"), method.arg(i), QString(), kFirstMethodId + quint32(i), QString()});
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("edit-display"), display.arg(i), QString(), kFirstDisplayId + quint32(i), QString()});
    DdFixturePackage package;
    package.add(QStringLiteral("symbols.txt"), ddFixtureSymbolTable(rows));
    return package;
}

// Every rerange display gathers every rerange METHOD: n displays, n METHODs.
DdFixturePackage rerangeDisplays(int n)
{
    return displaysAndMethods(n, QStringLiteral("rerange_%1"), QStringLiteral("rerange_m_%1"));
}

// Each display looks for the METHODs named after it among all of them, and finds none.
DdFixturePackage namedDisplays(int n)
{
    return displaysAndMethods(n, QStringLiteral("panel_%1"), QStringLiteral("method_%1"));
}

// An unsigned variable of four bytes.
DdFixtureObject wordVariable()
{
    DdFixtureVariable word;
    word.name = "status_word";
    word.id = kVariableId;
    word.typeValue = ddFixtureTypeValue(130, 4);
    return ddFixtureVariableObject(word);
}

DdFixtureObject inlineMethod(const QByteArray& name, quint32 id, const QByteArray& statements)
{
    DdFixtureMethod method;
    method.name = name;
    method.id = id;
    method.body = ddFixtureMethodSourceText(statements) + QByteArray(1, '\0');
    return ddFixtureMethodObject(method);
}

// m METHODs that each compare the whole word with a code of their own: one field gathers m codes.
DdFixturePackage codesOverMethods(int m)
{
    DdFixtureFile file;
    file.objects.append(wordVariable());
    const QByteArray read = "v = _ivar_value(" + QByteArray::number(kVariableId) + ");\n";
    for (int i = 0; i < m; ++i) {
        file.objects.append(inlineMethod("code_" + QByteArray::number(i), kFirstMethodId + quint32(i),
                                         read + "if ((v & 0xFFFFFFFF) == " + QByteArray::number(i) + ") { x = 1; }"));
    }
    return compiledPackage(file);
}

// A read command with k reply items (ids from kFirstItemId), named "shared_cmd".
DdFixtureCommand sharedCommand(int k)
{
    DdFixtureCommand shared;
    shared.name = "shared_cmd";
    shared.id = kSharedCommandId;
    shared.number = 3;
    shared.operationCode = 1;
    QList<DdFixtureCommandItem> reply{{150, 0}};
    for (int i = 0; i < k; ++i)
        reply.append({kFirstItemId + quint32(i), 0});
    shared.itemLists = {reply};
    return shared;
}

// n read commands without items of their own that all borrow the k reply items of one command.
DdFixturePackage delegatesOfOneCommand(int n)
{
    constexpr int kItems = 5000;
    DdFixtureFile file;
    file.objects.append(ddFixtureCommandObject(sharedCommand(kItems)));
    for (int i = 0; i < n; ++i) {
        DdFixtureCommand borrower;
        borrower.name = "read_" + QByteArray::number(i);
        borrower.id = kFirstCommandId + quint32(i);
        borrower.operationCode = 1;
        borrower.delegateName = "shared_cmd";
        file.objects.append(ddFixtureCommandObject(borrower));
    }
    return compiledPackage(file);
}

// n symbol rows that name the id of one command of k reply items, each item a variable of its own.
DdFixturePackage symbolsOfOneCommand(int n)
{
    constexpr int kItems = 1000;
    DdFixtureFile file;
    file.objects.append(ddFixtureCommandObject(sharedCommand(kItems)));
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < kItems; ++i)
        rows.append({QStringLiteral("variable"), QStringLiteral("item_%1").arg(i), QString(), kFirstItemId + quint32(i), QString()});
    rows += aliasRows(QStringLiteral("variable"), n, kSharedCommandId);
    return compiledPackage(file, rows);
}

// n symbol rows that name the id of a variable in which one METHOD tests 70 masks.
DdFixturePackage symbolsOfOneBitFieldVariable(int n)
{
    constexpr int kMasks = 70;
    DdFixtureFile file;
    file.objects.append(wordVariable());
    QByteArray statements = "v = _ivar_value(" + QByteArray::number(kVariableId) + ");\n";
    for (int i = 1; i <= kMasks; ++i)
        statements += "if ((v & " + QByteArray::number(i) + ") == 1) { x = 1; }\n";
    file.objects.append(inlineMethod("many_masks", kFirstMethodId, statements));
    return compiledPackage(file, aliasRows(QStringLiteral("variable"), n, kVariableId));
}

// m METHODs of one file whose dictionary holds 1 025 texts of about 1 KB: each METHOD offers one
// of them as a state list, names two of them as a prompt and its options (so that the ordinal
// offset is scored over all of them), and shows one in a case of its switch.
DdFixturePackage methodsOfOneDictionary(int m)
{
    constexpr int kTexts = 1025;
    DdFixtureFile file;
    file.objects.append(wordVariable());
    const QByteArray statements = "v = _ivar_value(" + QByteArray::number(kVariableId) + ");\n"
                                  "switch (v) { case 1: ACKNOWLEDGE(literal_string(600)); break; case 2: break; }\n"
                                  "SELECT_FROM_LIST(literal_string(599), literal_string(600));\n";
    for (int i = 0; i < m; ++i)
        file.objects.append(inlineMethod("state_method_" + QByteArray::number(i), kFirstMethodId + quint32(i), statements));
    QList<DdFixtureTexts> texts;
    for (int t = 0; t < kTexts; ++t) {
        QString text = QStringLiteral("Prompt %1").arg(t);
        for (int part = 0; text.size() < 1000; ++part)
            text += QStringLiteral(";state %1 of %2").arg(part).arg(t);
        texts.append({{QStringLiteral("en"), text}});
    }
    file.blocks.append(ddFixtureDictionaryBlock(texts));
    return compiledPackage(file);
}

// m METHODs that each switch on a code of the word and, with `select`, offer the options of
// literal 600 under the prompt of literal 599 (so that their literal offset is scored), with `send`
// send command 3 (a read of the word), and with `texts` stand beside a dictionary of a few short
// texts to score against; all listed by 100 menus of 126-character names made of "abcd_" words:
// each METHOD's menus join to 12 700 characters, and the METHODs × menus listings to more than the
// package's bytes.
DdFixturePackage methodsInLongMenus(int m, bool select, bool send, bool texts = false)
{
    constexpr int kMenus = 100;
    constexpr int kMenuNameLength = 126;
    DdFixtureFile file;
    file.objects.append(wordVariable());
    if (send)
        file.objects.append(ddFixtureCommandObject("read_three", kFirstCommandId, 3, 1, {}, {{kVariableId, 0}}));
    // The same length either way, so that only what the bodies say differs.
    const QByteArray statements = "v = _ivar_value(" + QByteArray::number(kVariableId) + ");\n"
        "switch (v) { case 1: ACKNOWLEDGE(literal_string(600)); break; case 2: break; }\n"
        + (select ? QByteArray("SELECT_FROM_LIST(literal_string(599), literal_string(600));\n")
                  : QByteArray("/* SELECT_FROM_LIsT(literal_strinG(599), literal_strinG(600)) */\n"))
        + (send ? QByteArray("send(3);\n") : QByteArray("sand(3);\n"));
    QList<DdFixtureItemRef> listed;
    listed.reserve(m);
    for (int i = 0; i < m; ++i) {
        file.objects.append(inlineMethod("method_" + QByteArray::number(i), kFirstMethodId + quint32(i), statements));
        listed.append({0x0C, kFirstMethodId + quint32(i), 3, QByteArray()});
    }
    for (int k = 0; k < kMenus; ++k) {
        DdFixtureGroup menu;
        menu.name = "menu" + QByteArray::number(k) + "_";
        while (menu.name.size() < kMenuNameLength)
            menu.name += "abcd_";
        menu.name.truncate(kMenuNameLength);
        menu.id = kFirstMenuId + quint32(k);
        menu.items = listed;
        file.objects.append(ddFixtureMenuObject(menu));
    }
    if (texts) {
        QList<DdFixtureTexts> dictionary;
        for (int t = 0; t < 8; ++t)
            dictionary.append({{QStringLiteral("en"), QStringLiteral("Choose abcd %1;menu %1").arg(t)}});
        file.blocks.append(ddFixtureDictionaryBlock(dictionary));
    }
    return compiledPackage(file);
}

}  // namespace

DdFixturePackage ddHostileMethodsInLongMenusPackage(int methods, bool select, bool send, bool texts)
{
    return methodsInLongMenus(methods, select, send, texts);
}

QList<DdHostileShape> ddHostileDerivedListShapes()
{
    return {
        {QStringLiteral("edit_displays_sharing_rerange_methods"), rerangeDisplays, 8000, 400, false, QString()},
        {QStringLiteral("edit_displays_searching_method_names"), namedDisplays, 8000, 400, false, QString()},
        {QStringLiteral("bit_field_codes_over_methods"), codesOverMethods, 32000, 1000, false, QString()},
        {QStringLiteral("delegates_of_one_command"), delegatesOfOneCommand, 1000, 100, false, QString()},
        {QStringLiteral("symbol_rows_of_one_command"), symbolsOfOneCommand, 4000, 200, false, QString()},
        {QStringLiteral("symbol_rows_of_one_bit_field_variable"), symbolsOfOneBitFieldVariable, 80000, 2000, false,
         QString()},
        {QStringLiteral("methods_of_one_dictionary"), methodsOfOneDictionary, 2000, 20, false, QString()},
        {QStringLiteral("scored_methods_in_long_menus"), [](int n) { return methodsInLongMenus(n, true, false); },
         1000, 100, false, QString()},
        // Past about 3 000 METHODs the import of what they send costs more work than the package's
        // bytes allow.
        {QStringLiteral("sending_methods_in_long_menus"), [](int n) { return methodsInLongMenus(n, false, true); },
         1000, 100, true, QString(), 4000},
    };
}
