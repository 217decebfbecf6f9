// The DD command import keeps and works on each command record once, however many command objects
// name it, and each METHOD text once, however many commands it sends: the commands that share a
// record share its fields, and every command imports what it would import alone.

#include "hart_command.h"
#include "hart_dd_import_internal.h"

#include "dd_catalog_test_access.h"
#include "dd_hostile_packages.h"
#include "dd_hostile_packages_commands.h"
#include "dd_package_recipe.h"
#include "dd_test_catalog.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every object, record and METHOD built by hand below carries this one revision. Commands and
// records are matched by revision and item identifier together, as the keys in
// importKeepsEachRecordOnce show, so a content with mixed revisions would leave commands without
// their fields.
const QString kRevision = QStringLiteral("03/01");

// Every member of a field, as text.
QString describe(const HartCommandField& field)
{
    // An option with value 1, label A and description B becomes "1=A/B". The label and description
    // are filled in by one arg call, so a label that itself contains "%3" is not taken for a place
    // marker.
    QStringList options;
    for (const HartEnumOption& option : field.enumOptions)
        options.append(QStringLiteral("%1=%2/%3").arg(option.value).arg(option.label, option.description));
    // The order of the parts is fixed, so two fields can be compared as plain text and a failing
    // QCOMPARE prints both. The bit fields enter by their count, while mask, shift and byte offset
    // enter by value.
    return QStringList{QString::number(field.variableId), field.name, field.label, field.englishLabel, field.type,
                       QString::number(field.byteSize), options.join(QLatin1Char(',')),
                       QString::number(field.hasMinimum), QString::number(field.hasMaximum),
                       QString::number(field.hasDefaultValue), QString::number(field.minimumValue),
                       QString::number(field.maximumValue), QString::number(field.defaultValue), field.unit,
                       field.displayFormat, field.editFormat, QString::number(field.bitFields.size()),
                       QString::number(field.bitMask), QString::number(field.bitShift),
                       QString::number(field.byteOffset)}
        .join(QLatin1Char('|'));
}

// Every member of a definition but its identity (id, DD name, item identifier), as text.
QString describeBeyondIdentity(const HartCommandDefinition& definition)
{
    // The prefixes keep the two directions apart: a field that moved from the request to the
    // response would otherwise leave the joined text unchanged.
    QStringList fields;
    for (const HartCommandField& field : definition.requestFields)
        fields.append(QStringLiteral("request ") + describe(field));
    for (const HartCommandField& field : definition.responseFields)
        fields.append(QStringLiteral("response ") + describe(field));
    // Id, DD name and item identifier are left out because aliases of one record differ in just
    // these. A member added to the definition has to be added here too, or the alias comparisons
    // will not notice a difference in it.
    return QStringList{definition.name, definition.category, definition.access, definition.description,
                       QString::number(int(definition.source)), QString::number(definition.commandNumber),
                       definition.ddRevision, definition.requestItemNames, definition.replyItemNames,
                       definition.requestHint, QString::fromLatin1(definition.defaultPayload.toHex()),
                       QString::number(definition.pollingCandidate), QString::number(definition.nameDiffersFromDdName),
                       definition.nameSource, QString::number(definition.sendable), definition.statusText,
                       fields.join(QLatin1Char('\n'))}
        .join(QLatin1Char('\n'));
}

// Used where the same command is imported from two catalogs and its identity has to agree as well.
// Comparisons between different commands use describeBeyondIdentity instead.
QString describe(const HartCommandDefinition& definition)
{
    return QStringList{definition.id, definition.ddName, QString::number(definition.ddItemId),
                       describeBeyondIdentity(definition)}
        .join(QLatin1Char('\n'));
}

// The catalog of a fixture package, loaded.
bool load(const DdFixturePackage& package, DdCatalog* catalog)
{
    // The directory is deleted when this function returns, so the imports that follow work on what
    // the catalog took in during the load, not on the files.
    QTemporaryDir dir;
    QString error;
    // The order matters: the path is used only once the directory is known to exist. A fixture
    // that cannot be written counts as a failed load.
    if (!dir.isValid() || !writeDdFixturePackage(dir.path(), package))
        return false;
    // A test that lowers a ceiling does so on the catalog before calling this function, so that
    // the limit already applies to this load and then to the import after it.
    const bool loaded = catalog->loadFromDirectory(dir.path(), &error);
    // The callers see just a bool through QVERIFY, so the reason for a refused load is written to
    // the test log here.
    if (!loaded)
        qWarning("%s", qPrintable(error));
    return loaded;
}

// The definition of a DD name.
HartCommandDefinition definitionNamed(const QList<HartCommandDefinition>& definitions, const QString& ddName)
{
    // The first match wins. The copy that is returned still shares its lists and texts with the
    // original, because Qt containers copy on write, so callers may compare constData() addresses
    // on it.
    for (const HartCommandDefinition& definition : definitions) {
        if (definition.ddName == ddName)
            return definition;
    }
    // A name that is not found gives an empty definition, so the caller's comparison of fields or
    // name fails instead of reading out of range.
    return HartCommandDefinition();
}

