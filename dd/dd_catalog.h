#pragma once

// The in-memory model of one loaded DD package: every record the readers take from the package's
// files, the indexes built over them and the unified object list. A plain value class: copying is
// cheap (implicitly shared members) and a copy never sees later changes of the original.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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

// One distinct language-tagged text of one compiled file.
struct DdDictionaryString
{
    QString language;   // tag letters as written (en, zh, ...)
    QString text;       // UTF-8 decoded, trimmed, never empty
    QString fileName;
    QString revision;
    int ordinal = 0;    // 0-based position among the distinct texts of its file
};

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
};

// ---------------------------------------------------------------------------------------------
// Unified object list
// ---------------------------------------------------------------------------------------------

// One DD item of any kind: the symbol's fields enriched from shapes, implementation rows,
// command templates, labels and METHOD analysis.
struct DdObject
{
    QString kind;
    QString name;
    QString extra;
    uint id = 0;
    QString annotation;
    QString fileName;
    QString revision;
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
};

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

class DdCatalog
{
public:
    // Load entry points. Both return false with a Chinese message in *error (may be null).
    bool loadFromPath(const QString& path, QString* error);
    bool loadFromDirectory(const QString& dir, QString* error);

    // Accessors (implicitly shared copies).
    QString directoryPath() const { return m_directoryPath; }
    QString packagePath() const { return m_packagePath; }
    QList<DdFileInfo> files() const { return m_files; }
    QList<DdSymbol> symbols() const { return m_symbols; }
    QList<DdShape> shapes() const { return m_shapes; }
    QList<DdImplementation> implementations() const { return m_implementations; }
    QList<DdDictionaryString> dictionaryStrings() const { return m_dictionaryStrings; }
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
    QList<DdDictionaryString> m_dictionaryStrings;            // 7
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

    // Positions in m_objects by name and by id, in list order, built with the list, so that the
    // unscoped object lookups need not walk it. Used only while the list is still the one it was
    // built for (same data and size); otherwise the lookups walk the list.
    QHash<QString, QList<qsizetype>> m_objectPositionsByName;
    QHash<uint, QList<qsizetype>> m_objectPositionsById;
    const DdObject* m_indexedObjects = nullptr;
    qsizetype m_indexedObjectCount = 0;
    void buildObjectIndex();
    bool objectIndexIsCurrent() const;
};
