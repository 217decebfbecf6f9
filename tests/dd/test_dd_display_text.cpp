// The bound on DD texts shown to the user: texts of real length come back as they are; a longer
// one is cut, with a mark that gives its length, to at most the bound; a cut text is not cut again;
// long runs without a place to wrap get invisible wrap hints.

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

    void wrapsLongRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hints");

        QTest::newRow("words") << QStringLiteral("Press OK when the loop is in manual. ").repeated(40) << 0;
        QTest::newRow("identifier") << QStringLiteral("PV_Upper_Range_Value_Units_Code") << 0;
        QTest::newRow("32 letters") << QString(32, QLatin1Char('a')) << 1;
        QTest::newRow("31 letters") << QString(31, QLatin1Char('a')) << 0;
        QTest::newRow("Chinese") << QStringLiteral("请将回路切换到手动后再继续").repeated(100) << 0;
        QTest::newRow("200 letters") << QString(200, QLatin1Char('a')) << 6;
        QTest::newRow("letters between blanks") << QStringLiteral("%1 %1").arg(QString(100, QLatin1Char('b'))) << 6;
        // Cut to 4082 letters and the mark "…（共 1048576 字）": the letters and the ellipsis make a
        // run of 4083 characters before the first wide one.
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('c')) << 4083 / 32;
    }

    // A wrap hint goes in after every 32 characters without a place to wrap; without the hints the
    // text is the DD text, cut like any.
    void wrapsLongRuns()
    {
        QFETCH(QString, text);
        QFETCH(int, hints);
        const QString shown = ddShownText(text);
        QCOMPARE(int(shown.count(QChar(0x200B))), hints);
        QString bare = shown;
        bare.remove(QChar(0x200B));
        QCOMPARE(bare, ddDisplayText(text));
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

    // A log line keeps to one line: each line break of the texts in it becomes one mark.
    void logLinesStayOneLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::newRow("none") << QStringLiteral("SELECT_FROM_LIST：m = 1（a b）") << QStringLiteral("SELECT_FROM_LIST：m = 1（a b）");
        QTest::newRow("LF") << QStringLiteral("（a\nb）") << QStringLiteral("（a↵b）");
        QTest::newRow("CR LF is one") << QStringLiteral("a\r\nb") << QStringLiteral("a↵b");
        QTest::newRow("LF CR is two") << QStringLiteral("a\n\rb") << QStringLiteral("a↵↵b");
        QTest::newRow("CR, VT, FF") << QStringLiteral("\ra\vb\f") << QStringLiteral("↵a↵b↵");
        QTest::newRow("NEL, line and paragraph separators")
            << QString::fromUtf16(u"a\u0085b\u2028c\u2029d") << QStringLiteral("a↵b↵c↵d");
        QTest::newRow("tab stays") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    }

    void logLinesStayOneLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QCOMPARE(ddLogLineText(line), logged);
    }

    // A long line of breaks is cut to the log's bound, and the cut line has no break either.
    void longLogLinesAreCutAndKeptOneLine()
    {
        const QString logged = ddLogLineText(QStringLiteral("x\n").repeated(kDdLogLineLimit));
        QVERIFY(logged.size() <= kDdLogLineLimit);
        QVERIFY(!logged.contains(QLatin1Char('\n')));
        QVERIFY(logged.endsWith(QStringLiteral("…（共 %1 字）").arg(2 * kDdLogLineLimit)));
    }
};

QTEST_APPLESS_MAIN(TestDdDisplayText)
#include "test_dd_display_text.moc"
