#pragma once

// The navigation page of the instrument settings: the calibration and the basic parameters
// sections under one segmented switch, one shared card with the status, the last request frame
// and the history of both, and the connection badge of the shared HART session.

#include <QPointer>
#include <QWidget>

class HomePage;
class QStackedWidget;

namespace FluentQt {
class InfoBadge;
class PlainTextEdit;
class SegmentedWidget;
}

class InstrumentSettingsPage : public QWidget
{
    Q_OBJECT

public:
    // The shell creates one, after the general device page whose session both sections use.
    InstrumentSettingsPage(HomePage* homePage, QWidget* parent);
    // Takes the two sections down first, while the page that shows their reports is still whole.
    ~InstrumentSettingsPage() override;

private:
    void updateSessionState();

    QPointer<HomePage> homePage;
    FluentQt::InfoBadge* connectionBadge = nullptr;
    FluentQt::InfoBadge* statusBadge = nullptr;
    FluentQt::SegmentedWidget* sectionSwitch = nullptr;
    FluentQt::PlainTextEdit* lastFrameView = nullptr;
    FluentQt::PlainTextEdit* historyView = nullptr;
    QStackedWidget* pageStack = nullptr;
};
