/*
 * Reads and writes text settings through one shared QSettings store. Known keys are turned by info
 * into a section, a name and a default, and then take the same path as free section/key pairs.
 * Only set compares with the stored value and emits changed; setValue writes without a signal.
 */
#include "db/UserSettings.h"

#include <QSettings>

namespace {

struct KeyInfo
{
    const char* section;
    const char* name;
    const char* defaultValue;
};

KeyInfo info(UserSettings::Key key)
{
    switch (key) {
    case UserSettings::Key::CurrentDb:
        return {"Db", "CurrentDb", ""};
    case UserSettings::Key::WindowPlacement:
        return {"Settings", "F", "1"};
    case UserSettings::Key::FilterWidth:
        return {"Settings", "W", ""};
    case UserSettings::Key::FilterHeight:
        return {"Settings", "H", ""};
    }
    return {"", "", ""};
}

QString fullKey(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

UserSettings& UserSettings::instance()
{
    static UserSettings settings;
    return settings;
}

UserSettings::UserSettings()
{
    setFile(QString());
}

// Defined here, where QSettings is a complete type, because unique_ptr needs that to delete it.
UserSettings::~UserSettings() = default;

void UserSettings::setFile(const QString& iniPath)
{
    // Replacing the store destroys the old QSettings, which writes out pending changes. No changed
    // signal follows, though values may now differ.
    if (iniPath.isEmpty())
        m_store = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Karvista"),
                                              QStringLiteral("Karvista"));
    else
        m_store = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

QString UserSettings::fileName() const
{
    return m_store->fileName();
}

QString UserSettings::section(Key key) const
{
    return QString::fromLatin1(info(key).section);
}

QString UserSettings::name(Key key) const
{
    return QString::fromLatin1(info(key).name);
}

QString UserSettings::defaultValue(Key key) const
{
    return QString::fromLatin1(info(key).defaultValue);
}

bool UserSettings::contains(Key key) const
{
    return m_store->contains(fullKey(section(key), name(key)));
}

QString UserSettings::get(Key key) const
{
    return get(key, defaultValue(key));
}

QString UserSettings::get(Key key, const QString& fallback) const
{
    return value(section(key), name(key), fallback);
}

void UserSettings::set(Key key, const QString& value)
{
    // The contains test matters: with nothing stored, get returns the default, so setting
    // WindowPlacement to "1" would otherwise be skipped and not written.
    if (contains(key) && get(key) == value)
        return;
    setValue(section(key), name(key), value);
    emit changed(key);
}

QString UserSettings::value(const QString& sectionName, const QString& key, const QString& fallback) const
{
    return m_store->value(fullKey(sectionName, key), fallback).toString();
}

void UserSettings::setValue(const QString& sectionName, const QString& key, const QString& value)
{
    m_store->setValue(fullKey(sectionName, key), value);
    // Writes the change to the file now instead of leaving it pending in QSettings.
    m_store->sync();
}
