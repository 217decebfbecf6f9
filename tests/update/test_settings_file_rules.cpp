// The values of a settings file that no settings object may decode, found before one reads the
// file: the typed forms wherever the settings object would decode them (escaped, quoted, in a
// list, continued on the next line) and nowhere else, and the reader that finds them, which must
// decode every value as the settings object does. Files are written into a temporary folder.

#include "settings_file_rules.h"
#include "settings_ini_value_lists.h"

#include "dd_fixture_writer.h"
#include "settings_file_fixtures.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

QList<QStringList> readValues(const QByteArray& content, qsizetype piece)
{
    return settingsIniValueLists(content, piece, kMaxSettingsVariantBytes);
}

QByteArray nested(int depth)
{
    return settingsVariantValue(settingsSerializedNestedLists(depth));
}

} // namespace

class TestSettingsFileRules : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QByteArray names = settingsVariantValue(settingsSerializedVariant(
            QVariantMap{{QStringLiteral("0a1b"), QStringLiteral("压力变送器")}, {QStringLiteral("2c3d"), QStringLiteral("Flow")}}));
        const QByteArray deep = nested(30000);
        QByteArray atTheBound(4, '\0');
        atTheBound[3] = 12; // a byte array filling the bound exactly
        QByteArray length(4, '\0');
        qToBigEndian(quint32(kMaxSettingsVariantBytes - 8), length.data());
        atTheBound += length + QByteArray(kMaxSettingsVariantBytes - 8, 'x');

        QTest::newRow("the library as the program writes it")
            << QByteArray("[ddLibrary]\npackagesV2=@ByteArray({\\\"schemaVersion\\\":1})\nmanagedZipPaths=/a.zip, /b.zip\n")
            << "";
        QTest::newRow("the older names map") << "[ddLibrary]\ndisplayNames=" + names + "\n" << "";
        QTest::newRow("a number") << "k=" + settingsVariantValue(settingsSerializedVariant(7)) + "\n" << "";
        QTest::newRow("a list of text") << "k=" + settingsVariantValue(settingsSerializedVariant(QVariantList{QStringLiteral("a"), 2})) + "\n" << "";
        QTest::newRow("a hash of bytes") << "k=" + settingsVariantValue(settingsSerializedVariant(QVariantHash{{QStringLiteral("a"), QByteArray("b")}})) + "\n" << "";
        QTest::newRow("bytes filling the bound") << "k=" + settingsVariantValue(atTheBound) + "\n" << "";
        QTest::newRow("nested 30 000 deep") << "x=" + deep + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("two lists deep") << "k=" + nested(2) + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("a map holding a map")
            << "k=" + settingsVariantValue(settingsSerializedVariant(QVariantMap{{QStringLiteral("a"), QVariantMap()}})) + "\n"
            << "含有嵌套的 @Variant 值";
        QTest::newRow("bytes over the bound") << "k=" + settingsVariantValue(atTheBound + 'x') + "\n" << "含有超过 1 MiB 的 @Variant 值";
        QTest::newRow("a count beyond the bytes") << "k=" + settingsVariantValue(QByteArray("\0\0\0\x09\xff\xff\xff\xff", 8)) + "\n"
                                                  << "含有不支持的 @Variant 值";
        QTest::newRow("a text beyond the bytes") << "k=" + settingsVariantValue(QByteArray("\0\0\0\x0a\0\0\0\x08\0a", 10)) + "\n"
                                                 << "含有不支持的 @Variant 值";
        QTest::newRow("an address") << "k=" + settingsVariantValue(settingsSerializedVariant(QUrl(QStringLiteral("http://a")))) + "\n"
                                    << "含有不支持的 @Variant 值";
        QTest::newRow("a type by name") << "k=" + settingsVariantValue(QByteArray("\0\0\0\x7f\0\0\0\x05QUrl\0", 13)) + "\n"
                                        << "含有不支持的 @Variant 值";
        QTest::newRow("a date and time") << QByteArray("k=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x80\\x1\\0\\0\\0\\0\\x1)\n")
                                         << "含有不支持的 @DateTime 值";
        QTest::newRow("a rectangle") << QByteArray("k=@Rect(-2147483648 -2147483648 -2147483648 -2147483648)\n") << "";
        QTest::newRow("a long size") << "k=@Size(" + QByteArray(60, ' ') + "1 2)\n" << "含有超过 64 个字符的 @Size 值";
        QTest::newRow("behind a hexadecimal escape") << "k=\\x10040" + nested(2).mid(1) + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("behind an octal escape") << "k=\\100" + nested(2).mid(1) + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("in quotes") << "k=  \"" + nested(2) + "\"\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("an element of a list") << "k=a, " + nested(2) + ", b\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("continued on the next line") << "k=@Vari\\\r\nant" + nested(2).mid(8) + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("after a byte order mark") << "k=\xEF\xBB\xBF" + nested(2) + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("without the closing parenthesis") << "k=" + nested(2).chopped(1) + "\n" << "含有嵌套的 @Variant 值";
        QTest::newRow("text the program wrote") << "k=@" + nested(2) + "\n" << "";
        QTest::newRow("in the middle of a value") << "k=a" + nested(2) + "\n" << "";
        QTest::newRow("after an open UTF-8 sequence") << "k=a\xC3," + nested(2) + "\n" << "";
        QTest::newRow("a key") << nested(2) + "=1\n" << "";
        QTest::newRow("a comment") << ";k=" + nested(2) + "\nk=1 ;" + nested(2) + "\n" << "";
        QTest::newRow("a section header") << "[s=" + nested(2) + "]\nk=1\n" << "";
        QTest::newRow("a line continued in quotes") << "k=\"a\nj=" + nested(2) + "\"\n" << "";
    }

    // The reason, and that a settings object reads every file that the rules let through.
    void values()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        QVERIFY(writeDdFixtureBytes(path, content));
        SettingsFileExtent extent;
        QCOMPARE(settingsFileRefusal(path, &extent), reason);
        QCOMPARE(extent.bytes, qint64(content.size()));
        if (reason.isEmpty()) {
            QSettings settings(path, QSettings::IniFormat);
            settings.childGroups();
            for (const QString& key : settings.allKeys()) {
                settings.value(key);
            }
        }
    }

    // The bounds of the file come before its values.
    void boundsComeFirst()
    {
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        QVERIFY(writeDdFixtureBytes(path, "k=" + nested(2) + QByteArray(kMaxSettingsFileLines + 1, '\n')));
        QCOMPARE(settingsFileRefusal(path), QStringLiteral("超过 131072 行"));
    }

    // Random files of the pieces that shape lines and values: the reader gives every value that a
    // settings object reads, element for element, however the file is cut into pieces.
    void decodesAsTheSettingsObjectDoes()
    {
        static const char* const pieces[] = {
            "k1=", "k2=", "k3 = ", "[s]\n", "[t]", "\n", "\r", "\r\n", "\\", "\\\"", "\\q", "\\ ", "\\\n",
            "\\\r\n", "\\n", "\\x", "\\x4", "\\x41", "\\x10041", "\\1", "\\0", "\\377777", "\"", ",", " ",
            "\t", "  ", ";", "=", "a", "b", "f", "7", "(", ")", "[", "]", "\xC3", "\xA9", "\xE2\x82",
            "\xAC", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF"};
        QRandomGenerator random(20240601);
        for (int round = 0; round < 3000; ++round) {
            QByteArray content;
            const int count = random.bounded(1, 18);
            for (int i = 0; i < count; ++i) {
                content += pieces[random.bounded(int(std::size(pieces)))];
            }
            const QList<QStringList> whole = readValues(content, qMax(qsizetype(1), content.size()));
            QCOMPARE(readValues(content, 1), whole);
            QCOMPARE(readValues(content, 3), whole);
            // Elements cut short leave every later one as it is: each keeps its start (blanks that
            // a whole element would lose at its end stay in one cut short).
            const QList<QStringList> starts = settingsIniValueLists(content, 5, 2);
            QCOMPARE(starts.size(), whole.size());
            for (qsizetype value = 0; value < whole.size(); ++value) {
                QCOMPARE(starts.at(value).size(), whole.at(value).size());
                for (qsizetype element = 0; element < whole.at(value).size(); ++element) {
                    QVERIFY(starts.at(value).at(element).startsWith(whole.at(value).at(element).left(2)));
                }
            }
            // A name of its own: a settings object does not read again a file it has read.
            const QString path = dir->filePath(QStringLiteral("round-%1.ini").arg(round));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), qint64(content.size()));
            file.close();
            const QSettings settings(path, QSettings::IniFormat);
            for (const QString& key : settings.allKeys()) {
                const QVariant value = key.isEmpty() ? QVariant() : settings.value(key);
                if (!value.isValid()) {
                    continue; // a key the settings object cannot look up again
                }
                QVERIFY2(value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList, value.typeName());
                const QStringList elements = value.typeId() == QMetaType::QString ? QStringList{value.toString()} : value.toStringList();
                QVERIFY2(whole.contains(elements), qPrintable(QString::fromLatin1(content.toPercentEncoding())));
            }
        }
    }

    // Long stretches of text are decoded in pieces as one: bytes from 0x80 on that make up
    // characters, with and without plain bytes between them.
    void longValuesAsTheSettingsObjectReadsThem_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("characters of two bytes") << QStringLiteral("é").repeated(100000).toUtf8();
        QTest::newRow("characters of three bytes, a plain byte between") << QStringLiteral("压力a").repeated(30000).toUtf8();
        QTest::newRow("a broken sequence at every piece") << QByteArray(70000, 'a') + "\xE2\x82" + QByteArray(70000, 'b') + "\xAC";
    }

    void longValuesAsTheSettingsObjectReadsThem()
    {
        QFETCH(QByteArray, value);
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        QVERIFY(writeDdFixtureBytes(path, "k=" + value + "\n"));
        const QSettings settings(path, QSettings::IniFormat);
        const QString expected = settings.value(QStringLiteral("k")).toString();
        QCOMPARE(readValues("k=" + value + "\n", 4096), QList<QStringList>{{expected}});
        QCOMPARE(readValues("k=" + value + "\n", 1 << 20), QList<QStringList>{{expected}});
    }

    // At most the given number of characters of one element is kept, and the cut is told.
    void longElementsAreCut()
    {
        QList<QPair<QString, bool>> found;
        SettingsIniValueReader reader(4, [&found](const QString& text, bool cut, bool) { found.append({text, cut}); });
        reader.read("k=abcd,abcde, \\x41ghij\n");
        reader.finish();
        QCOMPARE(found, (QList<QPair<QString, bool>>{{QStringLiteral("abcd"), false},
                                                     {QStringLiteral("abcd"), true},
                                                     {QStringLiteral("Aghi"), true}}));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TestSettingsFileRules)
#include "test_settings_file_rules.moc"
