#include "cli/AnalyseCommand.h"

#include "analysis/CAd.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "analysis/MNumbers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// tblColors of a database file, read-only, one bound query per lookup.
class FileColorTable : public ColorTable
{
public:
    ~FileColorTable() override
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        if (m_db)
            sqlite3_close(m_db);
    }

    bool open(const QString& path, QString* error)
    {
        if (!QFileInfo::exists(path)) {
            *error = u"no such file: "_s + path;
            return false;
        }
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_db, "SELECT ColorDesc, ColorExample, Metallic FROM tblColors WHERE ColorName=?",
                                  -1, &m_stmt, nullptr)
                != SQLITE_OK) {
            *error = path + u": "_s + QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
            return false;
        }
        return true;
    }

    std::optional<ColorRow> lookup(const QString& name) const override
    {
        sqlite3_reset(m_stmt);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(m_stmt, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            throw KvError(QString::fromUtf8(sqlite3_errmsg(m_db)), KvError::Database);
        ColorRow row;
        if (const auto* desc = sqlite3_column_text(m_stmt, 0))
            row.colorDesc = QString::fromUtf8(reinterpret_cast<const char*>(desc));
        if (sqlite3_column_type(m_stmt, 1) != SQLITE_NULL)
            row.colorExample = MNumbers::ShortestTextC(sqlite3_column_double(m_stmt, 1));
        row.metallic = sqlite3_column_type(m_stmt, 2) != SQLITE_NULL && sqlite3_column_int64(m_stmt, 2) != 0;
        return row;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// The shipped demo database, if there is one.
QString demoDatabase()
{
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + u"/DemoDatabase.sqlite"_s, dir + u"/../share/karvista/DemoDatabase.sqlite"_s}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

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
    return u"analyse ad texts given as JSON lines on standard input"_s;
}

int AnalyseCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption dbOption(u"db"_s, u"database whose tblColors names the colours"_s, u"FILE"_s);
    const QCommandLineOption helpOption({u"h"_s, u"help"_s}, u"show this help"_s);
    parser.addOption(dbOption);
    parser.addOption(helpOption);
    if (!parser.parse(args)) {
        streams.err << "karvista-cli analyse: " << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(helpOption)) {
        streams.out << parser.helpText();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        streams.err << "karvista-cli analyse: unexpected argument '" << parser.positionalArguments().first()
                    << "'\n";
        return 2;
    }

    FileColorTable fileColors;
    const ColorTable* colors = nullptr;
    const QString path = parser.isSet(dbOption) ? parser.value(dbOption) : demoDatabase();
    if (!path.isEmpty()) {
        QString error;
        if (!fileColors.open(path, &error)) {
            streams.err << "karvista-cli analyse: cannot read the colour table: " << error << "\n";
            return 2;
        }
        colors = &fileColors;
    }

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
    return failed ? 1 : 0;
}
