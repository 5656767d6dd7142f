#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSettings;

// The per-user settings store: an INI file of organisation and application
// "Karvista" with the sections and keys below. Absent values read as their
// default.
class UserSettings : public QObject
{
    Q_OBJECT
public:
    enum class Key {
        CurrentDb,       // "Db"/"CurrentDb": the database last opened successfully; default ""
        WindowPlacement, // "Settings"/"F": "state left top width height" in twips; default "1"
        FilterWidth,     // "Settings"/"W": filter list width in twips; default: the caller's
        FilterHeight,    // "Settings"/"H": filter list height in twips; default: the caller's
    };
    Q_ENUM(Key)

    static UserSettings& instance();

    QString section(Key key) const;
    QString name(Key key) const;
    QString defaultValue(Key key) const;

    bool contains(Key key) const;
    QString get(Key key) const;
    // With a default of the caller's (the filter list's current size).
    QString get(Key key, const QString& fallback) const;
    void set(Key key, const QString& value);

    // Any other section/key of the same store (the site addresses, ...).
    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    // Points the store at an INI file (tests); empty puts the user's own file back.
    void setFile(const QString& iniPath);
    QString fileName() const;

signals:
    void changed(UserSettings::Key key);

private:
    UserSettings();
    ~UserSettings() override;
    std::unique_ptr<QSettings> m_store;
};
