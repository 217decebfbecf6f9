/*
 * Checks how a readable label is chosen for a command field. The tests follow the layers of that
 * choice: an identifier is turned into words, an English label is compared with the identifier for
 * shared words, and the final label combines both results with the Chinese label and the value
 * details of the field. When a displayLabel row fails together with a humanize or conflict row,
 * the lower layer is the place to start.
 */
#include "hart_command.h"

#include <QtTest>

// Each test slot runs once per row of the slot with the same name plus _data. The column names
// given there must match the variable names in QFETCH, and the types must agree too, since QFETCH
// looks them up at run time.
class TestHartFieldLabels : public QObject
{
    Q_OBJECT

private slots:
    void humanize_data();
    void humanize();
    void conflict_data();
    void conflict();
    void displayLabel_data();
    void displayLabel();
};

void TestHartFieldLabels::humanize_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected");

    // Qt Test stores a plain string literal as a QString, which is why it fits a QString column
    // without a conversion.
    QTest::newRow("data suffix removed") << "upper_range_value_data2" << "Upper Range Value";
    QTest::newRow("lower-case short word capitalised") << "pv_unit" << "Pv Unit";
    QTest::newRow("upper-case short word kept") << "PV_unit" << "PV Unit";
    // Only the first letter is raised and the rest is kept, so mA becomes MA, not Ma.
    QTest::newRow("mixed short word capitalised") << "mA" << "MA";
    QTest::newRow("suffix in any letter case") << "flow_rate_DATA7" << "Flow Rate";
    QTest::newRow("only blanks") << "   " << "";
    QTest::newRow("empty") << "" << "";
    // Removing the suffix would leave nothing to show, so the identifier comes back as it was
    // given.
    QTest::newRow("nothing but the suffix stays as given") << "_data12" << "_data12";
    // Without any word the text is returned including its outer blanks, whereas the row of blanks
    // alone gives an empty string.
    QTest::newRow("only underscores stay as given, untrimmed") << " __ " << " __ ";
    QTest::newRow("runs of underscores and blanks collapse") << "  loop__current\t_x " << "Loop Current X";
    QTest::newRow("digits are short upper-case words") << "4_20_mA" << "4 20 MA";
    QTest::newRow("suffix without digits stays") << "temp_data" << "Temp Data";
    // The suffix is removed once, not repeatedly: _data4 goes, and data3 is then an ordinary word.
    QTest::newRow("only the last suffix goes") << "x_data3_data4" << "X Data3";
    // The digits must reach the end of the identifier; the x after data1 makes it part of the
    // name.
    QTest::newRow("suffix inside a word stays") << "my_data1x" << "My Data1x";
    QTest::newRow("long upper-case word unchanged") << "ABCD_efgh" << "ABCD Efgh";
    QTest::newRow("rest of the word unchanged") << "sensorSerial_NUMBER" << "SensorSerial NUMBER";
    QTest::newRow("non-ASCII first letter") << QString::fromUtf8("élan_vital") << QString::fromUtf8("Élan Vital");
    // U+10428 DESERET SMALL LETTER LONG I upper-cases to U+10400 across a surrogate pair.
    QTest::newRow("first letter outside the BMP") << QString::fromUtf8("\xF0\x90\x90\xA8xyz_a")
                                                  << QString::fromUtf8("\xF0\x90\x90\x80xyz A");
}

void TestHartFieldLabels::humanize()
{
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    QCOMPARE(humanizeDdIdentifier(identifier), expected);
}

void TestHartFieldLabels::conflict_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("conflicts");

    QTest::newRow("shared words") << "pv_damping" << "PV Damping" << false;
    QTest::newRow("no shared word") << "loop_current" << "Upper Range" << true;
    // A conflict needs comparable words on both sides. Here data and value are ignored and 1 is
    // too short, so nothing is left that could contradict the label.
    QTest::newRow("identifier of ignored and one-letter words") << "data_value_1" << "Upper Range" << false;
    QTest::newRow("label of ignored words") << "loop_current" << "Data Byte" << false;
    QTest::newRow("empty identifier") << "" << "Upper Range" << false;
    QTest::newRow("empty label") << "loop_current" << "" << false;
    QTest::newRow("equal texts") << "x" << "x" << false;
    // A single Han character switches the comparison off, even though Upper shares nothing with
    // loop_current.
    QTest::newRow("label with a Han ideograph") << "loop_current" << QString::fromUtf8("Upper 量程") << false;
    QTest::newRow("trailing digits and case ignored") << "sensor_type" << "Sensor2 Type" << false;
    QTest::newRow("one shared word is enough") << "sensor_serial_number" << "Serial" << false;
    QTest::newRow("format label") << "temperature" << "%.2f" << true;
    // Both sides contain svp, but it does not count as shared. That leaves gain against Offset,
    // which is a conflict.
    QTest::newRow("svp ignored") << "svp_gain" << "SVP Offset" << true;
    QTest::newRow("words are split by punctuation") << "range.upper" << "upper-limit" << false;
    // Digits are dropped at the end of a word but not inside it, so pv2x does not become pv and
    // matches nothing in the label.
    QTest::newRow("digits inside a word keep it whole") << "pv2x_gain" << "PV Offset" << true;
    // Only ASCII letters count as word letters: the Kelvin sign separates words like any other
    // non-ASCII letter, although Unicode lower-cases it to k.
    QTest::newRow("Kelvin sign is no ASCII letter") << "kelvin" << QString::fromUtf8("\xE2\x84\xAA" "elvin") << true;
    // The é splits the label into D and bitFlow. Neither equals flow or rate, because whole words
    // are compared, not parts of them.
    QTest::newRow("non-ASCII letters separate words") << "flow_rate" << QString::fromUtf8("DébitFlow") << true;
}