// The fields the import keeps, each list storage counted once however many definitions share it.
qint64 keptFields(const QList<HartCommandDefinition>& definitions)
{
    // Storage is recognised by the address of its first element. Lists that share one buffer
    // return the same constData(), whereas equal lists with buffers of their own return different
    // ones and are counted separately.
    QSet<const HartCommandField*> seen;
    qint64 kept = 0;
    for (const HartCommandDefinition& definition : definitions) {
        for (const QList<HartCommandField>* fields : {&definition.requestFields, &definition.responseFields}) {
            // Empty lists are passed over: they keep no fields, and their address says nothing
            // about sharing.
            if (!fields->isEmpty() && !seen.contains(fields->constData())) {
                seen.insert(fields->constData());
                kept += fields->size();
            }
        }
    }
    return kept;
}

// One byte wide, so two of them in a record lie at byte offsets 0 and 1 unless a masked layout
// puts both into byte 0. The layout tests tell a copied layout from an original one by exactly
// this.
DdObject byteVariable(uint id, const QString& name)
{
    return ddTestVariable(kRevision, id, name, QStringLiteral("UNSIGNED"), 1);
}

} // namespace

// Needed for a fixture package to travel through a test table as a QVariant, in addColumn and
// QFETCH. The macro has to stand outside the unnamed namespace, at global scope.
Q_DECLARE_METATYPE(DdFixturePackage)

class TestHartCommandImportBounds : public QObject
{
    Q_OBJECT

private slots:
    void fieldsOfOneVariableShareItsPrototype();
    // Qt Test takes a slot ending in _data as the table of the slot named before the suffix and
    // does not run it as a test of its own. The two names have to be changed together.
    void importPastTheMeterIsRefused_data();
    void importPastTheMeterIsRefused();
    void commandRowsWithoutRecordsAreChargedWhatTheyKeep_data();
    void commandRowsWithoutRecordsAreChargedWhatTheyKeep();
    void importKeepsEachRecordOnce_data();
    void importKeepsEachRecordOnce();
    void aliasesImportWhatOneAliasImports_data();
    void aliasesImportWhatOneAliasImports();
    void commandsOfOneNumberImportWhatOneImports();
    void curvePointTextsOfManyMethods_data();
    void curvePointTextsOfManyMethods();
    void readAliasesShareTheLayoutTheyTake();
    void readTakesTheLayoutOfNamesEqualInAnyCase_data();
    void readTakesTheLayoutOfNamesEqualInAnyCase();
    void variableGivesEveryRecordOneEnumeration();
    void commandsOfOneLabelShareTheirName_data();
    void commandsOfOneLabelShareTheirName();
    void methodsInLongMenusImportWithinTheirText_data();
    void methodsInLongMenusImportWithinTheirText();
    void namingChargesWhatItReadsOfLongNames_data();
    void namingChargesWhatItReadsOfLongNames();
};

// Records that each lay out their own window of items: every field of one variable, in whichever
// record, shares the texts and lists of the variable's one prototype.
void TestHartCommandImportBounds::fieldsOfOneVariableShareItsPrototype()
{
    DdCatalog catalog;
    QVERIFY(load(ddHostileCommandsOfOwnItemWindowsPackage(12, 20), &catalog));
    QString error;
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(definitions.size(), 12);
    // Holds the address of the name's characters, not the text: equal names in separate buffers
    // must fail. The addresses stay comparable because definitions keeps the texts alive
    // throughout the loop.
    QHash<quint32, const QChar*> nameOfVariable;
    qint64 fields = 0;
    for (const HartCommandDefinition& definition : definitions) {
        QCOMPARE(definition.responseFields.size(), 20);
        for (const HartCommandField& field : definition.responseFields) {
            ++fields;
            // The first field seen of a variable sets the address that later fields of that
            // variable, in this record or another, have to match.
            const auto known = nameOfVariable.constFind(field.variableId);
            if (known == nameOfVariable.constEnd())
                nameOfVariable.insert(field.variableId, field.name.constData());
            else
                QCOMPARE(field.name.constData(), known.value());
        }
    }
    // Guards against a loop that compared nothing: 12 records of 20 items give 240 fields.
    QCOMPARE(fields, qint64(12 * 20));
    // Each window starts one variable after the one before it, so 12 windows of 20 touch 20 + 11 =
    // 31 variables. With 240 fields over 31 variables, most names are met repeatedly and the
    // address comparison really runs.
    QCOMPARE(nameOfVariable.size(), 20 + 11);
}

// The import charges the load's meter: past its limit it keeps nothing and says in one line what
// ran out; within it, it imports what an import without a meter imports.
void TestHartCommandImportBounds::importPastTheMeterIsRefused_data()
{
    QTest::addColumn<bool>("work");
    // The part of the error text that names the exhausted limit, so that a refusal for the other
    // reason fails the row.
    QTest::addColumn<QString>("ranOut");
    QTest::newRow("kept bytes") << false << QStringLiteral("命令字段占用内存过多");
    QTest::newRow("work") << true << QStringLiteral("耗时过多");
}

