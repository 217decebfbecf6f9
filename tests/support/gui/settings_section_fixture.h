#pragma once

// One section of the instrument settings page (calibration or basic parameters) built embedded on
// a scripted session page, with its three report signals recorded. Header-only: for test
// executables that link the workspace library.
//
//     SettingsSectionFixture<CalibrationPage> fixture;
//     SettingsPageDriver::click(fixture.page.get(), QStringLiteral("先输出 4 mA"));
//     fixture.answer(40, okAnswer(hexBytes("40800000")));
//     QCOMPARE(fixture.status(), ...);

#include "fluent_global.h"
#include "hart_command.h"
#include "hart_operation_controller.h"
#include "hart_test_frames.h"
#include "scripted_home_page.h"

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

inline QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// An answer's data: response code 0 and device status 0 in front of the payload.
inline QByteArray okAnswer(const QByteArray& payload)
{
    return QByteArray(2, '\0') + payload;
}

template <typename Page>
struct SettingsSectionFixture
{
    ScriptedHomePage home;
    std::unique_ptr<Page> page;
    std::unique_ptr<QSignalSpy> statuses;
    std::unique_ptr<QSignalSpy> frames;
    std::unique_ptr<QSignalSpy> history;
    // The user's answer to a confirmation; read-only commands never ask.
    bool confirm = true;

    explicit SettingsSectionFixture(bool embedded = true)
    {
        page = std::make_unique<Page>(&home, nullptr, embedded);
        statuses = std::make_unique<QSignalSpy>(page.get(), &Page::communicationStatusChanged);
        frames = std::make_unique<QSignalSpy>(page.get(), &Page::communicationFrameChanged);
        history = std::make_unique<QSignalSpy>(page.get(), &Page::communicationHistoryAppended);
        controller()->setConfirmationHandler(
            [this](const HartExecutionSafetyPlan& plan, const HartOperationConfirmationContext&) {
                return confirm || !plan.requiresConfirmation;
            });
    }

    HartOperationController* controller() const { return page->template findChild<HartOperationController*>(); }

    QString status() const { return statuses->isEmpty() ? QString() : statuses->last().at(0).toString(); }
    FluentQt::InfoLevel level() const { return statuses->last().at(1).template value<FluentQt::InfoLevel>(); }
    QStringList statusTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& arguments : *statuses)
            texts << arguments.at(0).toString();
        return texts;
    }
    // The level the status `text` was shown at first; -1 when it was not shown.
    int levelOf(const QString& text) const
    {
        const qsizetype index = statusTexts().indexOf(text);
        return index < 0 ? -1 : int(statuses->at(index).at(1).template value<FluentQt::InfoLevel>());
    }
    // History lines without their "[HH:mm:ss.zzz] " time stamps.
    QStringList historyLines() const
    {
        QStringList lines;
        for (const QList<QVariant>& arguments : *history)
            lines << arguments.at(0).toString().mid(15);
        return lines;
    }

    // The session page hands back the real frames to the device at long address A6 06 12 34 56
    // with 5 preambles, as a connected page would build them.
    void buildLongAddressFrames()
    {
        HartDeviceProfile profile;
        profile.addressMode = HartAddressMode::LongAddress;
        profile.longAddress = hexBytes("A606123456");
        profile.preambleCount = 5;
        home.frameBuilder = [profile](int command, const QByteArray& payload) {
            return buildHartCommandFrame(profile, command, payload, nullptr).bytes;
        };
    }

    // The device answers the request in flight.
    void answer(int command, const QByteArray& data)
    {
        emit home.hartTransactionCompleted(home.lastTransaction(), hartTestResponse(quint8(command), data));
    }
};
