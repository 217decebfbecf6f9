#pragma once

// What the tests of the DD workspace page share: a package written to a temporary folder, the
// shared HART session of a real HomePage on the simulated device, and readers of the page's
// widgets (the browse tree as an outline, the colour of a log line).

#include "dd_device_page.h"
#include "dd_fixture_writer.h"
#include "hart_device_simulator.h"
#include "home_page.h"
#include "session_page_driver.h"

#include <QComboBox>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QtEndian>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace DdPageTest {

// Writes the package into `folder` below the temporary directory; the path, empty on failure.
inline QString writePackage(const QTemporaryDir& directory, const DdFixturePackage& package,
                            const QString& folder = QStringLiteral("Pressure.Transmitter"))
{
    const QString path = directory.filePath(folder);
    return writeDdFixturePackage(path, package) ? path : QString();
}

// The polling-address combo of the HART session page; another address clears the identity.
inline QComboBox* pollingAddressCombo(QWidget* home)
{
    for (QComboBox* combo : home->findChildren<QComboBox*>()) {
        if (combo->count() > 0 && combo->itemText(0) == QStringLiteral("地址 0"))
            return combo;
    }
    return nullptr;
}

inline QTreeWidget* tree(QWidget* page)
{
    return page->findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
}

// The items of the tree in pre-order with their depth (0 for top-level items), without recursion:
// a tree may be deep.
inline QList<std::pair<QTreeWidgetItem*, int>> itemsInPreOrder(QTreeWidget* view)
{
    QList<std::pair<QTreeWidgetItem*, int>> items;
    QList<std::pair<QTreeWidgetItem*, int>> pending;
    for (int i = view->topLevelItemCount() - 1; i >= 0; --i)
        pending.append({view->topLevelItem(i), 0});
    while (!pending.isEmpty()) {
        const auto next = pending.takeLast();
        items.append(next);
        for (int i = next.first->childCount() - 1; i >= 0; --i)
            pending.append({next.first->child(i), next.second + 1});
    }
    return items;
}

// One line per item in pre-order: two blanks per level, the kind, the DD text of the item (its
// name column for items without one) and, when `withStatus`, the status column in brackets.
inline QStringList outline(QTreeWidget* view, bool withStatus = false)
{
    QStringList lines;
    for (const auto& [item, depth] : itemsInPreOrder(view)) {
        QString text = item->data(0, DdTreeRole::DdText).toString();
        if (text.isEmpty())
            text = item->text(0);
        QString line = QString(depth * 2, QLatin1Char(' ')) + item->data(0, DdTreeRole::Kind).toString()
                       + QLatin1Char(' ') + text;
        if (withStatus && !item->text(3).isEmpty())
            line += QStringLiteral(" [%1]").arg(item->text(3));
        lines.append(line);
    }
    return lines;
}

inline int itemCount(QTreeWidget* view)
{
    return int(itemsInPreOrder(view).size());
}

// The colour of the last log line that ends with `text` ("#c42b1c"), empty for the plain colour,
// "missing" when there is no such line.
inline QString logColour(QWidget* page, const QString& text)
{
    QPlainTextEdit* log = SessionPageDriver::pageLog(page);
    if (!log)
        return QStringLiteral("missing");
    QString colour = QStringLiteral("missing");
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().endsWith(text))
            continue;
        colour.clear();
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().text().contains(text) && fragment.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
                colour = fragment.fragment().charFormat().foreground().color().name();
        }
    }
    return colour;
}

// Connects the session page to the port and waits until its probe of address 0 has ended.
inline bool connectSession(HomePage* home, const QString& portPath)
{
    return SessionPageDriver::connectTo(home, portPath)
           && QTest::qWaitFor(
               [home]() { return SessionPageDriver::logLines(home).contains(QStringLiteral("扫描结束。")); }, 5000);
}

// Whether the page log has that line (without its time stamp), or a line starting with `prefix`.
inline bool logHas(QWidget* page, const QString& line)
{
    return SessionPageDriver::logLines(page).contains(line);
}

// How many lines of the page log read `line` (without their time stamps).
inline int logCount(QWidget* page, const QString& line)
{
    return int(SessionPageDriver::logLines(page).count(line));
}

