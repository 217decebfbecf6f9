#pragma once

// The in-memory model of one loaded DD package: every record the readers take from the package's
// files, the indexes built over them and the unified object list. A plain value class: copying is
// cheap (implicitly shared members) and a copy never sees later changes of the original.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "dd_catalog_indexes.h"
#include "dd_dictionary_texts.h"
#include "dd_load_budget.h"

// ---------------------------------------------------------------------------------------------
// Input files
// ---------------------------------------------------------------------------------------------

// One input file of a load.
struct DdFileInfo
{
    QString relativePath;   // relative to the leaf directory (may climb out with "..")
    QString suffix;         // text after the last dot, lower-cased
    qint64 size = 0;        // bytes when the file was collected
    QDateTime lastModified;
};

// ---------------------------------------------------------------------------------------------
// Symbol and implementation tables (symbols.txt, .sym, .imp, .im8, embedded symbols)
// ---------------------------------------------------------------------------------------------

// One symbol row.
struct DdSymbol
{
    QString kind;        // variable, command, menu, method, ...
    QString name;        // the DD identifier
    QString extra;       // optional third token
    uint id = 0;         // item identifier
    QString annotation;  // trailing "(...)" field without the parentheses
    QString fileName;    // file name without directory
    QString revision;    // revision passed by the load
};

// One implementation row.
struct DdImplementation
{
    QString name;
    uint column1 = 0;
    quint16 column2 = 0;
    quint16 column3 = 0;
    quint16 column4 = 0;
    quint16 column5 = 0;
    int column6 = 0;
    QString text;
    QString fileName;
    QString revision;
};

// ---------------------------------------------------------------------------------------------
// Dictionary strings and label blocks of compiled files
// ---------------------------------------------------------------------------------------------

// DdDictionaryString and the catalog's compact list of them: dd_dictionary_texts.h

// One label block: the texts that follow an identifier.
struct DdLabel
{
    QString key;                   // the identifier before the block
    QMap<QString, QString> texts;  // language tag as written -> first text of that tag
    QString fileName;
    QString revision;
};

// ---------------------------------------------------------------------------------------------
// Compiled-file header
// ---------------------------------------------------------------------------------------------

struct DdBinaryHeader
{
    QString fileName;
    qint64 fileSize = 0;
    QString magicHex;
    quint32 headerSize = 0;
    quint32 objectTableSize = 0;
    quint32 thirdSize = 0;
    quint32 manufacturerId = 0;
    quint32 deviceType = 0;
    quint8 deviceRevision = 0;
    quint8 ddRevision = 0;
    quint8 byte23 = 0;
    quint8 byte24 = 0;
    QString headHex;
    bool valid = false;
};

// ---------------------------------------------------------------------------------------------
// Enumerations, units and variable shapes
// ---------------------------------------------------------------------------------------------

// One enumeration value.
struct DdEnumMember
{
    int value = 0;
    QString name;
    QString textEn;
    QString textZh;
};

// One entry of the shared unit table.
struct DdUnitInfo
{
    int code = 0;
    QString name;
    QString textEn;
    QString textZh;
};

// One decoded attribute of a compiled variable record.
struct DdVariableAttribute
{
    int tag = 0;
    QString name;
    QString text;
};

// How one DD variable looks on the wire and on screen.
struct DdShape
{
    int id = 0;
    QString name;
    QString typeName;
    int size = 0;
    QString deviceRevision;
    QString ddRevision;
    QString revision;
    QList<DdEnumMember> enumMembers;
    QList<DdVariableAttribute> attributes;
    bool hasMinValue = false;
    bool hasMaxValue = false;
    bool hasDefaultValue = false;
    double minValue = 0;
    double maxValue = 0;
    double defaultValue = 0;
    int displayFormatRef = -1;
    int editFormatRef = -1;
    QString auxText1;
    QString auxText2;
    QString auxText3;
    QString auxText4;
    int unitCode = -1;
    QString unitName;
    QString unitText;
    QString rawHex;
};

