/*
 * Tests the editor that splits an unsigned 64-bit value into one drop-down per bit field and puts
 * it together again. Most cases build an editor from a few test fields, load a number with
 * setRawValue, then pick codes in the drop-downs and compare rawValue. A signal spy shows which of
 * the two paths reports a change: loading stays silent, while a user's choice emits valueChanged
 * if the number differs afterwards. The static supports check is tested apart, from a data table.
 */
#include "dd_bitfield_editor.h"

#include "dd_test_catalog.h"
#include "hart_command.h"
#include "inputs.h"
#include "labels.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(QList<DdMethodBitField>)

namespace {

// Masks 0x03 and 0x0C (shifts 0 and 2) with codes {0, 1, 2} and {0, 1}.
QList<DdMethodBitField> twoFields()
{
    return {ddTestBitField("low_bits", 0x03, 0, {0, 1, 2}), ddTestBitField("high_bits", 0x0C, 2, {0, 1})};
}

QList<FluentQt::ComboBox*> combos(const DdBitFieldEditor& editor)
{
    // The tests take index 0 as the first usable field's box, so they count on the children being
    // found in the order of the fields.
    return editor.findChildren<FluentQt::ComboBox*>();
}

quint64 currentCode(const FluentQt::ComboBox* combo)
{
    return combo->currentData().toULongLong();
}

// Chooses the item with the code as a user would (the drop-down reports the change).
void choose(FluentQt::ComboBox* combo, quint64 code)
{
    // Items are looked up by code and not by position, as codes are sorted and an unknown one may
    // have been appended. A failed check leaves only this helper; the test is marked failed but
    // its caller runs on.
    const int index = combo->findData(QVariant::fromValue<quint64>(code));
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no item for code %1").arg(code)));
    combo->setCurrentIndex(index);
}

QStringList itemTexts(const FluentQt::ComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

class TestDdBitFieldEditor : public QObject
{
    Q_OBJECT

private slots:
    void supports_data();
    void supports();
    void setsAndRecomposes();
    void keepsBitsOutsideTheMasks();
    void addsUnknownCodeOnce();
    void listsCodesSortedOnce();
    void laterFieldWinsWhereMasksOverlap();
    void shiftsWithinTheField();
    void skipsUnusableFields();
    void rawValueTextIsUnsigned();
};

void TestDdBitFieldEditor::supports_data()
{
    QTest::addColumn<QList<DdMethodBitField>>("fields");
    QTest::addColumn<bool>("expected");

    QTest::newRow("two usable fields") << twoFields() << true;
    QTest::newRow("empty list") << QList<DdMethodBitField>() << false;
    // The first field is usable in this row and the next, so they show that a single unusable
    // field makes the whole list unsupported.
    QTest::newRow("mask 0") << QList<DdMethodBitField>{twoFields().first(), ddTestBitField("whole", 0, 0, {1})} << false;
    QTest::newRow("no codes") << QList<DdMethodBitField>{twoFields().first(), ddTestBitField("none", 0x10, 4, {})} << false;
    QTest::newRow("shift 63") << QList<DdMethodBitField>{ddTestBitField("top", quint64(1) << 63, 63, {0, 1})} << true;
    // A shift from the DD that C++ cannot apply makes the field unusable.
    QTest::newRow("shift 64") << QList<DdMethodBitField>{ddTestBitField("past", 0x01, 64, {0, 1})} << false;
    QTest::newRow("negative shift") << QList<DdMethodBitField>{ddTestBitField("neg", 0x01, -1, {0, 1})} << false;
}

void TestDdBitFieldEditor::supports()
{
    QFETCH(QList<DdMethodBitField>, fields);
    QFETCH(bool, expected);
    QCOMPARE(DdBitFieldEditor::supports(fields), expected);
}

void TestDdBitFieldEditor::setsAndRecomposes()
{
    DdBitFieldEditor editor(twoFields());
    QSignalSpy changed(&editor, &DdBitFieldEditor::valueChanged);
    const QList<FluentQt::ComboBox*> boxes = combos(editor);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(editor.rawValue(), quint64(0));

    // 0x06 is binary 0110: the low field reads 0x06 & 0x03 = 2, the high one (0x06 & 0x0C) >> 2 =
    // 1. Picking 0 in the high box then leaves 0x02.
    editor.setRawValue(0x06);
    QCOMPARE(editor.rawValue(), quint64(0x06));
    QCOMPARE(currentCode(boxes.at(0)), quint64(2));
    QCOMPARE(currentCode(boxes.at(1)), quint64(1));
    QCOMPARE(changed.count(), 0);

    choose(boxes.at(1), 0);
    QCOMPARE(editor.rawValue(), quint64(0x02));
    QCOMPARE(editor.rawValueText(), QStringLiteral("2"));
    QCOMPARE(changed.count(), 1);

    // The drop-downs are the kit's, named for readers of the screen.
    QCOMPARE(boxes.at(0)->accessibleName(), QStringLiteral("Low Bits 位域选项"));
    QCOMPARE(boxes.at(0)->minimumWidth(), 130);
    const QList<FluentQt::CaptionLabel*> captions = editor.findChildren<FluentQt::CaptionLabel*>();
    QCOMPARE(captions.size(), 2);
    QCOMPARE(captions.at(1)->text(), QStringLiteral("High Bits"));
    // choose() and currentCode() handle codes as quint64, so the items must hold that type and not
    // a narrower or signed one.
    QCOMPARE(boxes.at(0)->itemData(0).typeId(), QMetaType::ULongLong);
}

void TestDdBitFieldEditor::keepsBitsOutsideTheMasks()
{
    DdBitFieldEditor editor(twoFields());
    QSignalSpy changed(&editor, &DdBitFieldEditor::valueChanged);
    const QList<FluentQt::ComboBox*> boxes = combos(editor);
    editor.setRawValue(0xF6);
    // Only the bits of the chosen field's mask change: 0xF6 with low code 1 gives 0xF4 | 0x01 =
    // 0xF5, and clearing 0x0C from that gives 0xF1. The upper 0xF0 belongs to no field and must
    // survive both edits.
    choose(boxes.at(0), 1);
    QCOMPARE(editor.rawValue(), quint64(0xF5));
    choose(boxes.at(1), 0);
    QCOMPARE(editor.rawValue(), quint64(0xF1));
    QCOMPARE(changed.count(), 2);
}

void TestDdBitFieldEditor::addsUnknownCodeOnce()
{
    DdBitFieldEditor editor(twoFields());
    QSignalSpy changed(&editor, &DdBitFieldEditor::valueChanged);
    FluentQt::ComboBox* first = combos(editor).at(0);

    // 0x07 holds low code 3, which the field does not list, so an item for it is appended at index
    // 3 and made current.
    editor.setRawValue(0x07);
    QCOMPARE(itemTexts(first), (QStringList{"0", "1", "2", QStringLiteral("未知值 (3)")}));
    QCOMPARE(first->currentIndex(), 3);
    QCOMPARE(currentCode(first), quint64(3));

    // Going to 0 and back to code 3 must find the item added before; a second one would make the
    // count 5.
    editor.setRawValue(0x00);
    editor.setRawValue(0x03);
    QCOMPARE(first->count(), 4);
    QCOMPARE(first->currentIndex(), 3);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(editor.rawValue(), quint64(0x03));
}

void TestDdBitFieldEditor::listsCodesSortedOnce()
{
    const DdMethodBitField field = ddTestBitField("mode", 0x0F, 0, {2, 1, 2, 9}, {{9, QStringLiteral("Linear")}});
    DdBitFieldEditor editor({field});
    FluentQt::ComboBox* box = combos(editor).at(0);
    const QString label = methodBitFieldValueLabel(field, 9);
    QVERIFY(!label.isEmpty());
    QCOMPARE(itemTexts(box), (QStringList{"1", "2", QStringLiteral("%1 (9)").arg(label)}));
    // The first item is current until a raw value is set; the raw value stays 0 meanwhile.
    QCOMPARE(currentCode(box), quint64(1));
    QCOMPARE(editor.rawValue(), quint64(0));
}

// Both fields cover bits 0-1: the later one decides, so changing the first one's choice leaves
// the value as it was and nothing is reported.
void TestDdBitFieldEditor::laterFieldWinsWhereMasksOverlap()
{
    DdBitFieldEditor editor({ddTestBitField("first", 0x03, 0, {0, 1}), ddTestBitField("second", 0x03, 0, {0, 1})});
    QSignalSpy changed(&editor, &DdBitFieldEditor::valueChanged);
    const QList<FluentQt::ComboBox*> boxes = combos(editor);
    editor.setRawValue(0x01);
    // Both boxes show 1 after loading. With the first at 0, the second still writes its 1 over the
    // same bits, so the result stays 0x01 and no signal is sent.
    choose(boxes.at(0), 0);
    QCOMPARE(editor.rawValue(), quint64(0x01));
    QCOMPARE(changed.count(), 0);
    choose(boxes.at(1), 0);
    QCOMPARE(editor.rawValue(), quint64(0x00));
    QCOMPARE(changed.count(), 1);
}

void TestDdBitFieldEditor::shiftsWithinTheField()
{
    DdBitFieldEditor editor({ddTestBitField("nibble", 0xF0, 4, {0, 1, 2, 3})});
    FluentQt::ComboBox* box = combos(editor).at(0);
    // 0x25 gives (0x25 & 0xF0) >> 4 = 2; code 3 goes back as 3 << 4 = 0x30 and the low 5 is kept.
    editor.setRawValue(0x25);
    QCOMPARE(currentCode(box), quint64(2));
    choose(box, 3);
    QCOMPARE(editor.rawValue(), quint64(0x35));
}

// Fields that are not usable get no drop-down; a shift from the DD outside 0..63 never reaches a
// shift operation.
void TestDdBitFieldEditor::skipsUnusableFields()
{
    DdBitFieldEditor editor({ddTestBitField("zero_mask", 0, 0, {1}), ddTestBitField("kept", 0x30, 4, {0, 1, 2}),
                             ddTestBitField("past", 0x01, 64, {0, 1}), ddTestBitField("below", 0x01, -3, {0, 1}),
                             ddTestBitField("no_codes", 0x02, 1, {})});
    const QList<FluentQt::ComboBox*> boxes = combos(editor);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0)->accessibleName(), QStringLiteral("Kept 位域选项"));
    // With all bits set, the one remaining field reads 0x30 >> 4 = 3, an unlisted code. Code 1
    // then replaces bits 4 and 5 by 01, which turns the last byte from 0xFF into 0xDF.
    editor.setRawValue(0xFFFF'FFFF'FFFF'FFFF);
    QCOMPARE(itemTexts(boxes.at(0)).last(), QStringLiteral("未知值 (3)"));
    choose(boxes.at(0), 1);
    QCOMPARE(editor.rawValue(), quint64(0xFFFF'FFFF'FFFF'FFDF));

    DdBitFieldEditor empty({ddTestBitField("past", 0x01, 64, {0, 1})});
    QVERIFY(combos(empty).isEmpty());
    // Without a drop-down the editor still has to hold and print the number it was given.
    empty.setRawValue(42);
    QCOMPARE(empty.rawValueText(), QStringLiteral("42"));
}

void TestDdBitFieldEditor::rawValueTextIsUnsigned()
{
    DdBitFieldEditor editor({ddTestBitField("top", quint64(1) << 63, 63, {0, 1})});
    // Bit 63 is the sign bit of a signed 64-bit number, so a signed conversion would print a
    // negative text here.
    editor.setRawValue(quint64(1) << 63);
    QCOMPARE(editor.rawValueText(), QStringLiteral("9223372036854775808"));
    QCOMPARE(currentCode(combos(editor).at(0)), quint64(1));
    choose(combos(editor).at(0), 0);
    QCOMPARE(editor.rawValueText(), QStringLiteral("0"));
}

QTEST_MAIN(TestDdBitFieldEditor)
#include "test_dd_bitfield_editor.moc"
