/*
 * Turns a byte string into a recipe, a recipe back into bytes, and a recipe into a package of
 * fixture files. Decoding reduces its fields to usable ranges, so arbitrary bytes give a recipe
 * that can be expanded. The expansion walks the groups in order, charges a shared allowance before
 * it makes a record or row, and collects the results per revision; only then are the files and
 * tables serialised. The order matters because a group takes names and ids from itself or from
 * groups already expanded, through the fillers and the counts of records made.
 */
#include "dd_package_recipe.h"

#include <QString>

#include <algorithm>

namespace {

// The layout byte and the tables byte, which stand before the first group.
constexpr int kHeaderBytes = 2;

// Reads past the end give zero, so a last group that is cut short decodes as if it were padded
// with zero bytes.
quint8 byteAt(const QByteArray& bytes, int index)
{
    return index < bytes.size() ? quint8(bytes.at(index)) : quint8(0);
}

// What the expansion has used of its bounds. Every part is charged before it is made, with an
// estimate that is never below what the writer will write for it.
class RecipeAllowance
{
public:
    bool take(qint64 bytes, qint64 items = 0)
    {
        // All three bounds are tested before any counter moves, so a refused part uses up nothing
        // and a smaller one can still fit later. Reaching a bound exactly is allowed.
        if (m_bytes + bytes > kMaxDdRecipePackageBytes || m_parts + 1 > kMaxDdRecipeParts
            || m_items + items > kMaxDdRecipeItems)
            return false;
        m_bytes += bytes;
        m_parts += 1;
        m_items += items;
        return true;
    }

private:
    qint64 m_bytes = 0;
    qint64 m_parts = 0;
    qint64 m_items = 0;
};

// Bytes a record's fixed parts may take besides its name and items: length, head, trailer, the
// name attribute's frame, the number, type, label and unit attributes, one item-list frame.
constexpr qint64 kRecordOverhead = 96;
// Bytes one item may take in a record: a tag, up to five id bytes, a mask of up to three.
constexpr qint64 kItemBytes = 10;
// Bytes a symbol, shape or implementation row may take besides its name and text.
constexpr qint64 kRowOverhead = 96;
// Bytes every file may take before its first record or row (header, padding record).
constexpr qint64 kFileOverhead = 256;
// Bytes a text written through a table may take for each byte of a name: a byte that is not
// UTF-8 comes back as a replacement character of three bytes.
constexpr qint64 kTextExpansion = 3;

// The result is never empty, which the loop in filler() needs to end. Values without a case of
// their own get the blanks.
QByteArray alphabetCharacters(DdRecipeAlphabet alphabet)
{
    switch (alphabet) {
    case DdRecipeAlphabet::OneLetter:
        return "a";
    case DdRecipeAlphabet::Lowercase:
        return "abcdefghijklmnopqrstuvwxyz";
    case DdRecipeAlphabet::Digits:
        return "0123456789";
    case DdRecipeAlphabet::Underscore:
        return "_";
    case DdRecipeAlphabet::Chinese:
        return QStringLiteral("压力温度流量液位").toUtf8();
    case DdRecipeAlphabet::Mixed:
        return "aB3cD4eF5";
    case DdRecipeAlphabet::HighBytes:
        // None of these bytes forms valid UTF-8 here, so names from this alphabet grow when they
        // pass through a QString; kTextExpansion pays for that.
        return QByteArray("\x80\x9F\xA0\xC0\xE0\xF0\xFF", 7);
    case DdRecipeAlphabet::Blanks:
    case DdRecipeAlphabet::Count:
        break;
    }
    return " a\tb ";
}

// `length` bytes of the alphabet, repeated.
QByteArray filler(DdRecipeAlphabet alphabet, int length)
{
    const QByteArray characters = alphabetCharacters(alphabet);
    QByteArray bytes;
    bytes.reserve(length);
    while (bytes.size() < length)
        bytes.append(characters);
    // Cuts by bytes, not characters: four bytes of the Chinese alphabet are one whole character
    // and the first byte of the next, so a name may end in broken UTF-8.
    bytes.truncate(length);
    return bytes;
}

// Two hexadecimal digits for the device revision, counted from 1, and two for the DD revision,
// which is always 1: index 0 gives "0101" and index 3 gives "0401". This must agree with the
// revisions that the RecipeExpansion constructor puts into the headers and shape sections.
QString revisionKey(int revision)
{
    return QStringLiteral("%1%2").arg(revision + 1, 2, 16, QLatin1Char('0')).arg(1, 2, 16, QLatin1Char('0')).toUpper();
}

// Enumerated records count as variables. Kinds that make no record also end up as "variable",
// which matters when alias rows point at such a group.
QString kindWord(DdRecipeKind kind)
{
    switch (kind) {
    case DdRecipeKind::Command:
        return QStringLiteral("command");
    case DdRecipeKind::Menu:
        return QStringLiteral("menu");
    case DdRecipeKind::EditDisplay:
        return QStringLiteral("edit_display");
    case DdRecipeKind::Block:
        return QStringLiteral("block");
    case DdRecipeKind::Method:
        return QStringLiteral("method");
    default:
        return QStringLiteral("variable");
    }
}

// Expands one recipe once: the constructor sets up empty files and tables for the revisions,
// expand() fills them group by group, and package() writes them out. It keeps a reference to the
// recipe, which must outlive it.
class RecipeExpansion
{
public:
    explicit RecipeExpansion(const DdPackageRecipe& recipe) : m_recipe(recipe)
    {
        for (int r = 0; r < recipe.revisions; ++r) {
            for (int f = 0; f < recipe.filesPerRevision; ++f) {
                DdFixtureFile file;
                file.header.deviceRevision = quint8(r + 1);
                file.header.ddRevision = 1;
                // Files lie revision by revision, so file f of revision r is at r *
                // filesPerRevision + f; fileOf() and package() compute the same index.
                m_files.append(file);
            }
        }
        m_dictionaries.resize(recipe.revisions);
        m_revisionRows.resize(recipe.revisions);
        m_implementationRows.resize(recipe.revisions);
        m_shapeSections.resize(recipe.revisions);
        for (int r = 0; r < recipe.revisions; ++r) {
            m_shapeSections[r].deviceRevision = r + 1;
            m_shapeSections[r].ddRevision = 1;
        }
        // The files and tables every recipe may write.
        const qint64 files = qint64(recipe.revisions) * (recipe.filesPerRevision + 4) + 2;
        // Paid up front, before any group, and counted as one part. One revision with one file is
        // charged for 1 * (1 + 4) + 2 = 7 files, or 1792 bytes.
        m_allowance.take(files * kFileOverhead);
        // Starts at zero for all groups, so a group that could make nothing is seen as empty by
        // those that refer to it.
        m_made.resize(recipe.groups.size());
    }