void TestHartCommandImportBounds::importPastTheMeterIsRefused()
{
    QFETCH(bool, work);
    QFETCH(QString, ranOut);
    // 40 records of 250 items, 10 000 fields in all. The size matters: the ceilings set below
    // leave less room than that many fields need.
    const DdFixturePackage package = ddHostileCommandsOfOwnItemWindowsPackage(40, 250);
    DdCatalog whole;
    QVERIFY(load(package, &whole));
    QString error;
    // This catalog has no lowered ceiling. It shows that the package itself can be imported, and
    // its meter then tells what the load alone costs.
    const QList<HartCommandDefinition> all = HartCommandRepository::commandsFromCatalog(whole, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(all.size(), 40);
    QCOMPARE(all.size(), HartCommandRepository::commandsFromCatalog(whole).size());

    // Room for the load and the import's tables, not for its 10 000 fields (or their probes).
    const DdLoadBudget& meter = DdCatalogTestAccess::loadBudget(whole);
    // A second catalog of the same package gets its ceiling before it is loaded. The work limit
    // adds 5000 probes, half of one probe for each of the 10 000 fields; the byte limit adds 256
    // KiB, which is about 26 bytes a field and less than a field's own members take.
    DdCatalog catalog;
    if (work)
        DdCatalogTestAccess::loadWorkCeiling(catalog) = meter.workDone() + 5000 * DdLoadBudget::kUnitsPerProbe;
    else
        DdCatalogTestAccess::loadByteCeiling(catalog) = meter.keptBytes() + (qint64(256) << 10);
    // The load has to succeed, with all 40 command objects present, or the refusal checked next
    // would not come from the import.
    QVERIFY(load(package, &catalog));
    QCOMPARE(catalog.commandObjects().size(), 40);
    // A refusal is total: no partial list comes back, even though some of the records would have
    // fitted.
    const QList<HartCommandDefinition> refused = HartCommandRepository::commandsFromCatalog(catalog, &error);
    QVERIFY(refused.isEmpty());
    QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")) && error.contains(ranOut), qPrintable(error));
    // The message is one line, however many commands were left when the limit was reached.
    QVERIFY(!error.contains(QLatin1Char('\n')));
}

// Symbol rows of kind command with no record behind them: each short row becomes a command object
// and an imported definition. The import charges each what it keeps (its record and the texts only
// it holds), the texts that come out alike are held once for all, and an import past the meter is
// refused in one line however cheap each row is to write.
void TestHartCommandImportBounds::commandRowsWithoutRecordsAreChargedWhatTheyKeep_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("within the meter") << false;
    QTest::newRow("past the meter") << true;
}

void TestHartCommandImportBounds::commandRowsWithoutRecordsAreChargedWhatTheyKeep()
{
    QFETCH(bool, refuse);
    // Large enough for the cost per row to dominate: the lower bound on kept bytes checked further
    // down grows with this count.
    constexpr int kRows = 3000;
    DdPackageRecipe recipe;
    recipe.revisionSymbolTables = true;
    DdRecipeGroup rows;
    rows.kind = DdRecipeKind::SymbolRows;
    rows.count = kRows;
    rows.nameLength = 1;
    rows.alphabet = DdRecipeAlphabet::Digits;
    // The recipe makes symbol rows and nothing else, so the commands have no record and no fields.
    // What the import keeps is then the definitions, their texts and its copies of the objects.
    rows.choice = 1;  // rows of kind command
    recipe.groups = {rows};
    const DdFixturePackage package = ddPackageFromRecipe(recipe);

    DdCatalog whole;
    QVERIFY(load(package, &whole));
    QCOMPARE(whole.commandObjects().size(), kRows);
    // Read before the import. The meter filled by commandsFromCatalog includes the load's charges,
    // so this amount has to be subtracted to get the import's share.
    const qint64 loadKept = DdCatalogTestAccess::loadBudget(whole).keptBytes();
    DdLoadBudget meter;
    QString error;
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(whole, &error, &meter);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(definitions.size(), kRows);
    // Every definition's record, its own identifier and the import's copy of its object.
    const qint64 importKept = meter.keptBytes() - loadKept;
    // A lower bound per row: the definition, the copied object and 8 bytes for the four UTF-16
    // characters of the "dd::" prefix. The rest of the identifier comes on top, so a correct
    // charge lies above it.
    QVERIFY2(importKept >= kRows * qint64(sizeof(HartCommandDefinition) + sizeof(DdObject) + 2 * QStringLiteral("dd::").size()),
             qPrintable(QString::number(importKept)));
    // The texts alike are one text.
    QSet<const QChar*> descriptions;
    // Sets of addresses, not of texts: one entry after 3000 definitions means that one buffer is
    // held, whereas 3000 equal copies would give 3000 entries.
    QSet<const QChar*> states;
    for (const HartCommandDefinition& definition : definitions) {
        descriptions.insert(definition.description.constData());
        states.insert(definition.statusText.constData());
    }
    QCOMPARE(descriptions.size(), 1);
    QCOMPARE(states.size(), 1);

    // The first row ends here, with charging and sharing verified. The second goes on to use the
    // measured amount as a limit.
    if (!refuse)
        return;
    // Room for the load and half of the import.
    DdCatalog catalog;
    // The limit is derived from the measurement, so it follows changes in the size of a
    // definition: the load fits, and the import needs twice what is left.
    DdCatalogTestAccess::loadByteCeiling(catalog) = loadKept + importKept / 2;
    QVERIFY(load(package, &catalog));
    QCOMPARE(catalog.commandObjects().size(), kRows);
    QVERIFY(HartCommandRepository::commandsFromCatalog(catalog, &error).isEmpty());
    // The message has to name the import as the step that ran out, which tells this refusal from
    // one raised while loading.
    QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")) && error.contains(QStringLiteral("导入命令")),
             qPrintable(error));
    QVERIFY(!error.contains(QLatin1Char('\n')));
}