// ---------------------------------------------------------------------------------------------
// Command templates
// ---------------------------------------------------------------------------------------------

struct DdCommandTemplate
{
    QString name;
    uint id = 0;
    QString revision;
    QString fileName;
    int recordOffset = -1;
    int recordLength = 0;
    int commandNumber = -1;
    int operationCode = -1;
    QString operation;
    QList<uint> requestItemIds;
    QList<uint> replyItemIds;
    QList<quint64> requestItemMasks;
    QList<quint64> replyItemMasks;
    QStringList requestItemTexts;
    QStringList replyItemTexts;
    QString delegateName;
    QString status;
};

// ---------------------------------------------------------------------------------------------
// Menus, edit displays and blocks
// ---------------------------------------------------------------------------------------------

struct DdMenuItem
{
    QString kind;
    uint id = 0;
    QString name;
};

struct DdMenu
{
    QString name;
    uint id = 0;
    QString revision;
    QString fileName;
    QString annotation;
    int recordOffset = -1;
    int recordLength = 0;
    QList<DdMenuItem> items;
    QString labelEn;
    QString labelZh;
};

struct DdEditDisplay
{
    QString name;
    uint id = 0;
    QString revision;
    QString fileName;
    QStringList methodNames;
    QStringList memberNames;
    QStringList collectionNames;
    int recordOffset = -1;
    QString labelEn;
    QString labelZh;
};

struct DdBlockItem
{
    QString kind;
    uint id = 0;
    QString name;
    int tag = 0;
};

struct DdBlock
{
    QString name;
    uint id = 0;
    QString revision;
    QString fileName;
    int recordOffset = -1;
    int recordLength = 0;
    QList<DdBlockItem> items;
    QStringList menuNames;
    QStringList methodNames;
    QStringList commandNames;
    QStringList variableNames;
    QStringList collectionNames;
    QStringList editDisplayNames;
};

// ---------------------------------------------------------------------------------------------
// UI objects (unit, chart, axis, source, grid, image)
// ---------------------------------------------------------------------------------------------

struct DdUiAttribute
{
    int tag = 0;
    QString name;
    int offset = 0;
    int length = 0;
    QString valueText;
    QString valueHex;
};

struct DdUiRef
{
    int typeCode = 0;
    int attributeTag = 0;
    QString kind;
    QString role;
    uint id = 0;
    QString name;
};

struct DdUiObject
{
    QString kind;
    QString name;
    uint id = 0;
    QString revision;
    QString fileName;
    int recordOffset = -1;
    int recordLength = 0;
    QList<uint> referencedIds;
    QStringList referencedNames;
    QList<DdUiRef> references;
    QList<DdUiAttribute> attributes;
    QStringList embeddedNames;
    QString labelEn;
    QString labelZh;
};

// ---------------------------------------------------------------------------------------------
// Collections, members and grid cells
// ---------------------------------------------------------------------------------------------

struct DdCollection
{
    QString name;
    uint id = 0;
    QString extra;
    QString kind;
    QString revision;
    QString fileName;
    QStringList memberNames;
    QString labelEn;
    QString labelZh;
};

struct DdMember
{
    QString name;
    uint id = 0;
    QString extra;
    QString revision;
    QString fileName;
};

struct DdGridCell
{
    int row = 0;
    int column = 0;
    QString reference;
    QString name;
    QString labelEn;
    QString labelZh;
    QString unitText;
};

// ---------------------------------------------------------------------------------------------
// METHODs and the bit fields they test
// ---------------------------------------------------------------------------------------------

struct DdMethod
{
    struct TransactionCall
    {
        int command = 0;
        int transaction = 0;
    };

    QString name;
    uint id = 0;
    QString revision;
    QString fileName;
    QString sourceKind;          // "inline", "external", or empty
    int externalIndex = -1;
    int bodyLength = 0;
    int bodyOffset = -1;
    QString body;
    QList<int> commandNumbers;
    QList<TransactionCall> transactionCalls;
    QList<uint> variableIds;
    QStringList variableNames;
    QList<uint> abortMethodIds;
    QStringList abortMethodNames;
    QStringList menuNames;
    QString labelEn;
    QString labelZh;
};