    DdFixturePackage expand()
    {
        for (int g = 0; g < m_recipe.groups.size(); ++g)
            expandGroup(g);
        return package();
    }

private:
    // The group number plus one lies above the low 20 bits and the record below, so group 0,
    // record 5 has the id 0x100005. A decoded group has at most 65536 records, which fit in 20
    // bits, so ids of different groups don't collide and none is zero.
    quint32 idOf(int group, int record) const { return (quint32(group + 1) << 20) | quint32(record); }

    QByteArray nameOf(int group, int record) const
    {
        const DdRecipeGroup& spec = m_recipe.groups[group];
        // A shared name is the name of a record of the target group, taken in turn: with three
        // records made there, record 4 gets the name of record 1. A target that is the group
        // itself, is empty or shares names in its turn is not followed, which limits the recursion
        // to one step; such a group gets numbered names instead.
        if (spec.style == DdRecipeNameStyle::Shared && spec.target != group && m_made[spec.target] > 0) {
            const DdRecipeGroup& target = m_recipe.groups[spec.target];
            if (target.style != DdRecipeNameStyle::Shared)
                return nameOf(spec.target, record % m_made[spec.target]);
        }
        const QByteArray& base = m_fillers[group];
        if (spec.style == DdRecipeNameStyle::SameName)
            return base;
        const QByteArray number = QByteArray::number(record);
        // The number replaces filler bytes, so the length stays that of the base: record 12 on
        // "aaaa" gives "aa12", or "12aa" with the number first. When the number is longer than the
        // base, the whole number is kept and the name exceeds the length asked for, which is why
        // the callers charge the size of the finished name.
        const int keep = std::max(0, int(base.size()) - int(number.size()));
        return spec.style == DdRecipeNameStyle::NumberFirst ? number + base.left(keep) : base.left(keep) + number;
    }

