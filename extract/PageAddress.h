#pragma once

#include <QString>
#include <QUrl>

// Whether the browser is given an address: http, https and file only. Any
// other scheme (javascript:, data:, ftp:, ...) would never end loading or
// is no page: it is refused at once, with unreadableAddressText for a message.
bool isReadableAddress(const QUrl& url);
QString unreadableAddressText(const QString& address);