struct DdMethodBitField
{
    uint variableId = 0;
    QString name;
    quint64 mask = 0;
    int shift = 0;
    QList<quint64> values;
    QMap<quint64, QString> valueLabels;
    QString methodName;
    QString expression;
    // Codes the METHODs gave the field beyond those kept (the lowest ones; see the object list).
    int omittedValues = 0;
};

// ---------------------------------------------------------------------------------------------
// Unified object list
// ---------------------------------------------------------------------------------------------

// What an object adds to its symbol's identity: the symbol's other texts, its type, the implementation row, command template,
// labels, enumeration, limits, unit and bit fields. Most objects of a large table keep all of it at
// these defaults, or share one part with the objects of the same symbol texts.
struct DdObjectDetails : QSharedData
{
    QString extra;       // the symbol's
    QString annotation;  // the symbol's
    QString typeName;
    int size = 0;
    QString typeSource;
    QString implementationText;
    int implementationColumn6 = -1;
    QString implementationColumns;
    int nameCommandNumber = -1;
    QString operation;
    int templateCommandNumber = -1;
    QString templateFileName;
    QString requestItemsText;
    QString replyItemsText;
    QString templateStatus;
    QString labelEn;
    QString labelZh;
    QList<DdEnumMember> enumMembers;
    QList<DdVariableAttribute> attributes;
    bool hasMinValue = false;
    bool hasMaxValue = false;
    bool hasDefaultValue = false;
    double minValue = 0;
    double maxValue = 0;
    double defaultValue = 0;
    QString auxText1;
    QString auxText2;
    QString auxText3;
    QString auxText4;
    int unitCode = -1;
    QString unitName;
    QString unitText;
    QList<DdMethodBitField> bitFields;
    // METHODs gave more distinct bit fields than the variable has bits: only the first are kept.
    bool bitFieldsTruncated = false;
};

// An object's details, implicitly shared and made only when written: read through a const object
// they are the defaults until then; written through `->` on a non-const one, they become the
// object's own.
class DdObjectDetailsPart
{
public:
    const DdObjectDetails* operator->() const { return m_data ? m_data.constData() : &defaults(); }
    DdObjectDetails* operator->()
    {
        if (!m_data)
            m_data = new DdObjectDetails;
        return m_data.data();
    }
    const DdObjectDetails& operator*() const { return *operator->(); }
    // Whether the details are still the defaults, never written.
    bool isDefault() const { return !m_data; }

private:
    static const DdObjectDetails& defaults();
    QSharedDataPointer<DdObjectDetails> m_data;
};

// One DD item of any kind: the symbol's fields enriched from shapes, implementation rows,
// command templates, labels and METHOD analysis (the details).
struct DdObject
{
    QString kind;
    QString name;
    uint id = 0;
    QString fileName;
    QString revision;
    DdObjectDetailsPart details;
};

// The records hold only implicitly shared Qt values and plain numbers, so a list may move them in
// memory as they are instead of copying each one when it grows.
Q_DECLARE_TYPEINFO(DdSymbol, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdImplementation, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdDictionaryString, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdLabel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdShape, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdCommandTemplate, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdMenuItem, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdMenu, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdEditDisplay, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdBlock, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdUiObject, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdCollection, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdMember, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdMethod, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DdObject, Q_RELOCATABLE_TYPE);

// ---------------------------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------------------------

// Normalises a revision text: "X/Y" with two hexadecimal numbers of at most 0xFFFF becomes the
// lower-case hexadecimal number (X << 16) | Y; anything else the trimmed, case-folded text.
QString ddRevisionScopeKey(const QString& revision);

// Reads a grid reference such as "3.B" (row 0..35, column 0..15). Outputs are written only on
// success; either pointer may be null.
bool parseDdGridRef(const QString& text, int* row, int* column);

// ---------------------------------------------------------------------------------------------
// The catalog
// ---------------------------------------------------------------------------------------------