    // The records of the referred group that record `record` lists.
    QList<quint32> referredIds(int group, int record) const
    {
        const DdRecipeGroup& spec = m_recipe.groups[group];
        // Within its own group a record can refer to itself and to earlier records, but not to
        // later ones. In another group the choice is limited to the records that the allowance let
        // through.
        const int available = spec.target == group ? record + 1 : m_made[spec.target];
        QList<quint32> ids;
        if (available <= 0)
            return ids;
        ids.reserve(spec.items);
        for (int j = 0; j < spec.items; ++j) {
            qint64 position = j;
            // With 10 records available, 4 items and record 2, the positions are 0 1 2 3 for Same,
            // 2 3 4 5 for Window, 8 9 0 1 for Own (8 to 11, wrapped) and 0 3 6 9 for Stride.
            switch (spec.sharing) {
            case DdRecipeSharing::Same:
                break;
            case DdRecipeSharing::Window:
                position = qint64(record) + j;
                break;
            case DdRecipeSharing::Own:
                position = qint64(record) * spec.items + j;
                break;
            case DdRecipeSharing::Stride:
                position = qint64(j) * (record + 1);
                break;
            }
            // The wrap keeps the position inside the target group, so a list with more items than
            // available records repeats ids. The target may be a group of rows or dictionary
            // texts; its ids are then listed although no compiled record has them.
            ids.append(idOf(spec.target, int(position % available)));
        }
        return ids;
    }

    int fileOf(const DdRecipeGroup& spec, int record) const
    {
        const int first = spec.revision * m_recipe.filesPerRevision;
        // Spread records go round the files of their revision in turn; the others all go into its
        // first file.
        return spec.spread ? first + record % m_recipe.filesPerRevision : first;
    }

    // A record's name in the symbol tables the recipe asks for.
    void addSymbolRow(const DdRecipeGroup& spec, const QString& kind, const QByteArray& name, quint32 id)
    {
        const DdFixtureSymbolRow row{kind, QString::fromUtf8(name), QString(), id, QString()};
        if (m_recipe.revisionSymbolTables)
            m_revisionRows[spec.revision].append(row);
        if (m_recipe.summarySymbolTable)
            m_summaryRows.append(row);
    }

    // Rows without a record: in the tables the recipe asks for, or the revision's own table.
    void addTableRow(const DdRecipeGroup& spec, const DdFixtureSymbolRow& row)
    {
        if (m_recipe.summarySymbolTable)
            m_summaryRows.append(row);
        // The second condition keeps the rows of a recipe that asks for no symbol table at all.
        // addSymbolRow() has no such fallback: there the record exists without a row.
        if (m_recipe.revisionSymbolTables || !m_recipe.summarySymbolTable)
            m_revisionRows[spec.revision].append(row);
    }

