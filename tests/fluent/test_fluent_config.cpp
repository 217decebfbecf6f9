/*
 * Checks that the theme settings file is read with a fallback to defaults, and that the theme
 * manager carries mode and accent colour into the application palette. The file cases write an
 * entry into a temporary folder, point the shared FluentConfig at it, call load() and compare the
 * return value and both settings. FluentConfig and ThemeManager are single instances that live
 * through the whole run, so values from one case are still there when the next one starts. A
 * failed load therefore has to bring the defaults back, not just leave things alone.
 */
#include "theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace FluentQt;

namespace {

// Writes the bytes under one fixed name and returns the path, or an empty string when the file
// can't be opened. A second call in the same folder replaces the content, and the file is closed
// on return, so a reader sees all the bytes.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath("Corvane.fluent.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

} // namespace

class TestFluentConfig : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this once before the other cases, so initResources() has been called before the
    // bundled file or the theme is used.
    void initTestCase()
    {
        initResources();
    }

    void loadsWhatTheFileGives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("color");
        const int autoMode = int(Theme::Auto);
        QTest::newRow("valid") << QByteArray("{\"ThemeMode\": \"Dark\", \"ThemeColor\": \"#ff8800\"}") << true
                               << int(Theme::Dark) << "#ff8800";
        QTest::newRow("case-insensitive mode") << QByteArray("{\"ThemeMode\": \"light\"}") << true << int(Theme::Light)
                                               << "#0078d4";
        QTest::newRow("nested keys") << QByteArray("{\"Appearance\": {\"ThemeMode\": \"Dark\", \"ThemeColor\": \"#123456\"}}")
                                     << true << int(Theme::Dark) << "#123456";
        // The mode in front of the break is readable, yet nothing is taken over from a file that
        // doesn't parse as a whole.
        QTest::newRow("broken json") << QByteArray("{\"ThemeMode\": \"Dark\", ") << false << autoMode << "#0078d4";
        QTest::newRow("not an object") << QByteArray("[1, 2, 3]") << false << autoMode << "#0078d4";
        QTest::newRow("empty file") << QByteArray() << false << autoMode << "#0078d4";
        // load() reports failure when no setting is usable. With one usable setting, as in the
        // next row, it reports success: the colour #00aa00 is taken and the mode 3 falls back to
        // Auto.
        QTest::newRow("bad values") << QByteArray("{\"ThemeMode\": \"Purple\", \"ThemeColor\": \"not a colour\"}") << false
                                    << autoMode << "#0078d4";
        QTest::newRow("one bad value") << QByteArray("{\"ThemeMode\": 3, \"ThemeColor\": \"#00aa00\"}") << true << autoMode
                                       << "#00aa00";
    }

    void loadsWhatTheFileGives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loaded);
        QFETCH(int, mode);
        QFETCH(QString, color);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = writeFile(dir, bytes);
        const QDateTime modified = QFileInfo(path).lastModified();

        FluentConfig& config = FluentConfig::instance();
        // A value from an earlier load must not survive.
        config.setFileName(writeFile(dir, "{\"ThemeMode\": \"Light\", \"ThemeColor\": \"#abcdef\"}"));
        // This load leaves Light and #abcdef in the shared instance. A row that expects Auto and
        // #0078d4 passes only if the next load() resets what it can't read.
        QVERIFY(config.load());
        // Both writes go to the same path, so the second load() must read the file again even
        // though its name hasn't changed.
        writeFile(dir, bytes);

        config.setFileName(path);
        QCOMPARE(config.fileName(), path);
        QCOMPARE(config.load(), loaded);
        QCOMPARE(int(config.themeMode()), mode);
        QCOMPARE(config.themeColor(), QColor(color));

        // The kit never writes its file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QVERIFY(QFileInfo(path).lastModified() >= modified);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"Corvane.fluent.json"}));
    }

    void missingFileKeepsDefaultsAndCreatesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Corvane.fluent.json");
        FluentConfig& config = FluentConfig::instance();
        config.setFileName(path);
        // The last row of the table before this case leaves #00aa00 in the shared instance, so in
        // a full run this also shows that a missing file resets the values.
        QVERIFY(!config.load());
        QCOMPARE(config.themeMode(), Theme::Auto);
        QCOMPARE(config.themeColor(), QColor("#0078d4"));
        QVERIFY(!QFile::exists(path));
    }

    // A pipe (no writer) or a folder at the file's path is never read: defaults, at once.
    void entryThatIsNotAFileKeepsDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link to a pipe") << "fifo link";
    }

    void entryThatIsNotAFileKeepsDefaults()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("Corvane.fluent.json");
        // For the link, the pipe gets a name of its own and the settings path points to it, so a
        // check that doesn't follow links would miss the pipe.
        const QString fifo = kind == QLatin1String("fifo link") ? dir.filePath("pipe") : path;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        }
        if (kind == QLatin1String("fifo link"))
            QVERIFY(QFile::link(fifo, path));
        FluentConfig& config = FluentConfig::instance();
        config.setFileName(path);
        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // load() that simply opened the path would hang.
        QVERIFY(!config.load());
        QCOMPARE(config.themeMode(), Theme::Auto);
        QCOMPARE(config.themeColor(), QColor("#0078d4"));
    }

    void bundledDefaultFileHoldsTheDefaults()
    {
        FluentConfig& config = FluentConfig::instance();
        config.setFileName(FluentConfig::bundledDefaultFile());
        QVERIFY(config.load());
        // Compared with the defaults in code, so changing either the bundled file or those
        // defaults alone fails here.
        QCOMPARE(config.themeMode(), FluentConfig::defaultThemeMode());
        QCOMPARE(config.themeColor(), FluentConfig::defaultThemeColor());
    }

    void themeManagerAppliesModeAndAccent()
    {
        ThemeManager& theme = ThemeManager::instance();
        // The spies have to exist before the first change, and the count of 1 below relies on the
        // manager not being in Dark mode yet.
        QSignalSpy modeChanged(&theme, &ThemeManager::themeChanged);
        QSignalSpy accentChanged(&theme, &ThemeManager::accentColorChanged);
        theme.setThemeMode(Theme::Dark);
        QCOMPARE(theme.themeMode(), Theme::Dark);
        QVERIFY(theme.isDark());
        // Lightness runs from 0 to 255, so 128 splits dark window colours from light ones.
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);
        QCOMPARE(modeChanged.count(), 1);
        QCOMPARE(modeChanged.first().at(0).value<Theme>(), Theme::Dark);

        theme.setThemeMode(Theme::Light);
        QVERIFY(!theme.isDark());
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);

        theme.setAccentColor(QColor("#ff8800"));
        QCOMPARE(theme.accentColor(), QColor("#ff8800"));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor("#ff8800"));
        QCOMPARE(accentChanged.count(), 1);
        theme.setAccentColor(QColor());   // ignored
        QCOMPARE(theme.accentColor(), QColor("#ff8800"));

        theme.setThemeMode(Theme::Auto);
        QCOMPARE(theme.themeMode(), Theme::Auto);
        // The manager and the application palette outlive this case, so mode and accent are put
        // back.
        theme.setAccentColor(ThemeManager::defaultAccentColor());
    }
};

QTEST_MAIN(TestFluentConfig)
#include "test_fluent_config.moc"
