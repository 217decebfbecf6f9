// The identity texts of a DD package: the preferred compiled-file header, the identity summary
// and the display name.

#include "dd_catalog.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"
#include "dd_identity_metadata.h"
#include "hart_common_tables.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a header in memory and marks it valid, so a case about an invalid header has to clear the
// flag afterwards.
DdBinaryHeader header(const QString& fileName, quint32 manufacturer, quint32 deviceType,
                      quint8 deviceRevision, quint8 ddRevision, quint8 byte23 = 0, quint8 byte24 = 0)
{
    DdBinaryHeader h;
    h.fileName = fileName;
    h.manufacturerId = manufacturer;
    h.deviceType = deviceType;
    h.deviceRevision = deviceRevision;
    h.ddRevision = ddRevision;
    h.byte23 = byte23;
    h.byte24 = byte24;
    h.valid = true;
    return h;
}

// Puts the headers straight into the catalog through the test access, with no file read. Their
// order is kept, and the cases on equal keys depend on it.
DdCatalog catalogWith(const QList<DdBinaryHeader>& headers)
{
    DdCatalog catalog;
    DdCatalogTestAccess::binaryHeaders(catalog) = headers;
    return catalog;
}

}  // namespace

// QtTest stores a column's values as QVariant, so the list type must be known to the meta-type
// system before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QList<DdBinaryHeader>)

class TestDdIdentityMetadata : public QObject
{
    Q_OBJECT

private slots:
    void preferredHeader_data();
    void preferredHeader();
    void invalidHeadersFromFilesGiveNoIdentity();
    void identityTexts_data();
    void identityTexts();
};

void TestDdIdentityMetadata::preferredHeader_data()
{
    QTest::addColumn<QList<DdBinaryHeader>>("headers");
    QTest::addColumn<QString>("expectedFile");

    // The key is device revision, then DD revision, then byte23. d.fm8 has 9 in both later parts
    // but loses on device revision 1 against 2; b.fm8 and c.fm8 tie at (2, 0, 0), and b.fm8 comes
    // first.
    QTest::newRow("greatest key wins, the first of equals")
        << QList<DdBinaryHeader>{header("a.fm8", 0x26, 6, 1, 1, 0), header("b.fm8", 0x26, 6, 2, 0, 0),
                                 header("c.fm8", 0x26, 6, 2, 0, 0), header("d.fm8", 0x26, 6, 1, 9, 9)}
        << "b.fm8";
    // Both keys are (3, 1, 0), so the first header wins. If byte24 counted, 9 would beat 1 and
    // b.fm8 would be chosen.
    QTest::newRow("byte24 plays no part")
        << QList<DdBinaryHeader>{header("a.fm8", 0x26, 6, 3, 1, 0, 1), header("b.fm8", 0x26, 6, 3, 1, 0, 9)}
        << "a.fm8";
    QTest::newRow("DD revision decides within a device revision")
        << QList<DdBinaryHeader>{header("a.fm8", 0x26, 6, 3, 1), header("b.fm8", 0x26, 6, 3, 2)} << "b.fm8";
    // 0x80 is 128 unsigned but -128 as a signed byte; a signed comparison would choose a.fm8 with
    // its 127.
    QTest::newRow("byte23 decides last, compared unsigned")
        << QList<DdBinaryHeader>{header("a.fm8", 0x26, 6, 3, 1, 0x7F), header("b.fm8", 0x26, 6, 3, 1, 0x80)}
        << "b.fm8";
    // Revisions 9 and 9 would win on the key, and the header stands first, so only the validity
    // check can keep it out.
    DdBinaryHeader invalidHigh = header("x.fm8", 0x26, 6, 9, 9);
    invalidHigh.valid = false;
    QTest::newRow("invalid headers are passed over")
        << QList<DdBinaryHeader>{invalidHigh, header("a.fm8", 0x26, 6, 1, 1)} << "a.fm8";
    QTest::newRow("no header") << QList<DdBinaryHeader>{} << QString();
}

void TestDdIdentityMetadata::preferredHeader()
{
    QFETCH(QList<DdBinaryHeader>, headers);
    QFETCH(QString, expectedFile);

    const DdBinaryHeader preferred = preferredDdIdentityHeader(catalogWith(headers));
    // An empty expected name also means that no valid header is expected, in which case the
    // returned file name must be empty too.
    QCOMPARE(preferred.valid, !expectedFile.isEmpty());
    QCOMPARE(preferred.fileName, expectedFile);
    // The search goes by file name, so names must be unique within a row. Without a match the
    // iterator would be the end and could not be dereferenced.
    if (!expectedFile.isEmpty()) {
        // The whole header is taken over.
        const auto chosen = std::find_if(headers.cbegin(), headers.cend(),
                                         [&](const DdBinaryHeader& h) { return h.fileName == expectedFile; });
        QCOMPARE(preferred.byte24, chosen->byte24);
        QCOMPARE(preferred.manufacturerId, chosen->manufacturerId);
    }
}

