#pragma once

#include <QDialog>

// The About box: the program's icon, title and version, what it does, the
// maker, the feedback address and the web site (both opened by the system,
// each shown only when set).
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // "версия 1." + the fourth part of the version, without leading zeros,
    // then the whole version between brackets: "версия 1.16 (1.0.0.16)".
    static QString versionText(const QString& version);
};
