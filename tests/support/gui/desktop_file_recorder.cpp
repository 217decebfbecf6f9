#include "desktop_file_recorder.h"

#include <QDesktopServices>

DesktopFileRecorder::DesktopFileRecorder(QObject* parent)
    : QObject(parent)
{
    setOpens(true);
}

DesktopFileRecorder::~DesktopFileRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void DesktopFileRecorder::setOpens(bool opens)
{
    // openUrl returns whether the handler could be called; a name without a slot behind it is how
    // a handler says that it opened nothing.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, opens ? "openFile" : "refuseFile");
}

void DesktopFileRecorder::openFile(const QUrl& url)
{
    files.append(url);
}