inline bool logHasPrefix(QWidget* page, const QString& prefix)
{
    const QStringList lines = SessionPageDriver::logLines(page);
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(prefix); });
}

// True when the session's exclusive lease is free: a test can take it and give it back.
inline bool leaseIsFree(HomePage* home)
{
    QString error;
    const quint64 lease = home->acquireCommunicationLease(QStringLiteral("test"), &error);
    return lease != 0 && home->releaseCommunicationLease(lease);
}

// A FLOAT value as it travels in a HART frame.
inline QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A real session page whose session operations a test can steer. A command in `refusedCommands`
// is turned away before it reaches the queue, with its text (which may be empty); a set
// `leaseRefusal` turns every lease away with that text; with `unqueued` every request is accepted
// without being queued, under transaction numbers from 9001, so that the test hands the workspace
// page the completion itself. Every lease handed out and every lease given back is recorded.
class SteeredHomePage : public HomePage
{
public:
    QHash<int, QString> refusedCommands;
    std::optional<QString> leaseRefusal;
    bool unqueued = false;
    QList<int> unqueuedCommands;
    QList<quint64> acquiredLeases;
    QList<quint64> releasedLeases;

    bool sendPageCommand(int command, const QByteArray& payload, const QString& label, QByteArray* frameOut,
                         QString* error, quint64* transactionIdOut, int timeoutMs, quint64 leaseId) override
    {
        if (refusedCommands.contains(command) || unqueued) {
            const bool accepted = !refusedCommands.contains(command);
            if (accepted)
                unqueuedCommands.append(command);
            if (transactionIdOut)
                *transactionIdOut = accepted ? 9000 + quint64(unqueuedCommands.size()) : 0;
            if (error)
                *error = refusedCommands.value(command);
            return accepted;
        }
        return HomePage::sendPageCommand(command, payload, label, frameOut, error, transactionIdOut, timeoutMs,
                                         leaseId);
    }

    quint64 acquireCommunicationLease(const QString& label, QString* error) override
    {
        if (leaseRefusal) {
            if (error)
                *error = *leaseRefusal;
            return 0;
        }
        const quint64 lease = HomePage::acquireCommunicationLease(label, error);
        if (lease != 0)
            acquiredLeases.append(lease);
        return lease;
    }

    bool releaseCommunicationLease(quint64 leaseId) override
    {
        releasedLeases.append(leaseId);
        return HomePage::releaseCommunicationLease(leaseId);
    }
};

// A real HomePage (or the given one) on the simulated device behind a pseudo-terminal.
class Session
{
public:
    explicit Session(HomePage* page = nullptr)
        : home(page ? page : new HomePage)
    {
        home->resize(1300, 860);
    }
    ~Session()
    {
        delete home;
        simulator.reset();
    }

    // Starts the device (after `configure` has adjusted it).
    bool start(const std::function<void(HartSimDeviceConfig&)>& configure = {})
    {
        simulator = std::make_unique<HartDeviceSimulator>();
        if (configure)
            configure(simulator->config());
        return simulator->start();
    }
    // Connects the page and waits until its probe of address 0 has ended.
    bool connect() { return connectSession(home, simulator->slavePath()); }
    bool connectAndIdentify() { return connect() && home->onlineDeviceIdentity().valid; }

    std::unique_ptr<HartDeviceSimulator> simulator;
    QPointer<HomePage> home;
};

// A workspace page of a package on a real session with the simulated device, identified by
// command 0; the device's request record starts empty.
struct LivePage
{
    explicit LivePage(HomePage* home = nullptr)
        : session(home)
    {
    }

    Session session;
    QTemporaryDir directory;
    std::unique_ptr<DdDevicePage> page;

    bool open(const DdFixturePackage& package, const std::function<void(HartSimDeviceConfig&)>& configure = {})
    {
        if (!session.start(configure) || !session.connectAndIdentify())
            return false;
        page = std::make_unique<DdDevicePage>(writePackage(directory, package), session.home);
        session.simulator->clearRequests();
        return true;
    }
};

}  // namespace DdPageTest