    // Builds the record of one compiled object. What `choice` means depends on the kind, and `ids`
    // is used only by commands and the list kinds. Kinds that make rows or texts are handled in
    // expandGroup() and don't get here, so the default branch is the METHOD.
    DdFixtureObject recordOf(int group, int record, const QByteArray& name, const QList<quint32>& ids)
    {
        const DdRecipeGroup& spec = m_recipe.groups[group];
        const quint32 id = idOf(group, record);
        switch (spec.kind) {
        case DdRecipeKind::Variable:
        case DdRecipeKind::Enumerated: {
            static const quint8 codes[8][2] = {{132, 4}, {130, 2}, {131, 1}, {134, 1}, {135, 1}, {10, 32}, {130, 4}, {129, 8}};
            DdFixtureVariable variable;
            variable.name = name;
            variable.id = id;
            // The low three bits of the choice pick the type of a plain variable and the rest is
            // the label number, so choice 24 gives label 3 with the first type.
            const int label = spec.choice >> 3;
            if (spec.kind == DdRecipeKind::Enumerated) {
                variable.typeValue = ddFixtureTypeValue(134, 1);
                // An odd label gives all members the same second number, an even one spaces them
                // out: label 3 gives 3, 3, 3 and label 2 gives 0, 2, 4. Label 0 counts as a
                // spacing of 1.
                for (int j = 0; j < spec.items; ++j)
                    variable.enumValues.append({quint32(j), quint32(label % 2 ? label : j * std::max(1, label))});
            } else {
                variable.typeValue = ddFixtureTypeValue(codes[spec.choice & 7][0], codes[spec.choice & 7][1]);
            }
            // An odd label is one ordinal shared by all records of the group; an even one lets
            // them cycle, so label 2 runs through 1 to 1024 and starts again. Label 0 sets no
            // ordinal.
            if (label > 0)
                variable.labelOrdinal = label % 2 ? label : 1 + record % (label * 512);
            return ddFixtureVariableObject(variable);
        }
        case DdRecipeKind::Command: {
            DdFixtureCommand command;
            command.name = name;
            command.id = id;
            // A choice below 128 gives all commands of the group one number; from 128 on the
            // number follows the record and repeats after 256 commands.
            command.number = spec.choice < 128 ? spec.choice : record % 256;
            command.wideNumber = command.number >= 128;
            command.operationCode = 1 + (record % 3 == 0);
            QList<DdFixtureCommandItem> reply{{150, 0}, {151, 0}};
            // This bit is also part of a fixed command number: choice 0x40 means both number 64
            // and items with a mask.
            const quint32 mask = (spec.choice & 0x40) ? 0x0F : 0;
            for (quint32 item : ids)
                reply.append({item, mask});
            command.itemLists = {{}, reply};
            return ddFixtureCommandObject(command);
        }
        case DdRecipeKind::Menu:
        case DdRecipeKind::EditDisplay:
        case DdRecipeKind::Block: {
            static const quint8 tags[4] = {0x0C, 0x01, 0x02, 0x04};
            DdFixtureGroup list;
            list.name = name;
            list.id = id;
            // All items of a record carry the same tag, picked by the low two bits of the choice.
            for (quint32 item : ids)
                list.items.append({tags[spec.choice & 3], item, 4, {}});
            if (spec.kind == DdRecipeKind::Menu)
                return ddFixtureMenuObject(list);
            return spec.kind == DdRecipeKind::EditDisplay ? ddFixtureEditDisplayObject(list) : ddFixtureBlockObject(list);
        }
        default: {
            DdFixtureMethod method;
            method.name = name;
            method.id = id;
            QByteArray statements;
            for (int j = 0; j < spec.items; ++j)
                statements += methodStatement(group, name, j);
            method.body = ddFixtureMethodSourceText(statements) + '\0';
            return ddFixtureMethodObject(method);
        }
        }
    }

    QByteArray methodStatement(int group, const QByteArray& name, int j) const
    {
        const DdRecipeGroup& spec = m_recipe.groups[group];
        // Only the second form quotes the record's name, and the last one cuts its filler to 64
        // bytes. methodBodyBytes() relies on both, so a longer statement here needs a larger
        // estimate there.
        switch (spec.choice & 3) {
        case 0:
            return "send(" + QByteArray::number(j % 256) + ");\n";
        case 1:
            return "ACKNOWLEDGE(\"|en|" + name + " " + QByteArray::number(j) + "\");\n";
        case 2:
            return "x = x + " + QByteArray::number(j) + ";\n";
        default:
            return "display(\"" + m_fillers[group].left(64) + "\", " + QByteArray::number(j) + ");\n";
        }
    }

    // Bytes a METHOD's body may take, at most, with statements that quote its name.
    static qint64 methodBodyBytes(const DdRecipeGroup& spec, qint64 nameBytes)
    {
        // Charges each statement for the longer of the name and the 64 filler bytes, plus 48 for
        // the text around it. The ACKNOWLEDGE form needs 26 of those with a four-digit number. The
        // 64-bit product can't overflow for decoded recipes.
        return 16 + qint64(spec.items) * (std::max<qint64>(nameBytes, 64) + 48);
    }

    // Bytes one item may take in a record of this kind.
    static qint64 itemBytes(DdRecipeKind kind)
    {
        // Besides the estimate, the value tells expandGroup() how to treat the kind: zero means
        // that no items are counted, and kItemBytes that the items are references to other
        // records.
        switch (kind) {
        case DdRecipeKind::Variable:
        case DdRecipeKind::Method:
            return 0;  // no items: a METHOD's statements count as its body
        case DdRecipeKind::Enumerated:
            return 24;  // an enumeration member
        default:
            return kItemBytes;
        }
    }

