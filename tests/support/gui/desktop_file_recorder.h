#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's handler of local files while it lives: QDesktopServices::openUrl
// of a "file" address reaches this object instead of any program, so a test can see what would
// have been opened (an update package, an exported file) and nothing is ever installed or started.
//
//     DesktopFileRecorder desktop;
//     launchAppUpdateInstaller(asset, path);
//     QCOMPARE(desktop.opened(), QList<QUrl>{QUrl::fromLocalFile(path)});
//
// With setOpens(false) openUrl reports that nothing could open the file, as on a desktop without
// a handler for it; Qt then warns once per call ("No such method ... refuseFile"), which a test
// expects with QTest::ignoreMessage.
class DesktopFileRecorder : public QObject
{
    Q_OBJECT

public:
    explicit DesktopFileRecorder(QObject* parent = nullptr);
    ~DesktopFileRecorder() override;

    QList<QUrl> opened() const { return files; }
    void clear() { files.clear(); }
    void setOpens(bool opens);

public slots:
    void openFile(const QUrl& url);

private:
    QList<QUrl> files;
};