void TestHartCommandImportBounds::importKeepsEachRecordOnce_data()
{
    QTest::addColumn<DdFixturePackage>("package");

    // The arguments are the number of aliases, the items in their record and whether the fields
    // have filler names. With read_items itself, 61 commands share 40 items: 40 fields kept once,
    // against 2440 if each command had its own.
    QTest::newRow("aliases of one record") << ddHostileCommandAliasesPackage(60, 40, false);
    QTest::newRow("aliases of one record of filler fields") << ddHostileCommandAliasesPackage(60, 40, true);
    QTest::newRow("METHODs that send one command") << ddHostileMethodsOfOneCommandPackage(400, 1);
    // The first number counts METHODs, the second the commands that have the one command number.
    // The row above varies the METHODs alone; this one raises both, where work per pair would
    // multiply.
    QTest::newRow("METHODs and commands of one number") << ddHostileMethodsOfOneCommandPackage(120, 120);
    QTest::newRow("reads beside masked writes") << ddHostileReadsBesideMaskedWritesPackage(150, 150);
}

void TestHartCommandImportBounds::importKeepsEachRecordOnce()
{
    QFETCH(DdFixturePackage, package);
    DdCatalog catalog;
    QVERIFY(load(package, &catalog));
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
    // Sharing must not merge commands: there is still one definition for each command object,
    // aliases included.
    QCOMPARE(definitions.size(), catalog.commandObjects().size());

    // Each definition keeps at most one field per item of its record, and the definitions of one
    // record keep those fields once.
    qint64 items = 0;
    // Keyed by revision and identifier, since an identifier alone may recur in another revision.
    // The revision is normalized on both sides, so two spellings of it meet in one key.
    QHash<QPair<QString, uint>, DdCommandTemplate> records;
    for (const DdCommandTemplate& record : catalog.commandTemplates()) {
        records.insert({normalizedRevisionKey(record.revision), record.id}, record);
        // Counts the items once per record, however many commands name it. This total is the
        // ceiling for the kept fields at the end of the test.
        items += record.requestItemIds.size() + record.replyItemIds.size();
    }
    QHash<QPair<QString, uint>, const HartCommandField*> responseStorage;
    for (const HartCommandDefinition& definition : definitions) {
        const QPair<QString, uint> key{normalizedRevisionKey(definition.ddRevision), definition.ddItemId};
        QVERIFY(records.contains(key));
        const DdCommandTemplate& record = records.value(key);
        // At most, not exactly: an item of the record need not yield a field.
        QVERIFY(definition.requestFields.size() <= record.requestItemIds.size());
        QVERIFY(definition.responseFields.size() <= record.replyItemIds.size());
        // An empty list has no storage to compare, and its address would make a poor first entry
        // for the key.
        if (definition.responseFields.isEmpty())
            continue;
        const auto known = responseStorage.constFind(key);
        if (known == responseStorage.constEnd())
            responseStorage.insert(key, definition.responseFields.constData());
        else
            QCOMPARE(definition.responseFields.constData(), known.value());
    }
    // Without sharing, the kept fields would grow with the number of aliases and pass the number
    // of items. The requests are covered here too, although the loop above compares addresses for
    // responses alone.
    QVERIFY2(keptFields(definitions) <= items, qPrintable(QStringLiteral("%1 fields of %2 items").arg(keptFields(definitions)).arg(items)));
}

void TestHartCommandImportBounds::aliasesImportWhatOneAliasImports_data()
{
    QTest::addColumn<bool>("fillerNames");
    QTest::addColumn<QString>("name");

    // Of the 30 items, the first six labels make up the name and the rest are left out, so the
    // expected text ends at Item 5.
    QTest::newRow("fields named by their labels") << false << QStringLiteral("读取Item 0、Item 1、Item 2、Item 3、Item 4、Item 5");
    QTest::newRow("filler fields leave the name to the naming rules") << true << QStringLiteral("读取厂商参数");
}

void TestHartCommandImportBounds::aliasesImportWhatOneAliasImports()
{
    QFETCH(bool, fillerNames);
    QFETCH(QString, name);
    constexpr int kItems = 30;

    DdCatalog single;
    QVERIFY(load(ddHostileCommandAliasesPackage(1, kItems, fillerNames), &single));
    const QList<HartCommandDefinition> alone = HartCommandRepository::commandsFromCatalog(single);
    // The baseline: a catalog with a single alias of the record. The checks right after it make
    // sure that it was found and named as the row expects, before anything is compared with it.
    const HartCommandDefinition first = definitionNamed(alone, QStringLiteral("alias_0"));
    QCOMPARE(first.responseFields.size(), kItems);
    QCOMPARE(first.name, name);

    DdCatalog many;
    QVERIFY(load(ddHostileCommandAliasesPackage(50, kItems, fillerNames), &many));
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(many);
    // The same alias from both catalogs, so identity is compared as well: 49 further aliases must
    // not change even its id.
    QCOMPARE(describe(definitionNamed(definitions, QStringLiteral("alias_0"))), describe(first));
    const HartCommandDefinition record = definitionNamed(definitions, QStringLiteral("read_items"));
    int aliases = 0;
    for (const HartCommandDefinition& definition : definitions) {
        // Skips commands that do not use the aliased record.
        if (definition.ddItemId != kDdHostileAliasedCommandId)
            continue;
        ++aliases;
        // Equal content is checked first, then equal addresses for the fields and the request
        // hint, so a failure shows whether a value differs or just the sharing is lost.
        QCOMPARE(describeBeyondIdentity(definition), describeBeyondIdentity(first));
        QCOMPARE(definition.responseFields.constData(), record.responseFields.constData());
        QCOMPARE(definition.requestHint.constData(), record.requestHint.constData());
    }
    // 50 aliases and read_items, which names the same record directly.
    QCOMPARE(aliases, 51);
}

