// Shapes whose cost lay in how the literal-text offset of a METHOD is scored: METHODs whose names
// and the names of the menus that list them hold many words, each tried at every text that any of
// many literal pairs reaches, and words crafted so that every search of them in a long dictionary
// text costs the text's length times the word's.

#include "dd_hostile_packages.h"

namespace {

constexpr quint32 kVariableId = 16384;
constexpr quint32 kFirstMethodId = 300000;
constexpr quint32 kFirstMenuId = 200000;
constexpr int kNameLength = 126;  // the longest name a record keeps
constexpr int kTexts = 1025;      // every candidate offset reaches a text

// A compiled file and the symbol table of its objects.
DdFixturePackage compiledPackage(const DdFixtureFile& file)
{
    DdFixturePackage package;
    package.add(QStringLiteral("0101.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

// An unsigned variable of four bytes, read by every METHOD so that it gets a bit field.
DdFixtureObject statusVariable()
{
    DdFixtureVariable word;
    word.name = "status_word";
    word.id = kVariableId;
    word.typeValue = ddFixtureTypeValue(130, 4);
    return ddFixtureVariableObject(word);
}

// A METHOD that switches on the variable and offers `pairs` prompts and option lists by literal
// number, each pair `spacing` numbers after the one before.
DdFixtureObject literalMethod(const QByteArray& name, quint32 id, int pairs, int spacing = 1)
{
    QByteArray statements = "v = _ivar_value(" + QByteArray::number(kVariableId) + ");\n"
                            "switch (v) { case 1: ACKNOWLEDGE(literal_string(600)); break; case 2: break; }\n";
    for (int p = 0; p < pairs; ++p) {
        const int prompt = 599 + p * spacing;
        statements += "SELECT_FROM_LIST(literal_string(" + QByteArray::number(prompt) + "), literal_string("
                      + QByteArray::number(prompt + 1) + "));\n";
    }
    DdFixtureMethod method;
    method.name = name;
    method.id = id;
    method.body = ddFixtureMethodSourceText(statements) + QByteArray(1, '\0');
    return ddFixtureMethodObject(method);
}

// A name of kNameLength characters made of words of five letters and digits that no other name
// of the same tag and number holds: "<tag><number>w<k>" joined by '_'.
QByteArray wordyName(char tag, int number)
{
    QByteArray name;
    for (int k = 0; name.size() < kNameLength; ++k) {
        if (!name.isEmpty())
            name += '_';
        name += tag + QByteArray::number(number, 36) + 'w' + QByteArray::number(k, 36);
    }
    return name.left(kNameLength);
}

// n METHODs of long names of many words, each with 64 literal pairs, listed by n menus of long
// names each (so that a METHOD's context grows with n), beside a dictionary of 1 025 texts of about 120 characters that hold some of those words.
DdFixturePackage methodsListedByWordyMenus(int n)
{
    constexpr int kPairs = 64;
    DdFixtureFile file;
    file.objects.append(statusVariable());
    for (int i = 0; i < n; ++i)
        file.objects.append(literalMethod(wordyName('m', i), kFirstMethodId + quint32(i), kPairs));
    for (int g = 0; g < n; ++g) {
        DdFixtureGroup menu;
        menu.name = wordyName('g', g);
        menu.id = kFirstMenuId + quint32(g);
        for (int i = 0; i < n; ++i)
            menu.items.append({0x0C, kFirstMethodId + quint32(i), 3, QByteArray()});
        file.objects.append(ddFixtureMenuObject(menu));
    }
    QList<DdFixtureTexts> texts;
    for (int t = 0; t < kTexts; ++t) {
        QString text = QStringLiteral("Choice %1;").arg(t);
        for (int k = 0; text.size() < 120; ++k)
            text += QString::fromLatin1(wordyName(k % 2 ? 'g' : 'm', (t + k) % qMax(1, n)).left(12)) + QLatin1Char(';');
        texts.append({{QStringLiteral("en"), text}});
    }
    file.blocks.append(ddFixtureDictionaryBlock(texts));
    return compiledPackage(file);
}

// 16 METHODs named by one word of 126 letters, "b", a digit and then "a"s, listed by a menu of as
// long a name, beside a dictionary of n texts of 500 "a"s; each METHOD has a literal pair every
// 1 024 ordinals, so that its candidates reach every text. Every search of the word in a text
// compares nearly the whole word at every position of the text.
DdFixturePackage craftedWordsInLongTexts(int n)
{
    constexpr int kMethods = 16;
    constexpr int kTextLength = 500;  // within the longest text a dictionary record keeps
    DdFixtureFile file;
    file.objects.append(statusVariable());
    DdFixtureGroup menu;
    menu.name = 'c' + QByteArray(kNameLength - 1, 'a');
    menu.id = kFirstMenuId;
    const int pairs = n / 1024 + 1;
    for (int i = 0; i < kMethods; ++i) {
        const QByteArray head = 'b' + QByteArray::number(i, 36);
        file.objects.append(literalMethod(head + QByteArray(kNameLength - head.size(), 'a'), kFirstMethodId + quint32(i),
                                          pairs, 1024));
        menu.items.append({0x0C, kFirstMethodId + quint32(i), 3, QByteArray()});
    }
    file.objects.append(ddFixtureMenuObject(menu));
    QList<DdFixtureTexts> texts;
    for (int t = 0; t < n; ++t)
        texts.append({{QStringLiteral("en"), QString(kTextLength, QLatin1Char('a')) + QStringLiteral(";%1").arg(t)}});
    file.blocks.append(ddFixtureDictionaryBlock(texts));
    return compiledPackage(file);
}

}  // namespace

QList<DdHostileShape> ddHostileLiteralScoringShapes()
{
    return {
        {QStringLiteral("methods_listed_by_wordy_menus"), methodsListedByWordyMenus, 80, 8, false, QString()},
        {QStringLiteral("crafted_words_in_long_texts"), craftedWordsInLongTexts, 4000, 400, false, QString()},
    };
}
