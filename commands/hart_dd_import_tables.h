#pragma once

// The lookup tables of one DD command import and what it makes once and shares: the fields of a
// variable, the layout of a command record with everything derived from it alone, and what the
// METHODs say about each command number. Every command object that names a record takes that
// record's fields, names and texts as implicitly shared copies, so the import keeps and works on
// each record once however many command objects name it. Used only by the import
// (hart_command_repository.cpp).

#include "hart_command.h"
#include "hart_semantic_naming.h"

#include "dd_catalog.h"
#include "dd_seeded_hash.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// A revision-scoped key of one import: the number of the normalised revision and an item
// identifier or a command number. It stands for the text keys revisionObjectKey and
// revisionCommandKey (the decimal number after U+001F makes those one-to-one with the pair)
// without building or comparing a text per lookup.
struct DdImportKey
{
    int revision = 0;  // DdImportRevisionKeys::number of the revision text
    qint64 number = 0;

    bool operator==(const DdImportKey& other) const { return number == other.number && revision == other.revision; }
};

inline size_t qHash(const DdImportKey& key, size_t seed = 0)
{
    return ddSeededHash(seed, key.revision, key.number);
}

// The revision keys of one import: the few distinct revision texts of a package are normalised
// once each, and each normalised key is numbered in the order met.
class DdImportRevisionKeys
{
public:
    // normalizedRevisionKey of the revision.
    const QString& key(const QString& revision) { return m_keys.at(number(revision)); }
    // The number of the revision's normalised key: two revision texts share it exactly when their
    // normalised keys are equal.
    int number(const QString& revision);
    DdImportKey objectKey(const QString& revision, uint itemId) { return DdImportKey{number(revision), qint64(itemId)}; }
    DdImportKey commandKey(const QString& revision, int commandNumber)
    {
        return DdImportKey{number(revision), qint64(commandNumber)};
    }

private:
    QHash<QString, int> m_numberOfText;
    QHash<QString, int> m_numberOfKey;
    QList<QString> m_keys;  // by number
    bool m_hasLast = false;
    QString m_lastText;
    int m_lastNumber = 0;
};

// The command number of a command object: its record's, else the one its identifier carries.
inline int ddImportCommandNumber(const DdObject& command)
{
    return command.details->templateCommandNumber >= 0 ? command.details->templateCommandNumber
                                                        : command.details->nameCommandNumber;
}

// What the METHODs that send one command number of one revision say about it.
struct DdImportMethodFacts
{
    MethodCommandSemantic semantic;  // the first semantic of an action command; empty when none
    QSet<int> texts;                 // the METHOD texts counted, by their number in the import
    CurvePointMethodTexts curvePoints;
};

// The field of one variable as every record that names the variable lays it out, before its
// place there (mask, shift, offset) is set, and what the naming reads of it: made once per
// variable and copied, so that the fields of all records share its texts and lists.
struct DdImportFieldPrototype
{
    HartCommandField field;
    std::optional<QString> displayLabel;  // fieldDisplayLabel of the field
    std::optional<bool> filler;           // FieldLabelObject::isFillerName of its name
    std::optional<SemanticTextPart> namePart;
};

// The field layout of one command record and what the import derives from it alone, made when
// the first command object names the record. Records of one revision with equal items and masks
// lay out alike and share one layout, unless they name an unresolved request item differently.
struct DdImportRecordLayout
{
    QList<HartCommandField> requestFields;  // laid out (applyPackedWireLayout)
    QList<HartCommandField> responseFields;
    QList<qsizetype> requestVariables;      // the catalog position of each field's variable
    QList<qsizetype> responseVariables;
    QString unresolvedRequestItem;          // the text of the first request item not resolved; empty when none
    int unresolvedRequestIndex = -1;        // that item's position among the request items
    qint64 requestSize = 0;                 // counted up to the first field without a size
    bool requestSized = true;               // no field without a size stopped the count

    // Made when first asked (DdImportTables).
    std::optional<QByteArray> defaultPayload;
    bool hintMade = false;
    QString hintItemsText;
    QString hint;
    std::unique_ptr<HartCommandFieldNaming> naming[2];  // for a command that is not a write, and one that is
    struct CurvePoints
    {
        MethodCommandSemantic semantic;
        QList<HartCommandField> requestFields;
        QList<HartCommandField> responseFields;
    };
    std::unique_ptr<CurvePoints> curvePoints[2];
};

class DdImportTables
{
public:
    // The tables of the catalog: objects, shapes and command records by key, the operation of
    // each command number, then the METHOD pass.
    // With a meter, the tables charge it what they keep and do, and stop adding once it is past
    // its limits (the import then keeps nothing).
    DdImportTables(const DdCatalog& catalog, const QList<DdObject>& commands, DdLoadBudget* meter = nullptr);
    ~DdImportTables();

