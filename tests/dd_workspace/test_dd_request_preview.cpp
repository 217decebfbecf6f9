// The texts of the detail dialog that come from a command's fields or a request's bytes alone:
// field labels and placeholders, payload structure rows, METHOD bit-field summaries and the frame
// preview table.

#include "dd_request_preview.h"

#include "hart_command.h"
#include "hart_response_decoding.h"

#include <QTableWidget>
#include <QtTest>

#include <limits>

namespace {

// byteOffset, the bit mask, the limits and the unit keep the defaults of HartCommandField. A field
// built here has no fixed place, so payloadStructureRows puts it right after the fields before it,
// unless a test sets an offset.
HartCommandField field(const QString& name, const QString& type, int size)
{
    HartCommandField f;
    f.name = name;
    f.type = type;
    f.byteSize = size;
    return f;
}

// Mask and shift are stored exactly as given, even when they don't fit each other, because several
// rows below depend on such mismatched pairs.
DdMethodBitField bitField(const QString& name, quint64 mask, int shift, const QList<quint64>& values = {})
{
    DdMethodBitField f;
    f.name = name;
    f.mask = mask;
    f.shift = shift;
    f.values = values;
    return f;
}

// A cell without an item reads as "<null>", so a cell that was never filled differs from one
// filled with empty text, and the comparison fails instead of dereferencing null.
QStringList column(const QTableWidget& table, int col)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts.append(table.item(row, col) ? table.item(row, col)->text() : QStringLiteral("<null>"));
    return texts;
}

}  // namespace

