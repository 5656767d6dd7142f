#include "cli/AnalyseCommand.h"

#include "analysis/CAd.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QString jsonString(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    r += u'"';
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        switch (c.unicode()) {
        case u'"':
            r += u"\\\""_s;
            break;
        case u'\\':
            r += u"\\\\"_s;
            break;
        case u'\n':
            r += u"\\n"_s;
            break;
        case u'\r':
            r += u"\\r"_s;
            break;
        case u'\t':
            r += u"\\t"_s;
            break;
        default: {
            // Control characters and lone surrogates are escaped so that
            // nothing is lost on the way to UTF-8.
            const bool pairHigh = c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
            const bool pairLow = c.isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate();
            if (c.unicode() < 0x20 || (c.isSurrogate() && !pairHigh && !pairLow))
                r += u"\\u"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0');
            else
                r += c;
        }
        }
    }
    r += u'"';
    return r;
}

// One output line for one input line; throws what the analysis throws.
QString analyseLine(const QString& line, const ColorTable* colors)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw KvError(u"invalid JSON: "_s + parseError.errorString());
    if (!doc.isObject())
        throw KvError(u"a line must hold a JSON object"_s);
    const QJsonObject obj = doc.object();
    auto field = [&](const QString& key, bool required) {
        const QJsonValue v = obj.value(key);
        if (v.isUndefined() && !required)
            return QString();
        if (!v.isString())
            throw KvError(u"\""_s + key + u"\" must be a text"_s);
        return v.toString();
    };
    const QString adText = field(u"ad"_s, true);
    const QString newspaper = field(u"newspaper"_s, false);
    const QString city = field(u"city"_s, false);

    QString out = u"{"_s;
    auto add = [&](const QString& key, const QString& jsonValue) {
        if (out.size() > 1)
            out += u',';
        out += jsonString(key) + u':' + jsonValue;
    };

    CAd prepared(colors);
    prepared.Init(adText, newspaper, city);
    add(u"PrepareAd"_s, jsonString(prepared.PrepareAd()));
    add(u"ShrinkAd"_s, jsonString(prepared.ShrinkAd()));

    CAd test(colors);
    test.Init(adText, newspaper, city);
    add(u"IsAutoAd"_s, test.IsAutoAd() ? u"true"_s : u"false"_s);

    CAd ad(colors);
    ad.Init(adText, newspaper, city);
    static const QStringList columns = {
        u"Model"_s,   u"Price"_s,     u"PriceCurrency"_s, u"Year"_s,    u"Distance"_s,   u"State"_s,  u"Color"_s,
        u"ColorDesc"_s, u"ColorExample"_s, u"Metallic"_s, u"Corrosion"_s, u"Injector"_s, u"Automat"_s, u"Farkop"_s,
        u"MulTLock"_s, u"CenterLock"_s, u"Tonic"_s,       u"AntiNoise"_s, u"Phone1"_s,   u"Phone2"_s,
    };
    for (const QString& column : columns) {
        const QVariant v = ad.Property(column);
        if (v.typeId() == QMetaType::Bool)
            add(column, v.toBool() ? u"true"_s : u"false"_s);
        else
            add(column, jsonString(v.toString()));
    }
    out += u'}';
    return out;
}

} // namespace

QString AnalyseCommand::name() const
{
    return u"analyse"_s;
}

QString AnalyseCommand::description() const
{
    return u"анализировать тексты объявлений, поданные строками JSON на стандартный ввод"_s;
}

int AnalyseCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption dbOption(u"db"_s, u"база данных, чья таблица tblColors называет цвета"_s, u"ФАЙЛ"_s);
    parser.addOption(dbOption);
    if (const int rc = ParseCommandLine(parser, args, u"karvista-cli analyse"_s, streams); rc >= 0)
        return rc;

    // The colour table of --db, else of the shipped demo database, else none.
    const QString path = parser.isSet(dbOption) ? parser.value(dbOption) : ShippedDemoDatabase();
    const QString connection = u"karvista-cli-analyse"_s;
    std::optional<DbColorTable> dbColors;
    if (!path.isEmpty()) {
        QString error;
        QSqlDatabase con = OpenDbConnection(connection, path, &error);
        if (con.isValid()) {
            dbColors.emplace(con);
            dbColors->lookup(QString()); // reads the rows now, so that a missing table shows here
            error = dbColors->errorString();
        }
        if (!error.isEmpty()) {
            dbColors.reset();
            con = QSqlDatabase();
            CloseDbConnection(connection);
            streams.err << "analyse: не удалось прочитать таблицу цветов из " << path << ": " << error << "\n";
            return 2;
        }
    }
    const ColorTable* colors = dbColors ? &*dbColors : nullptr;

    bool failed = false;
    QString line;
    while (streams.in.readLineInto(&line)) {
        QString result;
        try {
            result = analyseLine(line, colors);
        } catch (const KvError& e) {
            result = u"{\"error\":"_s + jsonString(e.description()) + u'}';
            failed = true;
        } catch (const std::exception& e) {
            result = u"{\"error\":"_s + jsonString(QString::fromUtf8(e.what())) + u'}';
            failed = true;
        }
        streams.out << result << '\n';
        streams.out.flush();
    }
    if (dbColors) {
        dbColors.reset();
        CloseDbConnection(connection);
    }
    return failed ? 1 : 0;
}
