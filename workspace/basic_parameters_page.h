#pragma once

// The basic configuration of the connected instrument, read and written with standard HART
// commands: sensor limits and minimum span (14), range, unit, damping and transfer function (15,
// 35, 44, 34, 47), message, tag, descriptor, date and final assembly number (12/17, 13/18, 16/19),
// polling address and loop current mode (6), and burst message 0 (105, 108, 109). Every command
// goes through the page's own operation controller: configuration writes are confirmed and proven
// by a read-back, the high-risk ones confirmed with a typed code.

#include "instrument_settings_section.h"

#include <QString>

struct HartFrame;

namespace FluentQt {
class CaptionLabel;
class ComboBox;
class HeaderCardWidget;
class InfoBadge;
class LineEdit;
}

class BasicParametersPage : public InstrumentSettingsSection
{
    Q_OBJECT

public:
    // Built embedded by the instrument settings page, which shows the status, last frame and
    // history; standalone it shows a title, a description and a status card of its own.
    BasicParametersPage(HomePage* homePage, QWidget* parent, bool embedded);

private:
    // Layout (basic_parameters_page.cpp).
    FluentQt::HeaderCardWidget* createSensorCard(QWidget* parent);
    FluentQt::HeaderCardWidget* createRangeCard(QWidget* parent);
    FluentQt::HeaderCardWidget* createIdentityCard(QWidget* parent);
    FluentQt::HeaderCardWidget* createBurstCard(QWidget* parent);

    // Write actions (basic_parameters_page_writes.cpp).
    int comboCode(FluentQt::ComboBox* combo, int fallback) const;
    void writeRange();
    void writeUnit();
    void writeDamping();
    void writeTransferFunction();
    void writeMessage();
    void writeTagDescriptorDate();
    void writeFinalAssemblyNumber();
    void writePollingAddress();
    void writeBurstCommand();
    void setBurstEnabled(bool on);
    // True when the connected device identified itself as HART 5 or 6 (one-byte burst requests).
    bool compatibleBurstFormat() const;

    // Answers (basic_parameters_page_frames.cpp).
    void handleOperationFrame(quint64 operationId, int commandNumber, const HartFrame& frame, bool readBack,
                              bool finalFrame);
    void handleFrame(const HartFrame& frame);
    void applyIdentity(const QByteArray& payload);
    void applyBurstState(const QByteArray& payload);
    void setComboCode(FluentQt::ComboBox* combo, int code, const QString& text);

    FluentQt::LineEdit* sensorUpperLimitEdit = nullptr;
    FluentQt::LineEdit* sensorLowerLimitEdit = nullptr;
    FluentQt::LineEdit* minimumSpanEdit = nullptr;
    FluentQt::CaptionLabel* sensorInfoLabel = nullptr;
    FluentQt::ComboBox* unitCombo = nullptr;
    FluentQt::LineEdit* upperRangeEdit = nullptr;
    FluentQt::LineEdit* lowerRangeEdit = nullptr;
    FluentQt::LineEdit* dampingEdit = nullptr;
    FluentQt::ComboBox* transferFunctionCombo = nullptr;
    FluentQt::CaptionLabel* rangeInfoLabel = nullptr;
    FluentQt::CaptionLabel* identityLabel = nullptr;
    FluentQt::LineEdit* messageEdit = nullptr;
    FluentQt::LineEdit* tagEdit = nullptr;
    FluentQt::LineEdit* descriptorEdit = nullptr;
    FluentQt::LineEdit* dateEdit = nullptr;
    FluentQt::LineEdit* sensorSerialEdit = nullptr;
    FluentQt::LineEdit* finalAssemblyEdit = nullptr;
    FluentQt::ComboBox* pollingAddressCombo = nullptr;
    FluentQt::ComboBox* loopCurrentModeCombo = nullptr;
    FluentQt::ComboBox* burstCommandCombo = nullptr;
    FluentQt::InfoBadge* burstStatusBadge = nullptr;
};
