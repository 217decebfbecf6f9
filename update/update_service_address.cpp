/*
 * Joins a compile-time host and a fixed path into one address, then parses it back to check it.
 */
#include "update_service_address.h"

#include <QString>

#ifndef CORVANE_UPDATE_HOST
#define CORVANE_UPDATE_HOST ""
#endif

QUrl appUpdateManifestUrl()
{
    const QString host = QStringLiteral(CORVANE_UPDATE_HOST).trimmed();
    if (host.isEmpty()) {
        return QUrl();
    }
    const QString path = QStringLiteral("/Corvane/ota/latest.json");
    const QUrl url(QStringLiteral("https://%1%2").arg(host, path), QUrl::TolerantMode);
    // A host of "name/x" parses with the path "/x/Corvane/ota/latest.json" and is refused.
    if (!url.isValid() || url.host().isEmpty() || url.path() != path || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        return QUrl();
    }
    return url;
}
