// Builds the shipped demo database: the schema and reference rows, the demo
// ads stored as the extractors store them, and their derived columns filled
// by the upkeep.
//
//   karvista-mkdemo ADS_FILE OUTPUT
//
// ADS_FILE: one ad a line, "newspaper|city code|publication date|run time
// stamp|price|currency|text" (price and currency only for ads whose site
// gives them).
#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "db/CDb.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"
#include "db/MFiles.h"
#include "db/MMain.h"
#include "db/UserIo.h"
#include "db/UserSettings.h"
#include "upkeep/AdFill.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

// Works in OUTPUT.building and renames it at the end, so a failed load leaves an existing OUTPUT
// as it was. Returns 2 for a wrong argument count, 1 when the schema, the load or the rename
// fails, and 0 otherwise.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: karvista-mkdemo ADS_FILE OUTPUT\n";
        return 2;
    }
    const QString adsFile = args.at(1);
    const QString output = QFileInfo(args.at(2)).absoluteFilePath();
    // Leave the user's own settings alone.
    QTemporaryDir settingsDir;
    UserSettings::instance().setFile(settingsDir.filePath(QStringLiteral("build.ini")));

    const QString building = output + QStringLiteral(".building");
    // A leftover from an interrupted run must not get mixed into the new database.
    QFile::remove(building);
    QString error;
    if (!CreateDatabaseFromSchema(building, &error)) {
        err << "karvista-mkdemo: " << error << "\n";
        return 1;
    }
    int stored = 0, refused = 0;
    try {
        QString path = building;
        Db().ConnectToDb(path);
        if (!Db().isOpen())
            throw KvError(QStringLiteral("the new database did not open"));
        DbColorTable colors(Db().Con());
        // One transaction holds the ads and the filter rows, which spares a commit per insert.
        Db().Con().transaction();
        for (const QString& line : ReadLines(adsFile)) {
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // Empty fields are kept, so "A|1|D|T|||text" gives seven, with price and currency
            // empty. A "|" inside the text gives eight and stops the build.
            const QStringList f = line.split(QLatin1Char('|'));
            if (f.size() != 7)
                throw KvError(QStringLiteral("bad line: ") + line);
            AdText ad(&colors);
            ad.init(f.at(6), f.at(0), f.at(1));
            ad.prepareAd();
            const QString phone1 = ad.phone1();
            const QString phone2 = ad.phone2();
            const QString text = ad.shrinkAd();
            const QVariant nullText(QMetaType(QMetaType::QString));
            try {
                // The values follow the column list, not the line: the time stamp f.at(3) comes
                // after the phones. An empty date or price goes in as a typed null, a price "5000"
                // as the number 5000.
                GetScalar(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, PubDate, Price, PriceCurrency, Phone1, "
                                         "Phone2, AddTime, CityCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {text, f.at(0), f.at(2).isEmpty() ? nullText : QVariant(f.at(2)),
                           f.at(4).isEmpty() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(f.at(4).toDouble()),
                           f.at(5), phone1, phone2, f.at(3), f.at(1)});
                ++stored;
            } catch (const KvError&) {
                // A constraint failure undoes just that INSERT in SQLite, so the transaction stays
                // open and the loop goes on.
                ++refused; // met before: the unique index keeps one
            }
        }
        GetScalar(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, LeftBracket, Field, Op, Value, RightBracket) "
                                 "VALUES (0, 'AND', '', 'Цена', '<', '5000', ''), "
                                 "(0, 'AND', '', 'Марка авто', 'LIKE', 'ВАЗ*', '')"));
        Db().Con().commit();
        // Placed after the commit, so the fill works on the stored ads.
        AdFill(Db()).run(QString());
        Db().CloseConnection();
    } catch (const KvError& e) {
        // Closed before the remove, as some platforms refuse to delete an open file.
        Db().CloseConnection();
        QFile::remove(building);
        err << "karvista-mkdemo: " << e.description() << "\n";
        return 1;
    }
    {
        // The braces end con and q before the connection is closed: Qt expects no copy or query
        // left when a connection is removed. SQLite refuses VACUUM inside a transaction, and none
        // is begun here.
        QSqlDatabase con = OpenDbConnection(QStringLiteral("vacuum"), building, &error);
        QSqlQuery q(con);
        q.exec(QStringLiteral("VACUUM"));
    }
    CloseDbConnection(QStringLiteral("vacuum"));
    // QFile::rename does not overwrite, so the old output has to go first.
    QFile::remove(output);
    if (!QFile::rename(building, output)) {
        err << "karvista-mkdemo: cannot write " << output << "\n";
        return 1;
    }
    err << "karvista-mkdemo: " << stored << " ads stored, " << refused << " repeats refused\n";
    return 0;
}