class DdArchiveSnapshot;

namespace dd_internal {
class DdDictionaryOrdinalRuns;
class DdMenuListings;
class DdReaderShapes;
class DdReaderSymbols;
class DdSymbolsById;
}  // namespace dd_internal

class DdCatalog
{
public:
    // Load entry points. All return false with a Chinese message in *error (may be null).
    bool loadFromPath(const QString& path, QString* error);
    bool loadFromDirectory(const QString& dir, QString* error);
    // Loads the package of a zip archive from its private copy (dd_archive_snapshot.h), unpacked
    // into the extraction cache under the copy's key unless an entry of that key is there; the
    // package path becomes the archive's own path. Nothing is read from that path.
    bool loadFromArchive(const DdArchiveSnapshot& archive, QString* error);
    // Loads the package of the zip archive at `archivePath` only when its bytes still have the
    // SHA-256 `key` (hexadecimal, any letter case), as loadFromPath does otherwise: the archive is
    // hashed before its cache entry is used, and the private copy that is unpacked is checked
    // too. Bytes of another key are refused, and nothing of them is unpacked or loaded.
    bool loadArchiveWithKey(const QString& archivePath, const QString& key, QString* error);

    // Accessors (implicitly shared copies; the dictionary texts are made as a list when asked for).
    QString directoryPath() const { return m_directoryPath; }
    QString packagePath() const { return m_packagePath; }
    QList<DdFileInfo> files() const { return m_files; }
    QList<DdSymbol> symbols() const { return m_symbols; }
    QList<DdShape> shapes() const { return m_shapes; }
    QList<DdImplementation> implementations() const { return m_implementations; }
    QList<DdDictionaryString> dictionaryStrings() const { return m_dictionaryStrings.toList(); }
    QList<DdBinaryHeader> binaryHeaders() const { return m_binaryHeaders; }
    QList<DdCommandTemplate> commandTemplates() const { return m_commandTemplates; }
    QList<DdMenu> menus() const { return m_menus; }
    QList<DdMethod> methods() const { return m_methods; }
    QList<DdCollection> collections() const { return m_collections; }
    QList<DdEditDisplay> editDisplays() const { return m_editDisplays; }
    QList<DdBlock> blocks() const { return m_blocks; }
    QList<DdMember> members() const { return m_members; }
    QList<DdUiObject> uiObjects() const { return m_uiObjects; }
    QList<DdLabel> labels() const { return m_labels; }
    QList<DdObject> objects() const { return m_objects; }
    // The cost meter of the load as it ended: what the load kept and did, and its limits. The
    // import of the package's commands goes on charging a copy of it.
    const DdLoadBudget& loadMeter() const { return m_loadBudget; }

    // Lookups: an empty record (empty name) when nothing matches.
    DdMenu menuByName(const QString& name) const;
    DdMenu menuByName(const QString& name, const QString& revision) const;
    DdObject objectByName(const QString& name) const;
    DdObject objectByName(const QString& name, const QString& revision) const;
    DdObject objectById(uint id) const;
    DdObject objectById(uint id, const QString& revision) const;
    DdShape shapeByName(const QString& name) const;
    DdShape shapeByName(const QString& name, const QString& revision) const;
    DdMethod methodByName(const QString& name) const;
    DdMethod methodByName(const QString& name, const QString& revision) const;
    DdBlock blockByName(const QString& name) const;
    DdCollection collectionByName(const QString& name) const;
    DdEditDisplay editDisplayByName(const QString& name) const;

    // One line of statistics, for diagnostics.
    QString summaryText() const;
    // The objects whose kind is exactly "command", in list order.
    QList<DdObject> commandObjects() const;
    // The dictionary text a METHOD means by literal_string(ordinal); null when none can be chosen.
    QString dictionaryTextForMethod(const DdMethod& method, int ordinal) const;
    // The grid cells of a menu, in row, column and name order.
    QList<DdGridCell> gridCellsForMenu(const QString& menuName, const QString& revision) const;
    QList<DdGridCell> gridCellsForMenu(const QString& menuName) const;

private:
    friend struct DdCatalogTestAccess;  // defined only in the test support library

