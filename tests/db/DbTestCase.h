#pragma once

// The fixture the tests of the database object share: a fresh folder with a
// user settings file of its own, a scripted user, and the test database's path.
#include "db/AdDatabase.h"
#include "db/UserSettings.h"
#include "tests/support/ScriptedUserIo.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class DbTestCase : public QObject
{
protected:
    void setUpDb()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        UserSettings::instance().setFile(m_dir->filePath(QStringLiteral("user.ini")));
        m_io = std::make_unique<ScriptedUserIo>();
        m_path = m_dir->filePath(QStringLiteral("ads.sqlite"));
    }
    void tearDownDb()
    {
        Db().closeConnection();
        m_io.reset();
        UserSettings::instance().setFile(QString());
        m_dir.reset();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedUserIo> m_io;
    QString m_path;
};
