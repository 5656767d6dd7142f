#include "cli/TruthCommand.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSqlDatabase>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fields compared, as the labels name them, in the order printed.
const QStringList kFields = {u"is_car_sale"_s, u"make"_s,      u"year"_s,    u"price"_s,
                             u"currency"_s,    u"km"_s,        u"phones"_s,  u"colour"_s,
                             u"metallic"_s,    u"corrosion"_s, u"automat"_s, u"state_bad"_s};

// A label as text: null reads as the analysis' "NULL", a list as its items
// joined by spaces, a flag as true/false.
QString labelText(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return u"NULL"_s;
    if (v.isBool())
        return v.toBool() ? u"true"_s : u"false"_s;
    if (v.isArray()) {
        QStringList parts;
        for (const auto& item : v.toArray()) {
            QString p = item.toString();
            // A number with no known code is written as its digits alone.
            if (p.startsWith(u"()"))
                p.remove(0, 2);
            parts.append(p);
        }
        return parts.join(u' ');
    }
    return v.toString();
}

// Whether the model begins with the labelled make as a whole part: the make
// up to a "-" or the end ("MERCEDES-BENZ-E" has the make MERCEDES-BENZ; a
// space in a label reads as the hyphen the model writes).
bool makeAgrees(const QString& make, const QString& model)
{
    QString m = make;
    m.replace(u' ', u'-');
    if (m.isEmpty())
        return model.isEmpty() || model.section(u'-', 0, 0).isEmpty();
    return model == m || model.startsWith(m + u'-');
}

// Must spell the two values as labelText does, since the comparison is between strings.
QString flag(bool b)
{
    return b ? u"true"_s : u"false"_s;
}

// What the analysis reads from one ad, field by field, as karvista-cli
// analyse computes it: the sale test on one object, the properties on another.
QMap<QString, QString> reading(const QString& text, const QString& newspaper, const QString& city,
                               const ColorTable* colors)
{
    QMap<QString, QString> r;
    AdText test(colors);
    test.init(text, newspaper, city);
    r.insert(u"is_car_sale"_s, flag(test.isAutoAd()));

    AdText ad(colors);
    ad.init(text, newspaper, city);
    const QString model = ad.model();
    // The whole model: the make is compared with its beginning (makeAgrees).
    r.insert(u"make"_s, model);
    r.insert(u"price"_s, ad.price());
    r.insert(u"currency"_s, ad.priceCurrency());
    r.insert(u"year"_s, ad.year());
    r.insert(u"km"_s, ad.distance());
    const QString state = ad.state();
    r.insert(u"state_bad"_s, flag(state == u"не на ходу" || state == u"не рабочее" || state == u"авар."));
    r.insert(u"colour"_s, ad.color());
    r.insert(u"metallic"_s, flag(ad.metallic()));
    r.insert(u"corrosion"_s, flag(ad.corrosion()));
    r.insert(u"automat"_s, flag(ad.automat()));
    QStringList phones;
    for (const QString& p : {ad.phone1(), ad.phone2()}) {
        if (!p.isEmpty())
            phones.append(p);
    }
    r.insert(u"phones"_s, phones.join(u' '));
    return r;
}

struct Tally
{
    int agree = 0;
    int total = 0;
};

// Two of three gives "66.7%". With nothing counted a dash is shown and the division avoided.
QString percent(const Tally& t)
{
    if (t.total == 0)
        return u"-"_s;
    return QString::number(100.0 * t.agree / t.total, 'f', 1) + u'%';
}

} // namespace

QString TruthCommand::name() const
{
    return u"truth"_s;
}

QString TruthCommand::description() const
{
    return u"согласие анализа с файлом размеченных объявлений (ФАЙЛ [--db ФАЙЛ] [--misses])"_s;
}