    // The group's records, as far as the bounds allow: a record that would pass one ends the
    // group, and the next group may still add smaller parts.
    void expandGroup(int g)
    {
        const DdRecipeGroup& spec = m_recipe.groups[g];
        // Appended before the first name is made and even if the group ends up empty, because
        // nameOf() finds fillers by group number.
        m_fillers.append(filler(spec.alphabet, spec.nameLength));
        for (int i = 0; i < spec.count; ++i) {
            const QByteArray name = nameOf(g, i);
            const qint64 nameBytes = name.size();
            switch (spec.kind) {
            case DdRecipeKind::Dictionary: {
                // One copy more than the items, so that the text isn't empty when there are none.
                // The charge below is for two languages, whether or not the second is added.
                const qint64 textBytes = kTextExpansion * nameBytes * (spec.items + 1);
                if (!m_allowance.take(32 + 2 * textBytes))
                    return;
                QString text = QString::fromUtf8(name.repeated(spec.items + 1));
                DdFixtureTexts texts{{QStringLiteral("en"), text}};
                if (spec.choice & 1)
                    texts.append({QStringLiteral("zh"), text});
                m_dictionaries[spec.revision].append(texts);
                break;
            }
            case DdRecipeKind::SymbolRows:
            case DdRecipeKind::AliasRows: {
                // Charged twice because addTableRow() may put the row into both symbol tables.
                if (!m_allowance.take(2 * (kRowOverhead + kTextExpansion * nameBytes)))
                    return;
                static const char* const kinds[8] = {"variable", "command", "menu", "method",
                                                     "block", "collection", "edit_display", "record"};
                const bool alias = spec.kind == DdRecipeKind::AliasRows;
                const QString kind = alias ? kindWord(m_recipe.groups[spec.target].kind) : QLatin1String(kinds[spec.choice & 7]);
                // Alias rows all carry the id of the target group's first record, so many names
                // stand for one id; plain rows get an id of their own.
                const quint32 id = alias ? idOf(spec.target, 0) : idOf(g, i);
                addTableRow(spec, {kind, QString::fromUtf8(name), QString(), id, QString()});
                break;
            }
            case DdRecipeKind::ShapeRows: {
                if (!m_allowance.take(kRowOverhead + kTextExpansion * nameBytes))
                    return;
                static const char* const types[4] = {"U", "INTEGER", "FLOAT", "ENUMERATED"};
                // Shape rows are kept whatever symbol tables the recipe asks for. The last column
                // runs from 1 to 8: 10 items give 1 + 10 % 8 = 3.
                m_shapeSections[spec.revision].rows.append(
                    {int(idOf(g, i)), QString::fromUtf8(name), QLatin1String(types[spec.choice & 3]), 1 + spec.items % 8});
                break;
            }
            case DdRecipeKind::ImplementationRows: {
                // One copy pays for the name column, the others for the text, which repeats the
                // name once per item and is empty without items.
                const qint64 textBytes = kTextExpansion * nameBytes * (qint64(spec.items) + 1);
                if (!m_allowance.take(kRowOverhead + textBytes))
                    return;
                DdFixtureImplementationRow row;
                row.name = QString::fromUtf8(name);
                row.columns[0] = idOf(g, i);
                row.columns[1] = spec.choice;
                row.column6 = spec.choice & 7;
                row.text = QString::fromUtf8(name.repeated(spec.items));
                m_implementationRows[spec.revision].append(row);
                break;
            }
            default: {
                const bool method = spec.kind == DdRecipeKind::Method;
                // Depends on the enumeration estimate differing from kItemBytes: if the two became
                // equal, enumerations would gather references that their records don't use.
                const bool lists = itemBytes(spec.kind) == kItemBytes;
                const qint64 items = itemBytes(spec.kind) > 0 ? spec.items : 0;
                const qint64 body = method ? methodBodyBytes(spec, nameBytes) : 0;
                const qint64 rows = (m_recipe.revisionSymbolTables ? 1 : 0) + (m_recipe.summarySymbolTable ? 1 : 0);
                // The allowance is asked before the ids, the record and its rows are built, so a
                // refused record costs no memory for them. The items count against their own bound
                // as well as in bytes.
                if (!m_allowance.take(kRecordOverhead + nameBytes + items * itemBytes(spec.kind) + body
                                          + rows * (kRowOverhead + kTextExpansion * nameBytes),
                                      items))
                    return;
                const QList<quint32> ids = lists ? referredIds(g, i) : QList<quint32>();
                m_files[fileOf(spec, i)].objects.append(recordOf(g, i, name, ids));
                addSymbolRow(spec, kindWord(spec.kind), name, idOf(g, i));
                break;
            }
            }
            // Updated after each record rather than at the end, so that the early returns above
            // leave the exact number made for later groups.
            m_made[g] = i + 1;
        }
    }

