// The bound on DD texts shown to the user: texts of real length come back as they are; a longer
// one is cut, with a mark that gives its length, to at most the bound; a cut text is not cut again.

#include "dd_display_text.h"

#include <QTest>

class TestDdDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void keepsOrCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");

        QTest::newRow("empty") << QString() << false;
        QTest::newRow("label") << QStringLiteral("Upper Range Value") << false;
        QTest::newRow("prompt of a real METHOD")
            << QStringLiteral("Remove the loop from automatic control, then press OK. ").repeated(20) << false;
        QTest::newRow("exactly the bound") << QString(kDdDisplayTextLimit, QLatin1Char('x')) << false;
        QTest::newRow("one over the bound") << QString(kDdDisplayTextLimit + 1, QLatin1Char('x')) << true;
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('y')) << true;
        QTest::newRow("Chinese") << QStringLiteral("量程上限").repeated(3000) << true;
    }

    void keepsOrCuts()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        const QString shown = ddDisplayText(text);
        if (!cut) {
            QCOMPARE(shown, text);
            return;
        }
        const QString mark = QStringLiteral("…（共 %1 字）").arg(text.size());
        QVERIFY(shown.endsWith(mark));
        QCOMPARE(shown.size(), kDdDisplayTextLimit);
        QVERIFY(text.startsWith(shown.chopped(mark.size())));
        // Cut once, it is within the bound: cut again, it stays as it is.
        QCOMPARE(ddDisplayText(shown), shown);
    }

    // A character outside the basic plane is kept whole or dropped whole, never halved.
    void keepsSurrogatePairsWhole()
    {
        const QString grinning = QString::fromUcs4(U"\U0001F600");
        for (int limit = 20; limit < 24; ++limit) {
            const QString shown = ddDisplayText(grinning.repeated(40), limit);
            const qsizetype markAt = shown.indexOf(QStringLiteral("…"));
            QVERIFY(markAt > 0);
            QCOMPARE(markAt % 2, 0);
            QVERIFY(shown.size() <= limit);
            QVERIFY(shown.endsWith(QStringLiteral("…（共 80 字）")));
        }
    }
};

QTEST_APPLESS_MAIN(TestDdDisplayText)
#include "test_dd_display_text.moc"
