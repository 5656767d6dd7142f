/*
 * Accepts valid http, https and file addresses whatever the letter case of the scheme, and words
 * the refusal for the rest.
 */
#include "extract/PageAddress.h"

bool isReadableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"));
}

QString unreadableAddressText(const QString& address)
{
    return QStringLiteral("Адрес «") + address +
           QStringLiteral("» не открывается: программа читает только адреса http://, https:// и file://.");
}
