/*
 * Operates a session page from outside by searching its widget tree for known texts and accessible
 * names. connectTo() builds on the combo and button lookups, and logLines() filters what
 * allLogLines() reads from the page log. Lookups return null when nothing matches, and the log
 * readers turn that into an empty list.
 */
#include "session_page_driver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace SessionPageDriver {

QComboBox* portCombo(QWidget* page)
{
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        if (combo->count() > 0 && combo->itemText(0) == QStringLiteral("未选择"))
            return combo;
    }
    return nullptr;
}

QAbstractButton* buttonNamed(QWidget* page, const QString& accessibleName)
{
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == accessibleName)
            return button;
    }
    return nullptr;
}

QPlainTextEdit* pageLog(QWidget* page)
{
    for (QPlainTextEdit* edit : page->findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("HART 原始通信日志"))
            return edit;
    }
    return nullptr;
}

// A stamp such as "[12:34:56.789] " is cut from the start of a line; a line without one stays
// whole.
QStringList allLogLines(QWidget* page)
{
    static const QRegularExpression timeStampPattern(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));
    QStringList lines;
    QPlainTextEdit* log = pageLog(page);
    if (!log)
        return lines;
    for (QString line : log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.remove(timeStampPattern);
    return lines;
}

QStringList logLines(QWidget* page)
{
    // Anchored to the line start, so it matches only once allLogLines() has removed the stamps.
    static const QRegularExpression trafficPattern(QStringLiteral("^\\S+ \\d+ 字节  "));
    QStringList lines = allLogLines(page);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& line) { return trafficPattern.match(line).hasMatch(); }),
                lines.end());
    return lines;
}

bool connectTo(QWidget* page, const QString& portPath)
{
    QComboBox* combo = portCombo(page);
    if (!combo)
        return false;
    int index = combo->findData(portPath);
    if (index < 0) {
        // The path is stored as item data too, so findData() finds this entry on a later call
        // instead of adding it twice.
        combo->addItem(portPath, portPath);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    QAbstractButton* connect = buttonNamed(page, QStringLiteral("连接"));
    if (!connect || !connect->isEnabled())
        return false;
    // True means that the button was clicked, not that the port was opened.
    connect->click();
    return true;
}

} // namespace SessionPageDriver