    // Where a file of the package lies: the compiled files and symbol tables of the revisions
    // (`device`), the dictionaries and implementation tables, or the summary tables.
    enum class Place { Device, RevisionTable, Summary };
    QString inFolder(Place place, int index, const QString& fileName) const
    {
        switch (m_recipe.folders) {
        case 1:
            return place == Place::Summary || place == Place::RevisionTable ? fileName : QStringLiteral("device/") + fileName;
        case 2:
            if (place == Place::Summary)
                return fileName;
            return place == Place::RevisionTable ? QStringLiteral("vendor/") + fileName
                                                 : QStringLiteral("vendor/model/device/") + fileName;
        case 3:
            // Spreads files over three folders by their index, so those of one revision can be
            // separated: with two files per revision, the second revision has the indexes 2 and 3,
            // which go to part2 and part0. Its tables use the index of its first file and stay
            // beside it.
            return place == Place::Summary ? fileName : QStringLiteral("part%1/%2").arg(index % 3).arg(fileName);
        default:
            return fileName;
        }
    }

    DdFixturePackage package() const
    {
        DdFixturePackage package;
        for (int r = 0; r < m_recipe.revisions; ++r) {
            const QString key = revisionKey(r);
            for (int f = 0; f < m_recipe.filesPerRevision; ++f) {
                const DdFixtureFile& file = m_files[r * m_recipe.filesPerRevision + f];
                // The first file of a revision is written even without records, so the revision
                // exists in the package; further files appear only when they hold something.
                if (file.objects.isEmpty() && f > 0)
                    continue;
                // Only the first file is named by the bare revision key, like the tables:
                // "0101.fm8" beside "dev0101_1.fm8".
                const QString name = f == 0 ? key + QStringLiteral(".fm8") : QStringLiteral("dev%1_%2.fm8").arg(key).arg(f);
                package.add(inFolder(Place::Device, r * m_recipe.filesPerRevision + f, name), ddFixtureFileBytes(file));
            }
            const int first = r * m_recipe.filesPerRevision;
            if (!m_revisionRows[r].isEmpty())
                package.add(inFolder(Place::Device, first, key + QStringLiteral(".sym")), ddFixtureSymbolTable(m_revisionRows[r]));
            if (!m_dictionaries[r].isEmpty()) {
                package.add(inFolder(Place::RevisionTable, first, key + QStringLiteral(".fms")),
                            ddFixtureDictionaryBlock(m_dictionaries[r]));
            }
            if (!m_implementationRows[r].isEmpty()) {
                package.add(inFolder(Place::RevisionTable, first, key + QStringLiteral(".imp")),
                            ddFixtureImplementationTable(m_implementationRows[r]));
            }
        }
        if (!m_summaryRows.isEmpty())
            package.add(QStringLiteral("symbols.txt"), ddFixtureSymbolTable(m_summaryRows));
        // Only revisions with shape rows get a section, and without any the table is left out.
        QList<DdFixtureShapeSection> sections;
        for (const DdFixtureShapeSection& section : m_shapeSections) {
            if (!section.rows.isEmpty())
                sections.append(section);
        }
        if (!sections.isEmpty())
            package.add(QStringLiteral("shapes.txt"), ddFixtureShapeTable(sections));
        return package;
    }

    const DdPackageRecipe& m_recipe;
    RecipeAllowance m_allowance;
    QList<DdFixtureFile> m_files;
    QList<QList<DdFixtureTexts>> m_dictionaries;
    QList<QList<DdFixtureSymbolRow>> m_revisionRows;
    QList<DdFixtureSymbolRow> m_summaryRows;
    QList<QList<DdFixtureImplementationRow>> m_implementationRows;
    QList<DdFixtureShapeSection> m_shapeSections;
    QList<QByteArray> m_fillers;  // of the groups so far
    QList<int> m_made;            // records made of each group
};

}  // namespace

