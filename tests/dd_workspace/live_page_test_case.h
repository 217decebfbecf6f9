#pragma once

// The base of the test classes that drive a DD workspace page on the simulated device through a
// real HomePage: a test opens its live page with `openLivePage` and finds it in `live`; the page,
// its session and the device go when the test function ends, whether it passed or not.

#include "dd_device_page_test_support.h"

#include <QObject>

#include <functional>
#include <memory>

class LivePageTestCase : public QObject
{
    Q_OBJECT

protected:
    // A live page of the sending test package, on a device set up by `configure` first.
    bool openLivePage(const std::function<void(HartSimDeviceConfig&)>& configure = {});

    std::unique_ptr<DdPageTest::LivePage> live;

private slots:
    void initTestCase();
    void cleanup();
};
