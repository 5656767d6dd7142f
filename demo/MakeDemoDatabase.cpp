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
#include "db/AdDatabase.h"
#include "db/AdStore.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"
#include "db/FileFunctions.h"
#include "db/SqlHelpers.h"
#include "interaction/UserIo.h"
#include "db/UserSettings.h"
#include "upkeep/AdFill.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

// Fills a scratch file beside OUTPUT and moves it into place last, so a bad input line costs the
// scratch file and not an existing OUTPUT. The exit code is 2 for wrong arguments, 1 for a failed
// schema, load or rename, and 0 otherwise.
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
    // Set before the database work starts; settingsDir belongs to main, so its folder lasts until
    // the program ends.
    UserSettings::instance().setFile(settingsDir.filePath(QStringLiteral("build.ini")));

    const QString building = output + QStringLiteral(".building");
    QFile::remove(building);
    QString error;
    if (!createDatabaseFromSchema(building, &error)) {
        err << "karvista-mkdemo: " << error << "\n";
        return 1;
    }
    int stored = 0, refused = 0;
    // Declared outside the try, so that the catch block can close it before deleting the file.
    AdDatabase db;
    try {
        QString path = building;
        db.connectToDb(path);
        if (!db.isOpen())
            throw KvError(QStringLiteral("the new database did not open"));
        {
            // The inner block ends con, the colour table and the store before AdFill runs and the
            // connection is closed.
            const QSqlDatabase con = db.connection();
            DbColorTable colors(con);
            AdStore store(db);
            // The ads and the filter rows all go in between beginPage() and endPage(). A throw on
            // the way skips endPage(), and the catch block then deletes the whole file.
            store.beginPage();
            for (const QString& line : readLines(adsFile)) {
                if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
                    continue;
                const QStringList f = line.split(QLatin1Char('|'));
                // Seven fields mean six separators, written even when price and currency are
                // empty. A line with more or fewer ends the build instead of being skipped.
                if (f.size() != 7)
                    throw KvError(QStringLiteral("bad line: ") + line);
                AdText ad(&colors);
                ad.init(f.at(6), f.at(0), f.at(1));
                // The ad is prepared before the column list below reads its phones.
                const QString prepared = ad.prepareAd();
                const QVariant nullText{QMetaType(QMetaType::QString)};
                // Values are paired with column names, so the indexes alone tie them to the line:
                // f.at(1) is the city code, f.at(3) the time stamp. An empty price becomes a null
                // double, which keeps "no price" apart from a price of 0.
                const AdStore::Outcome outcome = store.storeAd(
                    prepared, {{QStringLiteral("Newspaper"), f.at(0)},
                               {QStringLiteral("PubDate"), f.at(2).isEmpty() ? nullText : QVariant(f.at(2))},
                               {QStringLiteral("Price"), f.at(4).isEmpty() ? QVariant(QMetaType(QMetaType::Double))
                                                                           : QVariant(f.at(4).toDouble())},
                               {QStringLiteral("PriceCurrency"), f.at(5)},
                               {QStringLiteral("Phone1"), ad.phone1()},
                               {QStringLiteral("Phone2"), ad.phone2()},
                               {QStringLiteral("AddTime"), f.at(3)},
                               {QStringLiteral("CityCode"), f.at(1)}});
                // Any outcome but Stored counts as refused, so the two counters add up to the ad
                // lines handled.
                if (outcome == AdStore::Outcome::Stored)
                    ++stored;
                else
                    ++refused; // met before: the unique index keeps one
            }
            runForFirstValue(
                con,
                QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, LeftBracket, Field, Op, Value, RightBracket) "
                               "VALUES (0, 'AND', '', 'Цена', '<', '5000', ''), "
                               "(0, 'AND', '', 'Марка авто', 'LIKE', 'ВАЗ*', '')"));
            store.endPage();
        }
        // Runs after endPage(), when the whole set of ads is in the table.
        AdFill(db).run(QString());
        db.closeConnection();
    } catch (const KvError& e) {
        db.closeConnection();
        QFile::remove(building);
        err << "karvista-mkdemo: " << e.description() << "\n";
        return 1;
    }
    {
        // A connection of its own under the name "vacuum", opened after the main one is closed.
        // The braces destroy the query and the handle first, since Qt expects neither in use when
        // a connection is removed.
        QSqlDatabase con = openDbConnection(QStringLiteral("vacuum"), building, &error);
        QSqlQuery q(con);
        q.exec(QStringLiteral("VACUUM"));
    }
    closeDbConnection(QStringLiteral("vacuum"));
    // The rename fails if the target exists, so the old file is removed just before it, once the
    // new one is complete.
    QFile::remove(output);
    if (!QFile::rename(building, output)) {
        err << "karvista-mkdemo: cannot write " << output << "\n";
        return 1;
    }
    err << "karvista-mkdemo: " << stored << " ads stored, " << refused << " repeats refused\n";
    return 0;
}