void TestHartCommandImportBounds::commandsOfOneNumberImportWhatOneImports()
{
    DdCatalog single;
    QVERIFY(load(ddHostileMethodsOfOneCommandPackage(80, 1), &single));
    // The list is a temporary, but the definition is returned by value and outlives it.
    const HartCommandDefinition alone =
        definitionNamed(HartCommandRepository::commandsFromCatalog(single), QStringLiteral("read_three_0"));
    QCOMPARE(alone.commandNumber, 3);

    // The same 80 METHODs now meet 60 commands of number 3. Each of them has to import what the
    // single command did, so neither the count nor the order of commands may influence the naming
    // evidence.
    DdCatalog many;
    QVERIFY(load(ddHostileMethodsOfOneCommandPackage(80, 60), &many));
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(many);
    QCOMPARE(definitions.size(), 60);
    QCOMPARE(describe(definitionNamed(definitions, QStringLiteral("read_three_0"))), describe(alone));
    for (const HartCommandDefinition& definition : definitions)
        QCOMPARE(describeBeyondIdentity(definition), describeBeyondIdentity(alone));
}

void TestHartCommandImportBounds::curvePointTextsOfManyMethods_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("curve");

    // Two phrases are needed for a curve: "user defined" and "valve characterization". Here one
    // METHOD name holds both.
    QTest::newRow("one METHOD names both phrases") << QStringList{"user_defined_valve_characterization"} << true;
    // Joined in order, the end of one text and the start of the next form a phrase: "user" meets
    // "defined", and "valve" meets "characterization".
    QTest::newRow("a phrase across two METHODs")
        << QStringList{"setup_user", "defined_valve", "characterization_step"} << true;
    // Word boundaries do not count: "superuser definedx" contains "user defined", and "valve
    // characterizations" contains "valve characterization".
    QTest::newRow("phrases as plain substrings") << QStringList{"superuser", "definedx_valve", "characterizations"}
                                                 << true;
    // The name "_" has no tokens, so "valve" and "characterization" become neighbours across it.
    QTest::newRow("a METHOD without tokens joins nothing") << QStringList{"valve", "_", "characterization", "user_defined"}
                                                           << true;
    // The second "user" is dropped, which leaves "user", "valve_characterization", "defined". Had
    // it been joined again, it would stand right before "defined" and complete the first phrase.
    QTest::newRow("each text once: a repeated text is not joined again")
        << QStringList{"user", "valve_characterization", "user", "defined"} << false;
    // Both phrases have all their words here, but no two words of a phrase are neighbours.
    QTest::newRow("words apart") << QStringList{"user", "valve", "defined", "characterization"} << false;
    // The words come after ten unrelated texts, so a search that stopped after the first few
    // METHODs would miss them.
    QTest::newRow("many METHODs before the phrase")
        << (QStringList{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}
            + QStringList{"user", "defined", "valve", "characterization"})
        << true;
}

void TestHartCommandImportBounds::curvePointTextsOfManyMethods()
{
    QFETCH(QStringList, names);
    QFETCH(bool, curve);

    DdTestCatalogContent content;
    content.objects = {ddTestVariable(kRevision, 16430, "curve_in1", "FLOAT", 4),
                       ddTestVariable(kRevision, 16431, "curve_in2", "FLOAT", 4),
                       ddTestCommand(kRevision, 217, "write_curve_cmd", "write", 140)};
    // The two curve variables are the request items of command number 140, and each METHOD added
    // below sends that same number. This number is what links their texts to the command.
    content.commandTemplates = {ddTestCommandRecord(kRevision, 217, 140, {16430, 16431}, {})};
    for (const QString& name : names)
        content.methods.append(ddTestMethod(kRevision, name, {140}));
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 1);

    // The same as the texts joined by blanks, each once, in one METHOD.
    QStringList distinct;
    // Keeps the first occurrence and its position, as the import is expected to do. A set would
    // lose the order, and with it which words are neighbours.
    for (const QString& name : names) {
        if (!distinct.contains(name))
            distinct.append(name);
    }
    // Builds the same catalog with a single METHOD that holds the joined text. value(0) gives an
    // empty definition if nothing was imported, so the comparison below fails rather than the
    // access.
    const HartCommandDefinition joined = HartCommandRepository::commandsFromCatalog([&] {
        DdTestCatalogContent one = content;
        one.methods = {ddTestMethod(kRevision, distinct.join(QLatin1Char(' ')), {140})};
        return ddTestCatalog(one);
    }()).value(0);
    QCOMPARE(describe(definitions.first()), describe(joined));
    // The comparison with the joined text would pass if both sides were wrong alike, so name and
    // label are also held against the row's own expectation.
    QCOMPARE(definitions.first().name.startsWith(QStringLiteral("写入自定义阀门特性曲线")), curve);
    QCOMPARE(definitions.first().requestFields.first().label == QStringLiteral("曲线输入坐标 IN1"), curve);
}

