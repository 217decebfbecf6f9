#pragma once

// A HART session page for the tests of its panels: a fresh page before every test function, a
// simulated device on a pseudo-terminal when the test asks for one, the connect-and-identify
// step, the page log, and the widgets the panels are driven through, found the way a user finds
// them (object names, accessible names, placeholders, first items).

#include "hart_device_simulator.h"
#include "home_page.h"
#include "scripted_home_page.h" // builtInCommand
#include "session_page_driver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

// The bytes of a hexadecimal text such as "0C 41 48 00 00".
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

class SessionPageFixture
{
public:
    std::unique_ptr<HartDeviceSimulator> simulator;
    QPointer<HomePage> page;

    // For the test class's init() and cleanup().
    void init()
    {
        page = new HomePage;
        page->resize(1300, 860);
    }

    void cleanup()
    {
        delete page;
        simulator.reset();
    }

    bool startSimulator()
    {
        simulator = std::make_unique<HartDeviceSimulator>();
        QString error;
        if (!simulator->start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }

    // Connects the page to the simulator and waits until the automatic probe of address 0 has
    // ended; true when it identified the device.
    bool connectAndIdentify()
    {
        if (!SessionPageDriver::connectTo(page, simulator->slavePath()))
            return false;
        return QTest::qWaitFor([this]() { return logLines().contains(QStringLiteral("扫描结束。")); }, 5000)
            && page->onlineDeviceIdentity().valid;
    }

    // A simulator, the page connected to it and the device identified, with the requests of the
    // probe forgotten.
    bool identifiedDevice()
    {
        if (!startSimulator() || !connectAndIdentify())
            return false;
        simulator->clearRequests();
        return true;
    }

    QStringList logLines() const { return SessionPageDriver::logLines(page); }
    int logCount() const { return int(logLines().size()); }
    QStringList logSince(int count) const { return logLines().mid(count); }

    QAbstractButton* button(const QString& accessibleName) const
    {
        return SessionPageDriver::buttonNamed(page, accessibleName);
    }

    QComboBox* comboStartingWith(const QString& firstItem) const
    {
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            if (combo->count() > 0 && combo->itemText(0) == firstItem)
                return combo;
        }
        return nullptr;
    }

    QComboBox* pollingAddressCombo() const { return comboStartingWith(QStringLiteral("地址 0")); }
    QComboBox* addressModeCombo() const { return comboStartingWith(QStringLiteral("短地址")); }
    QComboBox* preambleCombo() const { return comboStartingWith(QStringLiteral("前导 2")); }
    QComboBox* pollCommandCombo() const { return comboStartingWith(QStringLiteral("CMD 1 · 读取 PV")); }
    QComboBox* standardCommandCombo() const { return page->findChild<QComboBox*>(QStringLiteral("standardCommandCombo")); }

    QLineEdit* lineEdit(const QString& placeholder) const
    {
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            if (edit->placeholderText() == placeholder)
                return edit;
        }
        return nullptr;
    }

    QLineEdit* longAddressEdit() const { return lineEdit(QStringLiteral("长地址 80 01 23 45 67")); }
    QLineEdit* pollIntervalEdit() const { return lineEdit(QStringLiteral("间隔")); }
    QLineEdit* manualCommandEdit() const { return lineEdit(QStringLiteral("CMD 0-255")); }

    QPlainTextEdit* manualPayloadEdit() const
    {
        for (QPlainTextEdit* edit : page->findChildren<QPlainTextEdit*>()) {
            if (edit->placeholderText() == QStringLiteral("可选 Hex 数据；校验和会自动计算"))
                return edit;
        }
        return nullptr;
    }

    QPlainTextEdit* framePreview() const
    {
        return page->findChild<QPlainTextEdit*>(QStringLiteral("standardCommandFramePreview"));
    }

    QTimer* pollTimer() const { return page->findChild<QTimer*>(QStringLiteral("pollTimer")); }

    // Selects the standard command with this number.
    bool selectStandardCommand(int commandNumber) const
    {
        QComboBox* combo = standardCommandCombo();
        const QString prefix = QStringLiteral("CMD %1 · ").arg(commandNumber);
        for (int index = 0; combo && index < combo->count(); ++index) {
            if (combo->itemText(index).startsWith(prefix)) {
                combo->setCurrentIndex(index);
                return true;
            }
        }
        return false;
    }

    // Switches the device editor to the long form with this long address.
    void useLongAddress(const QString& address) const
    {
        addressModeCombo()->setCurrentIndex(1);
        longAddressEdit()->setText(address);
        emit longAddressEdit()->editingFinished();
    }
};