    DdImportRevisionKeys& keys() { return m_keys; }

    // The layout of the command record of the object's revision and identifier; null when there
    // is none.
    DdImportRecordLayout* layout(const DdObject& command);
    // The METHOD facts of a command number of a revision; null when no METHOD sends it.
    const DdImportMethodFacts* methodFacts(const DdImportKey& commandKey) const;

    // The naming view of a layout for a command that writes or not; of no fields without a layout.
    HartCommandFieldNaming& naming(DdImportRecordLayout* layout, bool write);
    // The curve-point semantic of the layout's fields and the fields it labels.
    const DdImportRecordLayout::CurvePoints& curvePoints(DdImportRecordLayout& layout, bool write);
    // The default request payload of the layout (every field's default value).
    const QByteArray& defaultPayload(DdImportRecordLayout& layout);
    // The request hint over the layout's fields, with the command's request item names.
    const QString& requestHint(DdImportRecordLayout& layout, const QString& requestItemsText);

    // The names the naming makes of a command's own label (HartCommandFieldNaming::labelName),
    // made once for the commands that share the label's text.
    QString labelName(const QString& label);
    QString labelName(InferredAction action, const QString& label);

    // Charges `units` work units of text passes that keep nothing (Searches). False once the
    // meter is past its limits; without a meter, always true.
    bool work(qint64 units);

    // The display label of a variable's field, whether the field is filler, and the naming-rule
    // view of its name; the variable is one that a layout holds. Each is made once per variable
    // and charged then; once the meter is past its limits, an empty one is given.
    const QString& displayLabel(qsizetype variable);
    bool isFiller(qsizetype variable);
    const SemanticTextPart& namePart(qsizetype variable);

private:
    void readMethods(const DdCatalog& catalog);
    DdImportFieldPrototype& prototype(qsizetype variable, const DdImportKey& key);
    std::unique_ptr<DdImportRecordLayout> makeLayout(const DdCommandTemplate& record);
    void appendItemFields(const QString& revision, const QList<uint>& itemIds, const QList<quint64>& masks,
                          QList<HartCommandField>* fields, QList<qsizetype>* variables, QList<int>* unresolved);

    bool charge(qint64 bytes, DdLoadBudget::Kind kind);
    bool probe(qint64 probes);

    DdLoadBudget* m_meter = nullptr;
    DdImportRevisionKeys m_keys;
    QList<DdObject> m_objects;
    QList<DdShape> m_shapes;
    QList<DdCommandTemplate> m_templates;
    QHash<DdImportKey, qsizetype> m_objectsByKey;
    QHash<DdImportKey, qsizetype> m_shapesByKey;
    QHash<DdImportKey, qsizetype> m_templatesByKey;
    QHash<DdImportKey, QString> m_operationByCommandKey;
    QHash<DdImportKey, DdImportMethodFacts> m_methodFacts;
    std::vector<std::unique_ptr<DdImportRecordLayout>> m_layouts;  // in the order made
    std::vector<qint32> m_layoutOfRecord;           // by record position: the layout's position, or -1
    // The records whose items a layout was made of, by revision and items: the first record of
    // those items and its layout's position.
    struct RecordItems
    {
        int revision = 0;  // DdImportRevisionKeys::number of the record's revision
        const DdCommandTemplate* record = nullptr;

        bool operator==(const RecordItems& other) const
        {
            return revision == other.revision && record->requestItemIds == other.record->requestItemIds
                   && record->requestItemMasks == other.record->requestItemMasks
                   && record->replyItemIds == other.record->replyItemIds
                   && record->replyItemMasks == other.record->replyItemMasks;
        }
        friend size_t qHash(const RecordItems& key, size_t seed = 0)
        {
            return ddSeededHash(seed, key.revision, key.record->requestItemIds, key.record->requestItemMasks,
                                key.record->replyItemIds, key.record->replyItemMasks);
        }
    };
    QHash<RecordItems, qint32> m_layoutOfItems;
    QList<qsizetype> m_prototypeOfObject;           // by object position: the prototype's position, or -1
    std::deque<DdImportFieldPrototype> m_prototypes;
    std::unique_ptr<HartCommandFieldNaming> m_noFields;
    // The label names by the label's storage and the action (-1: the trimmed label): the label,
    // which keeps its storage while it is a key, and the name.
    struct LabelKey
    {
        const QChar* text = nullptr;
        qsizetype size = 0;
        int action = -1;

        bool operator==(const LabelKey& other) const
        {
            return text == other.text && size == other.size && action == other.action;
        }
        friend size_t qHash(const LabelKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, quintptr(key.text), key.size, key.action);
        }
    };
    QHash<LabelKey, QPair<QString, QString>> m_labelNames;
};
