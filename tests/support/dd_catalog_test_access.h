/*
 * Opens a DdCatalog's tables, indexes, budget figures, builders and single-file readers to test
 * code through static functions that take the catalog as their first argument. Nothing is stored
 * here: a change made through a returned reference is a change to the catalog itself, and it
 * bypasses whatever the catalog's own functions would do around it. The dictionary texts are the
 * exception in form, reached through a small proxy because the catalog does not hold them as a
 * QList. A typical test fills tables or runs one reader, calls the builders it depends on, and
 * then queries the catalog or checks lookupsIndexed().
 */
#pragma once

// Test-only access to the inside of a DdCatalog: every member by reference, so a test can fill
// any table directly, and the private readers and builders, so a test can run one reader on a
// file of its own. Only tests, benchmarks, fuzz targets and tools link this.

#include "dd_catalog.h"

// The functions name the catalog's private members directly, so the struct compiles only while
// DdCatalog grants it access. Renaming a member or changing its type there has to be followed
// here.
struct DdCatalogTestAccess
{
    // The dictionary texts as a list: set whole, appended to, or read.
    class DictionaryStrings
    {
    public:
        // Binds to the caller's texts without copying them, so the proxy must not outlive the
        // catalog it came from.
        explicit DictionaryStrings(DdDictionaryTexts& texts) : m_texts(texts) {}
        // Copying the proxy yields a second handle on the same texts. It is spelled out because
        // the class declares its own copy assignment, which does something different.
        DictionaryStrings(const DictionaryStrings&) = default;
        // Replaces the whole content: what the catalog held before is dropped, and an empty list
        // leaves it with the texts fromList() makes of no strings.
        DictionaryStrings& operator=(const QList<DdDictionaryString>& strings)
        {
            m_texts = DdDictionaryTexts::fromList(strings);
            return *this;
        }
        // Assigns through the reference, so dictionaryStrings(a) = dictionaryStrings(b) copies b's
        // texts into a. A reference member cannot be rebound, so the implicit assignment would be
        // deleted and that statement would not compile.
        DictionaryStrings& operator=(const DictionaryStrings& other)
        {
            m_texts = other.m_texts;
            return *this;
        }
        void append(const DdDictionaryString& string) { m_texts.append(string); }
        // Builds a separate list on each conversion. Editing that list does not reach the catalog;
        // to change it, assign the list back or use append().
        operator QList<DdDictionaryString>() const { return m_texts.toList(); }

    private:
        DdDictionaryTexts& m_texts;
    };

    // Members, in declaration order.
    static QString& directoryPath(DdCatalog& c) { return c.m_directoryPath; }
    static QString& packagePath(DdCatalog& c) { return c.m_packagePath; }
    static QList<DdFileInfo>& files(DdCatalog& c) { return c.m_files; }
    static QList<DdSymbol>& symbols(DdCatalog& c) { return c.m_symbols; }
    static QList<DdShape>& shapes(DdCatalog& c) { return c.m_shapes; }
    static QList<DdImplementation>& implementations(DdCatalog& c) { return c.m_implementations; }
    // Returns the proxy by value, and assigning to this temporary still writes into the catalog.
    // With auto the caller gets the proxy, not a list, so name the type QList<DdDictionaryString>
    // where a snapshot is wanted.
    static DictionaryStrings dictionaryStrings(DdCatalog& c) { return DictionaryStrings(c.m_dictionaryStrings); }
    static QList<DdBinaryHeader>& binaryHeaders(DdCatalog& c) { return c.m_binaryHeaders; }
    static QList<DdCommandTemplate>& commandTemplates(DdCatalog& c) { return c.m_commandTemplates; }
    static QList<DdMenu>& menus(DdCatalog& c) { return c.m_menus; }
    static QHash<QString, int>& menuIndex(DdCatalog& c) { return c.menuIndex; }
    static QList<DdMethod>& methods(DdCatalog& c) { return c.m_methods; }
    static QList<DdCollection>& collections(DdCatalog& c) { return c.m_collections; }
    static QList<DdEditDisplay>& editDisplays(DdCatalog& c) { return c.m_editDisplays; }
    static QList<DdBlock>& blocks(DdCatalog& c) { return c.m_blocks; }
    static QList<DdMember>& members(DdCatalog& c) { return c.m_members; }
    static QList<DdUiObject>& uiObjects(DdCatalog& c) { return c.m_uiObjects; }
    static QList<DdLabel>& labels(DdCatalog& c) { return c.m_labels; }
    static QHash<QString, int>& labelIndex(DdCatalog& c) { return c.labelIndex; }
    static QHash<QString, int>& variableLabelOrdinals(DdCatalog& c) { return c.variableLabelOrdinals; }
    static QHash<QString, QList<DdEnumMember>>& variableEnumMembers(DdCatalog& c) { return c.variableEnumMembers; }
    static QList<DdEnumMember>& sharedEnumMembers(DdCatalog& c) { return c.sharedEnumMembers; }
    static QHash<int, DdUnitInfo>& sharedUnits(DdCatalog& c) { return c.sharedUnits; }
    static QList<DdObject>& objects(DdCatalog& c) { return c.m_objects; }
    static DdLoadBudget& loadBudget(DdCatalog& c) { return c.m_loadBudget; }
    // The ceiling the next load's budget starts with.
    static qint64& loadByteCeiling(DdCatalog& c) { return c.m_loadByteCeiling; }
    static qint64& loadWorkCeiling(DdCatalog& c) { return c.m_loadWorkCeiling; }
    // The rows of the shape tables read so far, kept or not.
    static qint64& shapeRowsRead(DdCatalog& c) { return c.m_shapeRowsRead; }

