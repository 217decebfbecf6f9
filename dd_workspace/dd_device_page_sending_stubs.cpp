// Placeholders for the page's sending, menu batches and METHOD runs, which are built separately:
// until then every request to send, fill or run is refused in the log, and nothing reaches the
// device. This file goes when the real operations arrive.

#include "dd_device_page.h"

#include "dd_menu_command_request.h"

namespace {

const QString kRefused = QStringLiteral("发送失败");

}  // namespace

bool DdDevicePage::sendCommandDefinition(const HartCommandDefinition&, const QByteArray&)
{
    appendLog(kRefused, QLatin1String(kLogErrorColor));
    return false;
}

void DdDevicePage::sendSelectedCommand()
{
    appendLog(kRefused, QLatin1String(kLogErrorColor));
}

void DdDevicePage::fillRequestFormFromLastRead()
{
    appendLog(QStringLiteral("没有可用的配对读响应缓存。"), QLatin1String(kLogErrorColor));
}

void DdDevicePage::startMenuBatch(const QList<DdMenuCommandRequest>&, bool)
{
    appendLog(kRefused, QLatin1String(kLogErrorColor));
}

void DdDevicePage::runSelectedMethod()
{
    appendLog(kRefused, QLatin1String(kLogErrorColor));
}