// Accepts any bytes. Empty input gives one revision with one file, no symbol tables and no groups;
// bytes after the last permitted group are ignored.
DdPackageRecipe ddDecodePackageRecipe(const QByteArray& bytes)
{
    DdPackageRecipe recipe;
    const quint8 layout = byteAt(bytes, 0);
    // Layout 0x25, for example, gives two revisions, two files for each of them and folder scheme
    // 1. The top bit has no effect.
    recipe.revisions = 1 + (layout & 3);
    recipe.filesPerRevision = 1 + ((layout >> 2) & 7);
    recipe.folders = (layout >> 5) & 3;
    const quint8 tables = byteAt(bytes, 1);
    recipe.revisionSymbolTables = (tables & 1) != 0;
    recipe.summarySymbolTable = (tables & 2) != 0;
    for (int g = 0; g < kMaxDdRecipeGroups; ++g) {
        const int at = kHeaderBytes + g * kDdRecipeGroupBytes;
        if (at >= bytes.size())
            break;
        DdRecipeGroup group;
        group.kind = DdRecipeKind(byteAt(bytes, at) % int(DdRecipeKind::Count));
        // Low byte first, plus one, which gives 1 to 65536 records.
        group.count = 1 + (byteAt(bytes, at + 1) | (byteAt(bytes, at + 2) << 8));
        const int length = byteAt(bytes, at + 3);
        // The square law gives fine steps for short names and still reaches long ones: byte 20
        // gives 101 bytes and byte 255 gives 16257. The items below follow the same idea, from 0
        // up to 4064.
        group.nameLength = 1 + length * length / 4;
        const quint8 names = byteAt(bytes, at + 4);
        group.alphabet = DdRecipeAlphabet(names & 7);
        group.style = DdRecipeNameStyle((names >> 3) & 3);
        // Reduced to the revisions that exist, because it indexes the per-revision lists without a
        // further check.
        group.revision = ((names >> 5) & 3) % recipe.revisions;
        group.spread = (names & 0x80) != 0;
        const int items = byteAt(bytes, at + 5);
        group.items = items * items / 16;
        const quint8 sharing = byteAt(bytes, at + 6);
        group.sharing = DdRecipeSharing(sharing & 3);
        // Keeps the target at this group or an earlier one, which nameOf() and referredIds()
        // require. In group 3 a stored 7 becomes 3, the group itself; group 0 can only refer to
        // itself.
        group.target = (sharing >> 2) % (g + 1);
        group.choice = byteAt(bytes, at + 7);
        recipe.groups.append(group);
    }
    return recipe;
}

// The inverse of ddDecodePackageRecipe(), with the same bit positions, so both must change
// together. Decoded recipes keep their values. In a recipe built by hand, revisions must lie in 1
// to 4 and files in 1 to 8, since the masks wrap other values instead of clamping them.
QByteArray ddEncodePackageRecipe(const DdPackageRecipe& recipe)
{
    QByteArray bytes;
    bytes.append(char(((recipe.revisions - 1) & 3) | (((recipe.filesPerRevision - 1) & 7) << 2) | ((recipe.folders & 3) << 5)));
    bytes.append(char((recipe.revisionSymbolTables ? 1 : 0) | (recipe.summarySymbolTable ? 2 : 0)));
    // The smallest byte whose decoded value reaches `value` under the square law.
    const auto root = [](int value, int divisor) {
        int b = 0;
        // Values between two squares are rounded up: 17 items are stored as byte 17, which decodes
        // as 289 / 16 = 18. Values out of reach end at byte 255.
        while (b < 255 && b * b / divisor < value)
            ++b;
        return char(b);
    };
    for (const DdRecipeGroup& group : recipe.groups.mid(0, kMaxDdRecipeGroups)) {
        // Stored less one, as the decoder adds it again, so that 65536 fits in two bytes.
        const int count = std::clamp(group.count, 1, 65536) - 1;
        bytes.append(char(group.kind));
        bytes.append(char(count & 0xFF));
        bytes.append(char(count >> 8));
        bytes.append(root(group.nameLength - 1, 4));
        bytes.append(char(int(group.alphabet) | (int(group.style) << 3) | ((group.revision & 3) << 5) | (group.spread ? 0x80 : 0)));
        bytes.append(root(group.items, 16));
        bytes.append(char(int(group.sharing) | ((group.target & 63) << 2)));
        bytes.append(char(group.choice));
    }
    return bytes;
}

// The expansion lives only for this call, so holding the recipe by reference is enough. It uses no
// randomness, and equal recipes give equal records and names.
DdFixturePackage ddPackageFromRecipe(const DdPackageRecipe& recipe)
{
    return RecipeExpansion(recipe).expand();
}