void TestHartCommandImportBounds::readAliasesShareTheLayoutTheyTake()
{
    DdTestCatalogContent content;
    content.objects = {byteVariable(16420, "mode_high"), byteVariable(16421, "mode_low")};
    // The write is appended before the reads, and the definitions are expected in object order. It
    // is therefore entry 0, and the reads are entries 1 to 40.
    content.objects.append(ddTestCommand(kRevision, 218, "write_mode_cmd", "write", 141));
    for (int i = 0; i < 40; ++i)
        content.objects.append(ddTestCommand(kRevision, 217, QStringLiteral("read_mode_%1").arg(i), "read", 140));
    // The read's record has no masks, while the write's record has 0xF0 and 0x0F for the same two
    // variables. The reads have to take their layout from the write.
    content.commandTemplates = {ddTestCommandRecord(kRevision, 217, 140, {}, {16420, 16421}),
                                ddTestCommandRecord(kRevision, 218, 141, {16420, 16421}, {}, {0xF0, 0x0F})};
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 41);

    // Address of the first read's list. Taking over a layout changes the fields, and doing that
    // alias by alias would detach 40 separate lists, so the changed list has to be made once for
    // the record.
    const QList<HartCommandField>& taken = definitions.at(1).responseFields;
    for (const HartCommandDefinition& read : definitions.mid(1)) {
        QCOMPARE(read.responseFields.size(), 2);
        QCOMPARE(read.responseFields.at(0).bitMask, quint64(0xF0));
        // The mask 0xF0 has its lowest set bit at position 4, hence the shift. The second field
        // stays at byte offset 0 because both halves lie in the same byte; unmasked it would be at
        // 1.
        QCOMPARE(read.responseFields.at(0).bitShift, 4);
        QCOMPARE(read.responseFields.at(1).bitMask, quint64(0x0F));
        QCOMPARE(read.responseFields.at(1).byteOffset, 0);
        QCOMPARE(read.responseFields.constData(), taken.constData());
    }
}

void TestHartCommandImportBounds::readTakesTheLayoutOfNamesEqualInAnyCase_data()
{
    QTest::addColumn<QString>("readName");
    QTest::addColumn<QString>("writeName");
    QTest::addColumn<bool>("copied");

    QTest::newRow("ASCII letters") << "MODE_high" << "mode_HIGH" << true;
    // U+212A is a character of its own whose simple case folding is the ordinary k, so lowering
    // ASCII letters alone would miss this match.
    QTest::newRow("the Kelvin sign folds to k") << QString::fromUtf8("\u212Aelvin_bits") << "kelvin_BITS" << true;
    // Outside the basic plane a letter takes two UTF-16 units. U+10400 folds to U+10428 only if
    // the surrogate pair is read as one character.
    QTest::newRow("a letter outside the basic plane")
        << QString::fromUtf8("\U00010400_bits") << QString::fromUtf8("\U00010428_bits") << true;
    // The unit is appended as a QChar because UTF-8 cannot express half a pair. With nothing after
    // it, it has to be compared unchanged and without reading past the end of the name.
    QTest::newRow("a lone surrogate is compared as it stands")
        << QStringLiteral("bits") + QChar(0xD801) << QStringLiteral("BITS") + QChar(0xD801) << true;
    // The comparison folds one character to one character, so the sharp s does not expand to two
    // letters and the layout must not be copied.
    QTest::newRow("sharp s is not ss") << QString::fromUtf8("stra\u00DFe") << "STRASSE" << false;
    QTest::newRow("other names") << "mode_high" << "mode_low" << false;
}

void TestHartCommandImportBounds::readTakesTheLayoutOfNamesEqualInAnyCase()
{
    QFETCH(QString, readName);
    QFETCH(QString, writeName);
    QFETCH(bool, copied);
    // Holds the table against Qt's own case-insensitive comparison first, so each row really
    // states the rule that the import is then measured by.
    QCOMPARE(readName.compare(writeName, Qt::CaseInsensitive) == 0, copied);

    // The write's second field has another variable whose name may differ in case only.
    DdTestCatalogContent content;
    // The first variable is common to both records. The second differs in identifier, so its name
    // alone can decide whether the read and the write fit together.
    content.objects = {byteVariable(16420, "first_bits"), byteVariable(16421, readName),
                       byteVariable(16422, writeName)};
    for (int i = 0; i < 3; ++i)
        content.objects.append(ddTestCommand(kRevision, 217, QStringLiteral("read_bits_%1").arg(i), "read", 140));
    content.objects.append(ddTestCommand(kRevision, 218, "write_bits_cmd", "write", 141));
    content.commandTemplates = {ddTestCommandRecord(kRevision, 217, 140, {}, {16420, 16421}),
                                ddTestCommandRecord(kRevision, 218, 141, {16420, 16422}, {}, {0xF0, 0x0F})};
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 4);
    // Here the reads come first and the write is the last entry, the reverse of the order in
    // readAliasesShareTheLayoutTheyTake.
    for (const HartCommandDefinition& read : definitions.mid(0, 3)) {
        QCOMPARE(read.responseFields.size(), 2);
        // If the names match, the second field takes mask 0x0F in byte 0. Otherwise it keeps its
        // own layout: no mask, and offset 1 after the first one-byte field.
        QCOMPARE(read.responseFields.at(1).bitMask, copied ? quint64(0x0F) : quint64(0));
        QCOMPARE(read.responseFields.at(1).byteOffset, copied ? 0 : 1);
        // The aliases share one list in both cases, with a copied layout and without.
        QCOMPARE(read.responseFields.constData(), definitions.at(0).responseFields.constData());
    }
}