void TestHartFieldLabels::conflict()
{
    QFETCH(QString, identifier);
    QFETCH(QString, label);
    QFETCH(bool, conflicts);
    QCOMPARE(latinLabelConflictsWithIdentifier(identifier, label), conflicts);
}

void TestHartFieldLabels::displayLabel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chineseLabel");
    QTest::addColumn<QString>("englishLabel");
    // The detail is passed as a short key, since a row can then name one property without building
    // a whole field.
    QTest::addColumn<QString>("details");  // which value detail the field carries
    QTest::addColumn<QString>("expected");

    const QString zuni = QString::fromUtf8("阻尼");
    // The English label would conflict here, but a Chinese label is returned before any comparison
    // takes place.
    QTest::newRow("Chinese label wins") << "loop_current" << zuni << "%.2f" << "" << zuni;
    QTest::newRow("no labels") << "upper_range_value_data2" << "" << "" << "" << "Upper Range Value";
    QTest::newRow("matching English label") << "pv_damping" << "" << "PV Damping" << "" << "PV Damping";
    // Trimming serves the decision only; a label that is accepted is shown with its blanks.
    QTest::newRow("matching English label untrimmed") << "pv_damping" << "" << " PV Damping " << ""
                                                      << " PV Damping ";
    QTest::newRow("conflict without details")
        << "loop_current" << "" << "Upper Range" << "" << QString::fromUtf8("Loop Current（DD 标签冲突：Upper Range）");
    // A conflicting label is still trusted when the field carries a value detail. The following
    // rows show that one detail of any of the five kinds is enough.
    QTest::newRow("conflict with unit keeps label") << "loop_current" << "" << "Upper Range" << "unit" << "Upper Range";
    QTest::newRow("conflict with enumeration keeps label") << "loop_current" << "" << "Upper Range" << "enum"
                                                           << "Upper Range";
    QTest::newRow("conflict with bit fields keeps label") << "loop_current" << "" << "Upper Range" << "bits"
                                                          << "Upper Range";
    QTest::newRow("conflict with minimum keeps label") << "loop_current" << "" << "Upper Range" << "min"
                                                       << "Upper Range";
    QTest::newRow("conflict with maximum keeps label") << "loop_current" << "" << "Upper Range" << "max"
                                                       << "Upper Range";
    // Amp has three characters, fewer than the four needed for a detail to save the label, so the
    // conflict is shown. Ampx, with four, is kept.
    QTest::newRow("short label with unit")
        << "loop_current" << "" << "Amp" << "unit" << QString::fromUtf8("Loop Current（DD 标签冲突：Amp）");
    QTest::newRow("short after trimming, shown untrimmed")
        << "loop_current" << "" << " Amp " << "unit" << QString::fromUtf8("Loop Current（DD 标签冲突： Amp ）");
    QTest::newRow("four characters with unit") << "loop_current" << "" << "Ampx" << "unit" << "Ampx";
    // At five characters this label passes the length limit, so it is rejected for being a number
    // format.
    QTest::newRow("format with unit")
        << "loop_current" << "" << "%6.2f" << "unit" << QString::fromUtf8("Loop Current（DD 标签冲突：%6.2f）");
    QTest::newRow("format without details")
        << "temperature" << "" << "%.2f" << "" << QString::fromUtf8("Temperature（DD 标签冲突：%.2f）");
    // Filling a template with chained arg calls would replace the %1 that the name brings in. Both
    // texts must come out unchanged.
    QTest::newRow("placeholder-like texts are not substituted")
        << "temp_%1" << "" << "%2 Range %1" << "" << QString::fromUtf8("Temp %1（DD 标签冲突：%2 Range %1）");
}

void TestHartFieldLabels::displayLabel()
{
    QFETCH(QString, name);
    QFETCH(QString, chineseLabel);
    QFETCH(QString, englishLabel);
    QFETCH(QString, details);
    QFETCH(QString, expected);

    HartCommandField field;
    field.name = name;
    field.label = chineseLabel;
    field.englishLabel = englishLabel;
    // At most one detail is set and the rest of the field keeps its defaults. An empty option or
    // bit field suffices, because its presence decides, not its content. A misspelt key would
    // silently test a field without details.
    if (details == QLatin1String("unit"))
        field.unit = QStringLiteral("mA");
    else if (details == QLatin1String("enum"))
        field.enumOptions.append(HartEnumOption());
    else if (details == QLatin1String("bits"))
        field.bitFields.append(DdMethodBitField());
    else if (details == QLatin1String("min"))
        field.hasMinimum = true;
    else if (details == QLatin1String("max"))
        field.hasMaximum = true;

    QCOMPARE(fieldDisplayLabel(field), expected);
}

QTEST_GUILESS_MAIN(TestHartFieldLabels)
#include "test_hart_field_labels.moc"