    // Indexes and the object list, built at the end of a load.
    void buildMenuIndex();
    void buildObjects();
    void finalizeCommandTemplates();
    void buildCollectionIndex();
    void buildMemberIndex();

    // Text tables.
    bool loadSymbolFile(const QString& path, const QString& revision, QString* error);
    bool loadImplementationFile(const QString& path, const QString& revision, QString* error);
    bool loadShapes(const QString& path, QString* error);

    // Compiled files: header, dictionary texts and labels.
    void loadBinaryHeader(const QString& path);
    bool loadDictionaryFile(const QString& path, const QString& revision, QString* error);
    void loadLabelStrings(const QString& path, const QString& revision);
    void loadVariableDictionaryLabels(const QString& path, const QString& revision);

    // Compiled files: shared tables and variable shapes.
    void loadSharedObjectTables(const QString& path);
    void loadVariableShapes(const QString& path, const QString& revision);

    // Compiled files: commands, menus, edit displays, blocks, UI objects and METHODs.
    void loadCommandTemplates(const QString& path, const QString& revision);
    void loadMenus(const QString& path, const QString& revision);
    void loadEditDisplays(const QString& path, const QString& revision);
    void loadBlocks(const QString& path, const QString& revision);
    void loadUiObjects(const QString& path, const QString& revision);
    void loadMethods(const QString& path, const QString& revision);

    // Members, in this order. The six without an accessor serve the readers and lookups only.
    QString m_directoryPath;                                  // 1
    QString m_packagePath;                                    // 2
    QList<DdFileInfo> m_files;                                // 3
    QList<DdSymbol> m_symbols;                                // 4
    QList<DdShape> m_shapes;                                  // 5
    QList<DdImplementation> m_implementations;                // 6
    DdDictionaryTexts m_dictionaryStrings;                    // 7
    QList<DdBinaryHeader> m_binaryHeaders;                    // 8
    QList<DdCommandTemplate> m_commandTemplates;              // 9
    QList<DdMenu> m_menus;                                    // 10
    QHash<QString, int> menuIndex;                            // 11
    QList<DdMethod> m_methods;                                // 12
    QList<DdCollection> m_collections;                        // 13
    QList<DdEditDisplay> m_editDisplays;                      // 14
    QList<DdBlock> m_blocks;                                  // 15
    QList<DdMember> m_members;                                // 16
    QList<DdUiObject> m_uiObjects;                            // 17
    QList<DdLabel> m_labels;                                  // 18
    QHash<QString, int> labelIndex;                           // 19
    QHash<QString, int> variableLabelOrdinals;                // 20
    QHash<QString, QList<DdEnumMember>> variableEnumMembers;  // 21
    QList<DdEnumMember> sharedEnumMembers;                    // 22
    QHash<int, DdUnitInfo> sharedUnits;                       // 23
    QList<DdObject> m_objects;                                // 24