void TestHartCommandImportBounds::variableGivesEveryRecordOneEnumeration()
{
    DdObject mode = ddTestVariable(kRevision, 16400, "valve_mode", "ENUMERATED", 1);
    mode.details->enumMembers = {ddTestEnumMember(0, "Direct", "正作用"), ddTestEnumMember(1, "Reverse", "反作用")};
    DdTestCatalogContent content;
    content.objects = {mode};
    for (uint i = 0; i < 30; ++i) {
        content.objects.append(ddTestCommand(kRevision, 300 + i, QStringLiteral("read_mode_%1").arg(i), "read", 140));
        // The record lists the variable twice, so sharing is tested within a record as well as
        // across the 30 records: 60 fields over one enumeration of two options.
        content.commandTemplates.append(ddTestCommandRecord(kRevision, 300 + i, 140, {}, {16400, 16400}));
    }
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 30);

    // The address of the first field's options, which the other 59 fields must have too.
    // definitions owns that storage and stays unchanged while it is compared.
    const HartEnumOption* options = definitions.first().responseFields.first().enumOptions.constData();
    for (const HartCommandDefinition& definition : definitions) {
        QCOMPARE(definition.responseFields.size(), 2);
        for (const HartCommandField& field : definition.responseFields) {
            QCOMPARE(field.enumOptions.size(), 2);
            QCOMPARE(field.enumOptions.at(1).description, QStringLiteral("反作用"));
            QCOMPARE(field.enumOptions.constData(), options);
        }
    }
}

void TestHartCommandImportBounds::commandsOfOneLabelShareTheirName_data()
{
    QTest::addColumn<QString>("labelZh");
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("name");

    const QString longText = QString(2000, QLatin1Char('w'));
    // The blanks around the label are trimmed, and a Chinese label is used as the name without any
    // addition.
    QTest::newRow("Chinese label") << QStringLiteral(" 阀位%1 ").arg(longText) << QString()
                                   << QStringLiteral("阀位%1").arg(longText);
    // An English label is trimmed too, then prefixed with the verb for a write. The name is thus a
    // newly built text, which has to be built or kept once for all 30 commands.
    QTest::newRow("English label") << QString() << QStringLiteral(" Travel %1 ").arg(longText)
                                   << QStringLiteral("写入Travel %1").arg(longText);
}

void TestHartCommandImportBounds::commandsOfOneLabelShareTheirName()
{
    QFETCH(QString, labelZh);
    QFETCH(QString, labelEn);
    QFETCH(QString, name);

    // Commands of one name (so of one label), each its own identifier and no record.
    DdTestCatalogContent content;
    for (uint i = 0; i < 30; ++i) {
        // Command number -1 and no record in the content: nothing but the label can name these
        // commands.
        DdObject command = ddTestCommand(kRevision, 300 + i, "vendor_set", "write", -1);
        command.details->labelZh = labelZh;
        command.details->labelEn = labelEn;
        content.objects.append(command);
    }
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 30);
    for (const HartCommandDefinition& definition : definitions) {
        QCOMPARE(definition.name, name);
        // Equal names are not enough: the 30 definitions must point to the same characters.
        QCOMPARE(definition.name.constData(), definitions.first().name.constData());
    }
}

void TestHartCommandImportBounds::methodsInLongMenusImportWithinTheirText_data()
{
    QTest::addColumn<int>("methods");
    QTest::newRow("40 METHODs") << 40;
    QTest::newRow("160 METHODs") << 160;
}

// METHODs that each send command 3, listed by 100 menus of 126-character names: each METHOD's menus
// join to 12 700 characters. The import reads and keeps a text of at most 4 096 characters for
// each, charged to the meter, and imports what one such METHOD gives.
void TestHartCommandImportBounds::methodsInLongMenusImportWithinTheirText()
{
    QFETCH(int, methods);
    constexpr qint64 kTextCharacters = 4096;
    struct Imported
    {
        QList<HartCommandDefinition> definitions;
        qint64 kept = 0;  // by the import
        qint64 work = 0;  // by the import
    };
    // QVERIFY inside a lambda leaves the lambda, not the test. That is why the result goes through
    // a pointer and the lambda returns nothing; the size checks below then meet an empty result
    // after a failure.
    const auto import = [](int count, Imported* imported) {
        DdCatalog catalog;
        QVERIFY(load(ddHostileMethodsInLongMenusPackage(count, false, true), &catalog));
        QCOMPARE(catalog.methods().size(), count);
        const DdLoadBudget& loaded = DdCatalogTestAccess::loadBudget(catalog);
        DdLoadBudget meter;
        QString error;
        imported->definitions = HartCommandRepository::commandsFromCatalog(catalog, &error, &meter);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The meter handed to the import includes the load's charges. Subtracting them leaves the
        // import's own share, for bytes here and for work below.
        imported->kept = meter.keptBytes() - loaded.keptBytes();
        imported->work = meter.workDone() - loaded.workDone();
    };
    // The run with one METHOD is the baseline: costs that do not depend on the number of METHODs
    // cancel out in the differences below.
    Imported one;
    import(1, &one);
    Imported many;
    import(methods, &many);
    QCOMPARE(one.definitions.size(), 1);
    // All the METHODs send the same command, so their number must not change the number of
    // definitions.
    QCOMPARE(many.definitions.size(), 1);
    QCOMPARE(many.definitions.first().commandNumber, 3);
    QCOMPARE(describeBeyondIdentity(many.definitions.first()), describeBeyondIdentity(one.definitions.first()));

    // Each further METHOD: its text kept once, and read (its listings gone through, then a few
    // passes over its characters); the work of keeping what is kept beside.
    const qint64 further = methods - 1;
    // Two bytes for each UTF-16 character of a full text and 256 bytes for what is kept around it,
    // 8448 bytes per further METHOD. For 40 METHODs that allows 39 * 8448 = 329 472 bytes.
    QVERIFY2(many.kept - one.kept <= further * (2 * kTextCharacters + 256), qPrintable(QString::number(many.kept)));
    // Keeping a byte also costs work. This part is taken out so that the two bounds below measure
    // the reading alone.
    const qint64 keeping = DdLoadBudget::kUnitsPerKeptByte * (many.kept - one.kept);
    // The lower bound shows that reading is charged at all: at least 8 units a character. The 127
    // is one menu name with its blank, so a text may stop short of the limit by that much.
    QVERIFY2(many.work - one.work - keeping >= further * 8 * (kTextCharacters - 127), qPrintable(QString::number(many.work)));
    // The upper bound allows 33 listings, since 4096 / 127 is a little over 32: gathering has to
    // stop once the text is full instead of going through all 100 menus.
    QVERIFY2(many.work - one.work - keeping
                 <= further * (10 * kTextCharacters + 33 * (126 + DdLoadBudget::kUnitsPerProbe) + 1000),
             qPrintable(QString::number(many.work)));
}

