#pragma once

// Calibration of a 4–20 mA HART instrument over the shared session: fixing the loop current
// (command 40), trimming it at 4 and 20 mA against an external ammeter (45, 46), setting the PV
// zero (43), and trimming the primary variable at a lower and an upper point after the device has
// told which device variable is the PV (50) and its trim rules (81), one point at a time (82).
// Every command goes through the page's own operation controller: confirmed, under the exclusive
// lease, without a read-back that could prove it.

#include "instrument_settings_section.h"

#include <QString>

struct HartFrame;

namespace FluentQt {
class CaptionLabel;
class ComboBox;
class LineEdit;
class PushButton;
}

class CalibrationPage : public InstrumentSettingsSection
{
    Q_OBJECT

public:
    // Built embedded by the instrument settings page; standalone it shows a header and a status
    // card of its own. Without a general device page the buttons only check their input.
    CalibrationPage(HomePage* homePage, QWidget* parent, bool embedded);

private:
    // Layout (calibration_page.cpp).
    QWidget* createFixedCurrentCard(QWidget* parent);
    QWidget* createLoopTrimCard(QWidget* parent);
    QWidget* createPvTrimCard(QWidget* parent);

    // Jobs and answers (calibration_page_operations.cpp).
    bool editorValue(FluentQt::LineEdit* edit, double* out, const QString& name);
    void sendFixedCurrent(double milliamps);
    void sendLoopTrim(int command, FluentQt::LineEdit* edit, const QString& operation);
    void requestTrimGuidelines();
    void sendPvTrimPoint(bool upper);
    void forgetTrimRules();
    void handleOperationFrame(quint64 operationId, int commandNumber, const HartFrame& frame, bool readBack,
                              bool finalFrame);
    void handleFrame(const HartFrame& frame);
    void applyPvDeviceVariable(int code);
    void applyTrimRules(const QByteArray& data);

    int pvDeviceVariableCode = -1;
    int pvTrimUnitCode = -1;
    FluentQt::ComboBox* presetCurrentCombo = nullptr;
    FluentQt::LineEdit* customCurrentEdit = nullptr;
    FluentQt::LineEdit* loopLowEdit = nullptr;
    FluentQt::LineEdit* loopHighEdit = nullptr;
    FluentQt::LineEdit* pvLowEdit = nullptr;
    FluentQt::LineEdit* pvHighEdit = nullptr;
    FluentQt::CaptionLabel* pvRulesLabel = nullptr;
    FluentQt::PushButton* pvLowTrimButton = nullptr;
    FluentQt::PushButton* pvHighTrimButton = nullptr;
};