void TestDdIdentityMetadata::invalidHeadersFromFilesGiveNoIdentity()
{
    // Headers read from files with a wrong magic and a truncated header.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray wrongMagic = ddFixtureFileBytes(DdFixtureFile());
    // Only the first byte changes; length and remaining content stay those of a good fixture file.
    wrongMagic[0] = 0x7E;
    const QByteArray truncated = ddFixtureFileBytes(DdFixtureFile()).left(20);
    DdFixturePackage package;
    package.add("0A01.fm8", wrongMagic);
    package.add("0A02.fm8", truncated);
    QVERIFY(writeDdFixturePackage(dir.path(), package));

    DdCatalog catalog;
    // Both files go through the real header loader into one catalog, unlike the other tests, which
    // set the header list directly.
    DdCatalogTestAccess::loadBinaryHeader(catalog, dir.filePath("0A01.fm8"));
    DdCatalogTestAccess::loadBinaryHeader(catalog, dir.filePath("0A02.fm8"));
    QVERIFY(!preferredDdIdentityHeader(catalog).valid);
    // Without a valid header the summary is a fixed placeholder text, while the display name is
    // empty, so a caller can tell the two cases apart.
    QCOMPARE(ddCatalogIdentitySummary(catalog), QStringLiteral("DD 设备身份未解析"));
    QCOMPARE(ddCatalogIdentityDisplayName(catalog), QString());

    // The same file with its magic intact speaks for the package.
    package.files.clear();
    // The catalog is still the one that took the two failed loads, so this header must be found in
    // spite of them. Device revision 10 appears in the text as decimal 10, not as hex.
    DdFixtureFile good;
    good.header.deviceRevision = 10;
    good.header.ddRevision = 3;
    package.add("0A03.fm8", ddFixtureFileBytes(good));
    QVERIFY(writeDdFixturePackage(dir.path(), package));
    DdCatalogTestAccess::loadBinaryHeader(catalog, dir.filePath("0A03.fm8"));
    QCOMPARE(ddCatalogIdentitySummary(catalog),
             QStringLiteral("厂商：Rosemount（0x0026 / 38） · 设备：3051SOR3051（0x0006 / 6） · Device Rev 10 · DD Rev 3"));
}

void TestDdIdentityMetadata::identityTexts_data()
{
    QTest::addColumn<quint32>("manufacturer");
    QTest::addColumn<quint32>("deviceType");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("displayName");

    // The device type's name comes from the combined code 0x2606; its digits show 0x0006.
    QTest::newRow("known manufacturer and one-byte type")
        << 0x26u << 0x06u
        << QStringLiteral("厂商：Rosemount（0x0026 / 38） · 设备：3051SOR3051（0x0006 / 6） · Device Rev 7 · DD Rev 2")
        << QStringLiteral("Rosemount · 3051SOR3051");
    // 0x1A2B3C does not fit in 16 bits, so both texts show raw lower-case hex, six digits for the
    // manufacturer and four for the device type. The type 0x00AB is shown raw as well, although it
    // would fit.
    QTest::newRow("24-bit manufacturer")
        << 0x1A2B3Cu << 0x00ABu
        << QStringLiteral("厂商：厂商 0x1a2b3c · 设备：设备 0x00ab · Device Rev 7 · DD Rev 2")
        << QStringLiteral("厂商 0x1a2b3c · 设备 0x00ab");
    // The summary takes the table's wording for manufacturer 0, so the expected text is built from
    // the same tables. The display name shows the number instead, yet still finds the device,
    // since 0x2606 is already the combined code.
    QTest::newRow("manufacturer 0")
        << 0x0u << 0x2606u
        << QStringLiteral("厂商：%1 · 设备：%2 · Device Rev 7 · DD Rev 2")
               .arg(HartCommonTables::manufacturerDisplay(0), HartCommonTables::expandedDeviceTypeDisplay(0, 0x2606))
        << QStringLiteral("厂商 0x000000 · 3051SOR3051");
    // The summary may say "unknown", but the display name does not take such wording as a name and
    // falls back to the hex number.
    QTest::newRow("manufacturer missing from the table")
        << 0xFFF0u << 0xFFF1u
        << QStringLiteral("厂商：未分配/未知厂商（0xFFF0 / 65520） · 设备：未知设备类型（0xFFF1 / 65521） · Device Rev 7 · DD Rev 2")
        << QStringLiteral("厂商 0x00fff0 · 设备 0xfff1");
    QTest::newRow("manufacturer extension code is a name")
        << 0xE3u << 0xFEu
        << QStringLiteral("厂商：厂商扩展码（非独立厂商）（0x00E3 / 227） · 设备：未知设备类型（0x00FE / 254） · Device Rev 7 · DD Rev 2")
        << QStringLiteral("厂商扩展码（非独立厂商） · 设备 0x00fe");
    QTest::newRow("device type missing from the tables")
        << 0x26u << 0xFEu
        << QStringLiteral("厂商：Rosemount（0x0026 / 38） · 设备：未知设备类型（0x00FE / 254） · Device Rev 7 · DD Rev 2")
        << QStringLiteral("Rosemount · 设备 0x00fe");
    // 0x12345 is beyond 0xFFFF. The summary still names the manufacturer and shows just the device
    // raw, whereas the display name falls back to numbers for both parts.
    QTest::newRow("device type beyond 16 bits")
        << 0x26u << 0x12345u
        << QStringLiteral("厂商：Rosemount（0x0026 / 38） · 设备：设备 0x12345 · Device Rev 7 · DD Rev 2")
        << QStringLiteral("厂商 0x000026 · 设备 0x12345");
}

void TestDdIdentityMetadata::identityTexts()
{
    QFETCH(quint32, manufacturer);
    QFETCH(quint32, deviceType);
    QFETCH(QString, summary);
    QFETCH(QString, displayName);

    // The revisions are fixed at 7 and 2, which is why the summary of each row ends with the same
    // two values.
    const DdCatalog catalog = catalogWith({header("0701.fm8", manufacturer, deviceType, 7, 2)});
    QCOMPARE(ddCatalogIdentitySummary(catalog), summary);
    QCOMPARE(ddCatalogIdentityDisplayName(catalog), displayName);
}

QTEST_GUILESS_MAIN(TestDdIdentityMetadata)
#include "test_dd_identity_metadata.moc"