void TestHartCommandImportBounds::namingChargesWhatItReadsOfLongNames_data()
{
    QTest::addColumn<QString>("letters");
    QTest::addColumn<qint64>("unitsPerCharacter");
    // A pass over the name, and a lookup of each of its words: here every character is one.
    QTest::newRow("words of one character") << QStringLiteral("aB3cD4eF5") << qint64(40);
    // The passes of the expressions that read a name of letters beyond ASCII.
    QTest::newRow("letters beyond ASCII") << QStringLiteral("\u00e9aB3\u00fc") << qint64(320);
}

// Commands that only their own long names can name: the naming charges the meter for what it
// reads of each name before it reads it, and an import past the meter stops at the first
// command it cannot pay for and is refused in one line.
void TestHartCommandImportBounds::namingChargesWhatItReadsOfLongNames()
{
    QFETCH(QString, letters);
    QFETCH(qint64, unitsPerCharacter);
    // Static, so the lambda below can use the count although it captures nothing but letters.
    static constexpr int kCommands = 20;
    static constexpr int kShortName = 16;
    static constexpr int kLongName = 2000;
    struct Imported
    {
        QList<HartCommandDefinition> definitions;
        qint64 loadWork = 0;
        qint64 work = 0;  // by the import
    };
    const auto import = [&letters](int nameLength, Imported* imported) {
        DdCatalog catalog;
        QVERIFY(load(ddHostileCommandsOfLongNamesPackage(kCommands, nameLength, letters), &catalog));
        // The command of the record, and its long-named aliases.
        QCOMPARE(catalog.commandObjects().size(), kCommands + 1);
        // Kept apart from the import's work because the ceiling at the end is built from both.
        imported->loadWork = DdCatalogTestAccess::loadBudget(catalog).workDone();
        DdLoadBudget meter;
        QString error;
        imported->definitions = HartCommandRepository::commandsFromCatalog(catalog, &error, &meter);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        imported->work = meter.workDone() - imported->loadWork;
    };
    Imported shortNames;
    import(kShortName, &shortNames);
    Imported longNames;
    import(kLongName, &longNames);
    QCOMPARE(longNames.definitions.size(), kCommands + 1);
    int named = 0;
    for (const HartCommandDefinition& definition : std::as_const(longNames.definitions)) {
        // Shows that the names were derived from what the commands are called. Had another source
        // named them, the long names might not have been read and the charge would prove nothing.
        QCOMPARE(definition.nameSource, QStringLiteral("DD 语义推测"));
        named += definition.ddName.size() == kLongName ? 1 : 0;
    }
    // The one definition without a long name is the command of the record itself.
    QCOMPARE(named, kCommands);
    // 20 commands with 1984 more characters each, 39 680 in all. At 40 units a character the
    // difference in work must be at least 1 587 200 units, at 320 units 12 697 600.
    const qint64 longer = qint64(kCommands) * (kLongName - kShortName);
    // Comparing two runs removes the costs that do not depend on the length of the names, so what
    // remains can be held against the rate per character.
    QVERIFY2(longNames.work - shortNames.work >= longer * unitsPerCharacter,
             qPrintable(QStringLiteral("%1 units against %2").arg(longNames.work).arg(shortNames.work)));

    // Room for the load and half of the import.
    DdCatalog catalog;
    // The load's work plus half of the import's, both measured above: loading succeeds, and the
    // import runs out among the names.
    DdCatalogTestAccess::loadWorkCeiling(catalog) = longNames.loadWork + longNames.work / 2;
    QVERIFY(load(ddHostileCommandsOfLongNamesPackage(kCommands, kLongName, letters), &catalog));
    // The meter is filled in after a refusal too. This lets the last check read how far the work
    // went past the limit; for the first row the allowance is 2 * 2000 * 40 = 160 000 units.
    DdLoadBudget meter;
    QString error;
    QVERIFY(HartCommandRepository::commandsFromCatalog(catalog, &error, &meter).isEmpty());
    QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")) && error.contains(QStringLiteral("耗时过多")),
             qPrintable(error));
    QVERIFY(!error.contains(QLatin1Char('\n')));
    // Past the limit by at most the charge of one name, which was not read.
    QVERIFY2(meter.workDone() - meter.workLimit() <= 2 * kLongName * unitsPerCharacter,
             qPrintable(QStringLiteral("%1 units past %2").arg(meter.workDone()).arg(meter.workLimit())));
}

QTEST_APPLESS_MAIN(TestHartCommandImportBounds)
#include "test_hart_command_import_bounds.moc"