// QtTest pairs each slot with the slot of the same name ending in _data and runs it once per row.
// Where a text comes from another function, such as fieldDisplayLabel or humanizeDdIdentifier, the
// expectation calls that function, so these tests fix only how the parts are put together.
class TestDdRequestPreview : public QObject
{
    Q_OBJECT

private slots:
    void placeholders_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("hasMinimum");
        QTest::addColumn<bool>("hasMaximum");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("float, minimum only, unit") << "FLOAT" << true << false << "mA" << "0 ~ ? mA";
        // A limit that is not set shows as "?". The mixed case of "Double", like "float" beside
        // "FLOAT", shows that types are matched without regard to case.
        QTest::newRow("double, maximum only") << "Double" << false << true << "" << "? ~ 20.5";
        QTest::newRow("float with unit") << "FLOAT" << false << false << "kPa" << "0.0 kPa";
        QTest::newRow("float") << "float" << false << false << "" << "0.0";
        QTest::newRow("enumerated") << "ENUMERATED" << false << false << "" << "0 或 0x00";
        QTest::newRow("bit enumerated") << "BIT_ENUMERATED" << true << true << "" << "0 或 0x00";
        QTest::newRow("packed ascii") << "PACKED_ASCII" << false << false << "" << "大写/数字（小写会自动转大写）";
        QTest::newRow("ascii") << "ASCII" << false << false << "" << "文本";
        // Limits and unit appear only in the hints of floating-point types: this row has both
        // limits and a unit and still expects a plain "0", just as the bit enumerated row ignores
        // its limits.
        QTest::newRow("unsigned with limits") << "UNSIGNED" << true << true << "s" << "0";
    }

    void placeholders()
    {
        QFETCH(QString, type);
        QFETCH(bool, hasMinimum);
        QFETCH(bool, hasMaximum);
        QFETCH(QString, unit);
        QFETCH(QString, placeholder);
        HartCommandField f = field(QStringLiteral("loop_limit"), type, 4);
        f.hasMinimum = hasMinimum;
        f.hasMaximum = hasMaximum;
        // Both values are set whatever the flags say. The "maximum only" row therefore has a
        // minimum of 0 that must still read "?", which shows that the flags decide and not the
        // values.
        f.minimumValue = 0;
        f.maximumValue = 20.5;
        f.unit = unit;
        QCOMPARE(requestFieldPlaceholder(f), placeholder);
    }

    void fieldLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("hasMinimum");
        QTest::addColumn<bool>("hasMaximum");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("ending");
        QTest::newRow("minimum and unit") << "FLOAT" << true << false << "mA" << "  [FLOAT, 4B]  0~? mA";
        // The limit 123456.789 must keep its decimals as 123456.79; the six significant digits
        // QString::number uses by default would give 123457.
        QTest::newRow("both limits") << "FLOAT" << true << true << "" << "  [FLOAT, 4B]  0~123456.79";
        QTest::newRow("no type, no limits") << "" << false << false << "" << "  [?, 4B]";
    }

    void fieldLabels()
    {
        QFETCH(QString, type);
        QFETCH(bool, hasMinimum);
        QFETCH(bool, hasMaximum);
        QFETCH(QString, unit);
        QFETCH(QString, ending);
        HartCommandField f = field(QStringLiteral("loop_limit"), type, 4);
        f.hasMinimum = hasMinimum;
        f.hasMaximum = hasMaximum;
        // minimumValue is not set here, so the endings that start with "0~" also rely on its
        // default being 0.
        f.maximumValue = 123456.789;
        f.unit = unit;
        const QString text = requestFieldLabelText(f);
        // The ending is checked first because the next line cuts off that many characters; what is
        // left must be exactly the display label, with nothing in between.
        QVERIFY2(text.endsWith(ending), qPrintable(text));
        QCOMPARE(text.left(text.size() - ending.size()), fieldDisplayLabel(f));
    }

    void payloadRowsFollowTheFields()
    {
        // Sizes 1, 2 and 4 one after another.
        QList<DdPayloadStructureRow> rows = payloadStructureRows(
            {field(QStringLiteral("a"), QStringLiteral("UNSIGNED"), 1), field(QStringLiteral("b"), QStringLiteral("UNSIGNED"), 2),
             field(QStringLiteral("c"), QStringLiteral("UNSIGNED"), 4)});
        QStringList bytes;
        for (const DdPayloadStructureRow& row : rows)
            bytes.append(row.byteText);
        // Positions count from 0 and both ends are included: one byte gives a single number, two
        // bytes after it give 1-2, and four more give 3-6.
        QCOMPARE(bytes, (QStringList{"0", "1-2", "3-6"}));
        QCOMPARE(rows.at(1).typeText, QStringLiteral("UNSIGNED / 2B"));
        QCOMPARE(rows.at(2).name, QStringLiteral("c"));
        QCOMPARE(rows.at(0).bitText, QString());

        // A field without a size neither moves the cursor nor gets a position; one with an offset
        // behind the cursor does not pull it back.
        HartCommandField early = field(QStringLiteral("early"), QStringLiteral("UNSIGNED"), 1);
        // The first field fills bytes 0 to 2 and leaves the cursor at 3. This field is shown at
        // its own offset 0 and ends at 1, which is behind the cursor, so the field after it still
        // starts at 3.
        early.byteOffset = 0;
        rows = payloadStructureRows({field(QStringLiteral("a"), QStringLiteral("UNSIGNED"), 3),
                                     field(QStringLiteral("unsized"), QString(), 0), early,
                                     field(QStringLiteral("next"), QStringLiteral("UNSIGNED"), 1)});
        QCOMPARE(rows.at(1).byteText, QStringLiteral("?"));
        QCOMPARE(rows.at(1).typeText, QStringLiteral("?"));
        QCOMPARE(rows.at(2).byteText, QStringLiteral("0"));
        QCOMPARE(rows.at(3).byteText, QStringLiteral("3"));
    }

    void payloadRowsOfPackedFields_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("byteText");
        QTest::addColumn<QString>("bitText");
        // The shift gives the low bit and the width of the shifted mask gives the high one: 0x0F00
        // >> 8 is 0xF, four bits, hence bit11:8. The byte text is "2" and not "2-3", although the
        // size is 2.
        QTest::newRow("nibble of a word") << 2 << 2 << quint64(0x0F00) << 8 << "2" << "命令打包 bit11:8";
        QTest::newRow("one bit") << 0 << 1 << quint64(0x10) << 4 << "0" << "命令打包 bit4";
        QTest::newRow("top bit") << 1 << 8 << (quint64(1) << 63) << 63 << "1" << "命令打包 bit63";
        // A shift beyond the word is taken modulo 64.
        QTest::newRow("shift past 64") << 0 << 2 << quint64(0x0F00) << 72 << "0" << "命令打包 bit11:8";
        // Modulo 64 a shift of -1 becomes 63, and 0x80 >> 63 leaves no bits. An empty result is
        // still shown as one bit at the shift position.
        QTest::newRow("negative shift") << 0 << 1 << quint64(0x80) << -1 << "0" << "命令打包 bit63";
        // The position after this field no longer fits in an int, so the row checks only that the
        // field's own texts come out right; the test below skips the following field for such
        // offsets.
        QTest::newRow("offset at the int limit") << std::numeric_limits<int>::max() << 4 << quint64(0x3) << 0
                                                 << QString::number(std::numeric_limits<int>::max())
                                                 << "命令打包 bit1:0";
    }

    void payloadRowsOfPackedFields()
    {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(quint64, mask);
        QFETCH(int, shift);
        QFETCH(QString, byteText);
        QFETCH(QString, bitText);
        HartCommandField f = field(QStringLiteral("packed_word"), QStringLiteral("UNSIGNED"), size);
        f.byteOffset = offset;
        f.bitMask = mask;
        f.bitShift = shift;
        // The second field has no offset of its own and so makes the cursor visible: with offset 2
        // and size 2 it must land on byte 3, not 4.
        const QList<DdPayloadStructureRow> rows = payloadStructureRows({f, field(QStringLiteral("after"), QStringLiteral("UNSIGNED"), 1)});
        QCOMPARE(rows.at(0).byteText, byteText);
        QCOMPARE(rows.at(0).bitText, bitText);
        // A packed field takes one byte.
        if (offset < 100)
            QCOMPARE(rows.at(1).byteText, QString::number(offset + 1));
    }

    void payloadRowsJoinTheirNotes()
    {
        HartCommandField f = field(QStringLiteral("mode"), QStringLiteral("ENUMERATED"), 1);
        f.bitMask = 0x0C;
        f.bitShift = 2;
        f.bitFields = {bitField(QStringLiteral("loop_mode"), 0x0C, 2)};
        f.enumOptions = {HartEnumOption{1, QStringLiteral("Fast"), QString()}, HartEnumOption{2, QString(), QString()}};
        // The notes come in a fixed order, packing, bit fields, then enum options, joined by a
        // full-width semicolon, while the options are separated by commas. The second option has
        // no label of its own and must still get an entry.
        const QString text = payloadStructureRows({f}).at(0).bitText;
        QCOMPARE(text, QStringLiteral("命令打包 bit3:2；%1；1=%2, 2=%3")
                           .arg(bitFieldSummary(f.bitFields), hartEnumOptionDisplayLabel(f.enumOptions.at(0)),
                                hartEnumOptionDisplayLabel(f.enumOptions.at(1))));

        // With no mask, bit fields or options, the wire rule of the type is the whole note,
        // without a separator before or after it.
        const HartCommandField time = field(QStringLiteral("stamp"), QStringLiteral("Time_Value"), 4);
        QCOMPARE(payloadStructureRows({time}).at(0).bitText, hartWireValueRule(time.type));
    }

    void bitFieldSummaries_data()
    {
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("position");
        // A mask of 0 means that the field covers the whole value, so no bit numbers are given.
        QTest::newRow("whole value") << quint64(0) << 0 << "整值";
        QTest::newRow("two bits") << quint64(0x0C) << 2 << "bit3:2";
        QTest::newRow("one bit") << quint64(0x04) << 2 << "bit2";
        QTest::newRow("shift too far") << quint64(0x0C) << 66 << "bit3:2";
        // The low end comes from the shift and not from the lowest set bit of the mask: 0xF0 >> 0
        // has its top bit at 7, so the range reads bit7:0 although bits 0 to 3 are clear.
        QTest::newRow("mask above the shift") << quint64(0xF0) << 0 << "bit7:0";
        // 0x01 >> 4 is 0, and as with packed fields the shift position alone is reported.
        QTest::newRow("shifted out") << quint64(0x01) << 4 << "bit4";
    }

    void bitFieldSummaries()
    {
        QFETCH(quint64, mask);
        QFETCH(int, shift);
        QFETCH(QString, position);
        const DdMethodBitField plain = bitField(QStringLiteral("loop_mode"), mask, shift);
        // No values are given here, so the summary must end after the position, without braces.
        QCOMPARE(bitFieldSummary({plain}), QStringLiteral("%1 %2").arg(humanizeDdIdentifier(plain.name), position));
    }

    void bitFieldSummaryListsValues()
    {
        DdMethodBitField listed = bitField(QStringLiteral("alarm_mode"), 0x03, 0, {0, 1});
        // Only value 1 gets a label, so the list in braces mixes a labelled and an unlabelled
        // value.
        listed.valueLabels.insert(1, QStringLiteral("High"));
        const DdMethodBitField other = bitField(QStringLiteral("loop_mode"), 0, 0);
        QCOMPARE(bitFieldSummary({listed, other}),
                 QStringLiteral("%1 bit1:0 {%2}；%3 整值")
                     .arg(humanizeDdIdentifier(listed.name), methodBitFieldValuesText(listed), humanizeDdIdentifier(other.name)));
        QCOMPARE(bitFieldSummary({}), QString());
    }

    void frameRows_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        QString error;
        // QVERIFY returns from this slot on failure, so no rows are added from a frame that could
        // not be built.
        const QByteArray command0 = buildHartCommandFrame(HartDeviceProfile(), 0, QByteArray(), &error).bytes;
        QVERIFY(error.isEmpty());
        // The check byte is the XOR of everything after the preambles: 0x02 ^ 0x80 ^ 0x00 ^ 0x00 =
        // 0x82.
        QTest::newRow("command 0, short frame, five preambles")
            << command0 << QString() << QStringList{"前导符", "定界符", "地址", "命令", "字节数", "数据", "校验"}
            << QStringList{"FF ×5", "0X02", "80", "0X00 (CMD 0)", "0", "无", "0X82"};
        HartDeviceProfile longForm;
        longForm.addressMode = HartAddressMode::LongAddress;
        longForm.longAddress = QByteArray::fromHex("2606123456");
        longForm.preambleCount = 7;
        // In the address row the first byte 26 appears as A6, because the frame carries the master
        // bit 0x80 in it.
        const QByteArray write = buildHartCommandFrame(longForm, 35, QByteArray::fromHex("0C41A0000040800000"), &error).bytes;
        QVERIFY(error.isEmpty());
        QTest::newRow("long frame with data")
            << write << QString() << QStringList{"前导符", "定界符", "地址", "命令", "字节数", "数据", "校验"}
            << QStringList{"FF ×7", "0X82", "A6 06 12 34 56", "0X23 (CMD 35)", "9", "0C 41 A0 00 00 40 80 00 00",
                           checkByteText(write)};
        // The frame is complete and could be split into rows, yet an error text takes precedence
        // and is the only row.
        QTest::newRow("error") << command0 << QStringLiteral("当前命令没有可发送的 HART CMD 编号。") << QStringList{"预览"}
                               << QStringList{"当前命令没有可发送的 HART CMD 编号。"};
        QTest::newRow("no bytes") << QByteArray() << QString() << QStringList{"原始帧"} << QStringList{"无"};
        // Preambles and a delimiter alone cannot be split into fields, so the bytes are shown raw
        // in a single row.
        QTest::newRow("no complete frame") << QByteArray::fromHex("FFFF02") << QString() << QStringList{"原始帧"}
                                           << QStringList{"FF FF 02"};
    }

    void frameRows()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, error);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        // The table starts with the wrong shape and a leftover item, so the checks also prove that
        // filling it replaces earlier content. The table owns its items and deletes them.
        QTableWidget table(3, 5);
        table.setItem(2, 4, new QTableWidgetItem(QStringLiteral("old")));
        populatePreviewTable(&table, frame, error);
        QCOMPARE(table.columnCount(), 2);
        QCOMPARE(column(table, 0), labels);
        QCOMPARE(column(table, 1), values);
        for (int row = 0; row < table.rowCount(); ++row) {
            // Enabled alone means that cells can be neither selected nor edited. The items can be
            // dereferenced here because the column comparisons above would already have failed on
            // a missing one.
            QCOMPARE(table.item(row, 0)->flags(), Qt::ItemIsEnabled);
            QCOMPARE(table.item(row, 1)->flags(), Qt::ItemIsEnabled);
            QCOMPARE(table.item(row, 0)->textAlignment(), int(Qt::AlignCenter));
            QCOMPARE(table.item(row, 1)->toolTip(), values.at(row));
        }
        int height = 6;
        for (int row = 0; row < table.rowCount(); ++row)
            height += table.rowHeight(row);
        // Minimum and maximum are equal, which fixes the height to the sum of the rows plus 6
        // pixels.
        QCOMPARE(table.minimumHeight(), height);
        QCOMPARE(table.maximumHeight(), height);
        // A null table must be tolerated; the check is simply that the call returns.
        populatePreviewTable(nullptr, frame, error);
    }

private:
    // The cast to quint8 matters where char is signed: a check byte of 0x80 or more would
    // otherwise be formatted as a negative number. The frame must not be empty, since back() reads
    // its last byte. Outside the slots section, QtTest does not run this as a test.
    static QString checkByteText(const QByteArray& frame)
    {
        return QStringLiteral("0X%1").arg(quint8(frame.back()), 2, 16, QLatin1Char('0')).toUpper();
    }
};

// QTableWidget needs a QApplication, so the guiless main is not enough here.
QTEST_MAIN(TestDdRequestPreview)
#include "test_dd_request_preview.moc"