    // Builders.
    static void buildMenuIndex(DdCatalog& c) { c.buildMenuIndex(); }
    // Like the other builder wrappers, runs this one step and no other. A test that fills tables
    // by hand picks the builders itself and calls them after the tables are filled.
    static void buildObjects(DdCatalog& c) { c.buildObjects(); }
    static void finalizeCommandTemplates(DdCatalog& c) { c.finalizeCommandTemplates(); }
    static void buildCollectionIndex(DdCatalog& c) { c.buildCollectionIndex(); }
    static void buildMemberIndex(DdCatalog& c) { c.buildMemberIndex(); }
    static void buildLookupIndexes(DdCatalog& c) { c.buildLookupIndexes(); }
    // Whether every lookup is served by its index (the lists are still the ones indexed).
    static bool lookupsIndexed(const DdCatalog& c)
    {
        // One list can stand behind several indexes, and each has to cover it: m_objects alone is
        // checked against six. The first index that does not cover its list makes the result
        // false. The dictionary index is compared with records(), not with the text container. An
        // index added to the catalog must be added here too, or this check says nothing about it.
        return c.m_objectPositionsByName.covers(c.m_objects) && c.m_objectPositionsById.covers(c.m_objects)
               && c.m_menuPositionsByName.covers(c.m_menus) && c.m_shapePositionsByName.covers(c.m_shapes)
               && c.m_methodPositionsByName.covers(c.m_methods) && c.m_blockPositionsByName.covers(c.m_blocks)
               && c.m_collectionPositionsByName.covers(c.m_collections)
               && c.m_editDisplayPositionsByName.covers(c.m_editDisplays)
               && c.m_objectPositionsByScopedName.covers(c.m_objects)
               && c.m_objectPositionsByScopedId.covers(c.m_objects)
               && c.m_menuPositionsByScopedName.covers(c.m_menus)
               && c.m_shapePositionsByScopedName.covers(c.m_shapes)
               && c.m_methodPositionsByScopedName.covers(c.m_methods)
               && c.m_dictionaryPositionsByOrdinal.covers(c.m_dictionaryStrings.records())
               && c.m_objectChoiceByName.covers(c.m_objects) && c.m_objectChoiceById.covers(c.m_objects)
               && c.m_shapeChoiceByName.covers(c.m_shapes) && c.m_methodChoiceByName.covers(c.m_methods)
               && c.m_blockChoiceByName.covers(c.m_blocks);
    }

    // Text tables.
    static bool loadSymbolFile(DdCatalog& c, const QString& path, const QString& revision, QString* error)
    {
        // The reader's result and its error text pass through unchanged, and no builder is called
        // from here.
        return c.loadSymbolFile(path, revision, error);
    }
    static bool loadImplementationFile(DdCatalog& c, const QString& path, const QString& revision, QString* error)
    {
        return c.loadImplementationFile(path, revision, error);
    }
    static bool loadShapes(DdCatalog& c, const QString& path, QString* error) { return c.loadShapes(path, error); }

    // Compiled files.
    static void loadBinaryHeader(DdCatalog& c, const QString& path) { c.loadBinaryHeader(path); }
    // Of the readers for compiled files wrapped here, this is the one that returns a result and
    // takes an error pointer. After the void ones a test has to judge the outcome by the catalog's
    // tables.
    static bool loadDictionaryFile(DdCatalog& c, const QString& path, const QString& revision, QString* error)
    {
        return c.loadDictionaryFile(path, revision, error);
    }
    static void loadLabelStrings(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadLabelStrings(path, revision);
    }
    static void loadVariableDictionaryLabels(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadVariableDictionaryLabels(path, revision);
    }
    // Takes no revision, like loadBinaryHeader(), whereas the other readers of compiled files here
    // are told which revision to use.
    static void loadSharedObjectTables(DdCatalog& c, const QString& path) { c.loadSharedObjectTables(path); }
    static void loadVariableShapes(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadVariableShapes(path, revision);
    }
    static void loadCommandTemplates(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadCommandTemplates(path, revision);
    }
    static void loadMenus(DdCatalog& c, const QString& path, const QString& revision) { c.loadMenus(path, revision); }
    static void loadEditDisplays(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadEditDisplays(path, revision);
    }
    static void loadBlocks(DdCatalog& c, const QString& path, const QString& revision) { c.loadBlocks(path, revision); }
    static void loadUiObjects(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadUiObjects(path, revision);
    }
    static void loadMethods(DdCatalog& c, const QString& path, const QString& revision)
    {
        c.loadMethods(path, revision);
    }
};
