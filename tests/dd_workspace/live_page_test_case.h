#pragma once

// The base of the test classes that drive a DD workspace page on the simulated device through a
// real HomePage: a test opens its live page with `openLivePage` and finds it in `live`; the page,
// its session and the device go when the test function ends, whether it passed or not.

#include "dd_device_page_test_support.h"
#include "modal_dialog_answerer.h"

#include <QObject>

#include <functional>
#include <memory>

class LivePageTestCase : public QObject
{
    Q_OBJECT

protected:
    // A live page of the sending test package, on a device set up by `configure` first, through
    // `home` when one is given (the session takes it over).
    bool openLivePage(const std::function<void(HartSimDeviceConfig&)>& configure = {}, HomePage* home = nullptr);

    // The same through a session page the test can steer, kept in `steered`.
    bool openSteeredLivePage();

    // Closes the session page's port, as when the modem is unplugged.
    void closeSessionPort() const;

    // An answer to a confirmation that first moves the session page to another polling address,
    // so that the device's identity is gone while the dialog is open, then confirms.
    ModalDialogAnswerer::Answer loseIdentityThenConfirm() const;

    std::unique_ptr<DdPageTest::LivePage> live;
    DdPageTest::SteeredHomePage* steered = nullptr;

private slots:
    void initTestCase();
    void cleanup();
};