int TruthCommand::execute(const QStringList& args, CliStreams& streams)
{
    const QString me = u"karvista-cli truth"_s;
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addPositionalArgument(u"ФАЙЛ"_s, u"размеченные объявления, по объекту JSON в строке"_s);
    const QCommandLineOption dbOption(u"db"_s, u"база данных, таблица цветов которой называет цвета"_s, u"ФАЙЛ"_s);
    const QCommandLineOption missesOption(u"misses"_s,
                                          u"перечислить также каждое поле, прочитанное не так, как размечено"_s);
    parser.addOptions({dbOption, missesOption});
    if (const int rc = parseCommandLine(parser, args, me, streams, true); rc >= 0)
        return rc;
    if (parser.positionalArguments().size() != 1) {
        streams.err << me << ": укажите один файл размеченных объявлений\n";
        return 2;
    }
    const QString path = parser.positionalArguments().first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        streams.err << me << ": не удалось прочитать " << path << ": " << file.errorString() << "\n";
        return 2;
    }

    // The colour table of --db, else of the shipped demo database, else none
    // (as karvista-cli analyse has it).
    const QString dbPath = parser.isSet(dbOption) ? parser.value(dbOption) : shippedDemoDatabase();
    const QString connection = u"karvista-cli-truth"_s;
    std::optional<DbColorTable> dbColors;
    if (!dbPath.isEmpty()) {
        QString error;
        QSqlDatabase con = openDbConnection(connection, dbPath, &error);
        // A damaged or busy file is refused as every command refuses it.
        bool notDatabase = true;
        if (con.isValid() && !databaseFileUsable(con, dbPath, &error, &notDatabase)) {
            con = QSqlDatabase();
            closeDbConnection(connection);
            if (notDatabase) {
                streams.err << me << ": не удалось прочитать таблицу цветов из " << dbPath << ": " << error << "\n";
                return CliUsage;
            }
            streams.err << me << ": " << error << "\n";
            return CliFailed;
        }
        if (con.isValid()) {
            dbColors.emplace(con);
            dbColors->lookup(QString());
            error = dbColors->errorString();
        }
        if (!error.isEmpty()) {
            dbColors.reset();
            con = QSqlDatabase();
            closeDbConnection(connection);
            streams.err << me << ": не удалось прочитать таблицу цветов из " << dbPath << ": " << error << "\n";
            return 2;
        }
    }
    const ColorTable* colors = dbColors ? &*dbColors : nullptr;

    QStringList styles;                        // in the order they first appear
    QMap<QString, QMap<QString, Tally>> tally; // field -> style ("" for all) -> counts
    bool failed = false;
    int lineNo = 0;
    // A failed write of a miss ends the reading (the tool says why).
    while (!file.atEnd() && streams.out.status() == QTextStream::Ok) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty())
            continue;
        auto bad = [&](const QString& why) {
            streams.err << me << ": " << path << ":" << lineNo << ": " << why << "\n";
            failed = true;
        };
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            bad(u"ошибка JSON: "_s + parseError.errorString());
            continue;
        }
        const QJsonObject obj = doc.object();
        if (!obj.value(u"ad"_s).isString() || !obj.value(u"truth"_s).isObject()) {
            bad(u"в строке должен быть объект с текстом \"ad\" и объектом \"truth\""_s);
            continue;
        }
        const QJsonObject truth = obj.value(u"truth"_s).toObject();
        const QString style = obj.value(u"style"_s).toString(u"-"_s);
        if (!styles.contains(style))
            styles.append(style);
        QMap<QString, QString> got;
        try {
            got = reading(obj.value(u"ad"_s).toString(), obj.value(u"newspaper"_s).toString(),
                          obj.value(u"city"_s).toString(), colors);
        } catch (const KvError& e) {
            bad(u"анализ не удался: "_s + e.description());
            continue;
        }
        for (const QString& field : kFields) {
            if (!truth.contains(field))
                continue;
            const QString want = labelText(truth.value(field));
            const QString have = got.value(field);
            const bool same = field == u"make" ? makeAgrees(want, have) : want == have;
            for (const QString& s : {QString(), style}) {
                Tally& t = tally[field][s];
                ++t.total;
                t.agree += same ? 1 : 0;
            }
            if (!same && parser.isSet(missesOption)) {
                QJsonObject miss{{u"id"_s, obj.value(u"id"_s)}, {u"style"_s, style},
                                 {u"field"_s, field},           {u"truth"_s, want},
                                 {u"analysis"_s, have},         {u"ad"_s, obj.value(u"ad"_s)}};
                streams.out << QString::fromUtf8(QJsonDocument(miss).toJson(QJsonDocument::Compact)) << "\n";
            }
        }
    }
    if (dbColors) {
        dbColors.reset();
        closeDbConnection(connection);
    }

    QStringList head = {u"field"_s.leftJustified(12), u"all"_s.rightJustified(16)};
    for (const QString& s : styles)
        head.append(s.rightJustified(16));
    streams.out << head.join(QString()) << "\n";
    for (const QString& field : kFields) {
        if (!tally.contains(field))
            continue;
        QString row = field.leftJustified(12);
        for (const QString& s : QStringList{QString()} + styles) {
            const Tally t = tally[field].value(s);
            row += (QString::number(t.agree) + u'/' + QString::number(t.total) + u' ' + percent(t).rightJustified(6))
                       .rightJustified(16);
        }
        streams.out << row << "\n";
    }
    return failed ? 1 : 0;
}