    // Positions in the lists by name (objects also by id), built at the end of a load so that the
    // lookups need not walk the lists; a list that changed since is walked. The lookups with a
    // revision go by the revision's scope key and the name (or id): one hash lookup however many
    // revisions share a name. The dictionary texts go by their ordinal.
    DdPositionIndex<QString> m_objectPositionsByName;
    DdPositionIndex<uint> m_objectPositionsById;
    DdPositionIndex<QString> m_menuPositionsByName;
    DdPositionIndex<QString> m_shapePositionsByName;
    DdPositionIndex<QString> m_methodPositionsByName;
    DdPositionIndex<QString> m_blockPositionsByName;
    DdPositionIndex<QString> m_collectionPositionsByName;
    DdPositionIndex<QString> m_editDisplayPositionsByName;
    DdScopedPositionIndex<QString> m_objectPositionsByScopedName;
    DdScopedPositionIndex<uint> m_objectPositionsByScopedId;
    DdScopedPositionIndex<QString> m_menuPositionsByScopedName;
    DdScopedPositionIndex<QString> m_shapePositionsByScopedName;
    DdScopedPositionIndex<QString> m_methodPositionsByScopedName;
    DdOrdinalPositionIndex m_dictionaryPositionsByOrdinal;
    // What the lookups without a revision choose among the records of a name (objects also of an
    // id): one hash lookup however many records share it.
    DdChoiceIndex<QString> m_objectChoiceByName;
    DdChoiceIndex<uint> m_objectChoiceById;
    DdChoiceIndex<QString> m_shapeChoiceByName;
    DdChoiceIndex<QString> m_methodChoiceByName;
    DdChoiceIndex<QString> m_blockChoiceByName;
    // Whether the symbols, METHODs and valid file headers span several revision scopes, and the
    // lists that answer was worked out from (a list that changed since is looked at again).
    bool m_severalRevisionScopes = false;
    DdListMark m_severalScopesSymbols;
    DdListMark m_severalScopesMethods;
    DdListMark m_severalScopesHeaders;
    bool spansSeveralRevisionScopes() const;
    void buildLookupIndexes();

    // What the readers of compiled files take from the symbol list, the shapes and the dictionary,
    // made once per load instead of once per file and reader: the symbols of each revision scope by
    // kind, name, head and id (the first symbol of each id, of all symbols with no scope), whether
    // the scoped symbols span several scopes, the name of the first shape of each id of a revision
    // scope, and the dictionary texts by language and ordinal. Each is kept while the list
    // it was made from stays that list, and all are emptied at the end of a load.
    dd_internal::DdReaderSymbols& readerSymbols();
    dd_internal::DdSymbolsById readerSymbolsById(const QString* scope);
    bool readerSymbolsSpanSeveralScopes();
    QHash<uint, QString> readerShapeNamesById(const QString& scope);
    const dd_internal::DdDictionaryOrdinalRuns& dictionaryIndex();
    // The menus merged so far that list each METHOD, followed as the menu reader merges them.
    dd_internal::DdMenuListings& menuListings();
    void forgetReaderSymbols();
    std::shared_ptr<dd_internal::DdReaderSymbols> m_readerSymbols;
    std::shared_ptr<dd_internal::DdReaderShapes> m_readerShapes;
    std::shared_ptr<dd_internal::DdDictionaryOrdinalRuns> m_dictionaryIndex;
    std::shared_ptr<dd_internal::DdMenuListings> m_menuListings;

    // The symbol list as the merge of duplicate rows left it during a load: while it is still that
    // list, no two of its rows are one row.
    const DdSymbol* m_mergedSymbolsData = nullptr;
    qsizetype m_mergedSymbolsCount = -1;

    // The rows that the symbol, implementation and shape tables and the embedded symbols of a load
    // have given so far, kept or not: past its bound a table's rows are only counted, and the load is
    // refused with the count.
    qint64 m_symbolRowsRead = 0;
    qint64 m_implementationRowsRead = 0;
    qint64 m_shapeRowsRead = 0;

    // The elements the readers and index builders of a load have kept so far (dd_load_budget.h).
    DdLoadBudget m_loadBudget;
    qint64 m_loadByteCeiling = DdLoadBudget::kByteCeiling;  // lowered only by tests
    qint64 m_loadWorkCeiling = DdLoadBudget::kWorkCeiling;  // lowered only by tests

    // The records merged file by file during a load, by the key that makes two of them one.
    DdPositionIndex<QString> m_menuMerge;
    DdPositionIndex<QString> m_editDisplayMerge;
    DdPositionIndex<QString> m_blockMerge;
    DdPositionIndex<QString> m_uiObjectMerge;
    // The member and collection names of each edit display merged so far, by its name, so that a
    // merge appends the names a display lacks without searching its lists.
    struct EditDisplayNames
    {
        QSet<QString> members;
        QSet<QString> collections;
    };
    QHash<QString, EditDisplayNames> m_editDisplayMergeNames;
    DdPositionIndex<QString> m_methodMerge;
};
