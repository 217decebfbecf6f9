#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QComboBox;
class QPlainTextEdit;
class QWidget;

// Drives the HART session page the way a user does, through its widgets only: the port combo
// (the combo whose first item is "未选择"), the buttons by accessible name, and the page log (the
// raw log of the page's frame monitor, accessible name "HART 原始通信日志").
namespace SessionPageDriver {

QComboBox* portCombo(QWidget* page);
QAbstractButton* buttonNamed(QWidget* page, const QString& accessibleName);
QPlainTextEdit* pageLog(QWidget* page);

// The page's own log lines without their "[HH:mm:ss.zzz] " time stamps; the monitor's traffic
// lines ("TX 10 字节  FF …", "RX …") are left out.
QStringList logLines(QWidget* page);
// Every log line, traffic included, without time stamps.
QStringList allLogLines(QWidget* page);

// Puts `portPath` (a pseudo-terminal, which the system's port list does not show) into the port
// combo, selects it and clicks "连接". False when the page lacks the widgets.
bool connectTo(QWidget* page, const QString& portPath);

} // namespace SessionPageDriver
