#include "cli/AnalyseCommand.h"

#include "analysis/CAd.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>

#include <optional>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Appends s to out as a JSON string.
void appendJson(QString& out, QStringView s)
{
    out += u'"';
    const QChar* d = s.data();
    const qsizetype n = s.size();
    qsizetype from = 0; // written up to here
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF))
            continue;
        // Control characters and lone surrogates are escaped so that
        // nothing is lost on the way to UTF-8.
        if (QChar::isHighSurrogate(c) && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        out += s.mid(from, i - from);
        from = i + 1;
        switch (c) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            out += u"\\u"_s + QString::number(c, 16).rightJustified(4, u'0');
        }
    }
    out += s.mid(from);
    out += u'"';
}

QString jsonString(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    appendJson(r, s);
    return r;
}

// Whether the input may come from a program that waits for each answer
// (a terminal or a pipe) rather than from a file or a text in memory.
bool answersEachLine(QTextStream& in)
{
    auto* file = qobject_cast<QFile*>(in.device());
    if (!file)
        return in.device() != nullptr;
    struct stat st;
    if (file->handle() < 0 || fstat(file->handle(), &st) != 0)
        return true;
    return !S_ISREG(st.st_mode);
}

// One output line for one input line; throws what the analysis throws.
// cutLength: set to the ad's length when it is longer than the analysis reads.
QString analyseLine(const QByteArray& line, const ColorTable* colors, qsizetype& cutLength)
{
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    // Bytes that are no UTF-8 read as replacement characters, as a text
    // stream decodes them.
    if (parseError.error == QJsonParseError::IllegalUTF8String)
        doc = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &parseError);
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
    if (adText.size() > CAd::kMaxAdLength)
        cutLength = adText.size();

    QString out;
    out.reserve(2 * adText.size() + 512);
    out += u'{';
    auto add = [&](QStringView key) {
        if (out.size() > 1)
            out += u',';
        out += u'"';
        out += key;
        out += u"\":"_s;
    };

    CAd prepared(colors);
    prepared.Init(adText, newspaper, city);
    add(u"PrepareAd");
    appendJson(out, prepared.PrepareAd());
    add(u"ShrinkAd");
    appendJson(out, prepared.ShrinkAd());

    CAd test(colors);
    test.Init(adText, newspaper, city);
    add(u"IsAutoAd");
    out += test.IsAutoAd() ? u"true"_s : u"false"_s;

    CAd ad(colors);
    ad.Init(adText, newspaper, city);
    struct Column
    {
        QString name;
        int index;
    };
    static const std::vector<Column> columns = [] {
        std::vector<Column> list;
        for (const char* name : {"Model", "Price", "PriceCurrency", "Year", "Distance", "State", "Color",
                                 "ColorDesc", "ColorExample", "Metallic", "Corrosion", "Injector", "Automat",
                                 "Farkop", "MulTLock", "CenterLock", "Tonic", "AntiNoise", "Phone1", "Phone2"}) {
            const QString n = QString::fromLatin1(name);
            list.push_back({n, CAd::PropertyIndex(n)});
        }
        return list;
    }();
    for (const Column& column : columns) {
        const QVariant v = ad.Property(column.index);
        add(column.name);
        if (v.typeId() == QMetaType::Bool)
            out += v.toBool() ? u"true"_s : u"false"_s;
        else
            appendJson(out, v.toString());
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
            streams.err << "karvista-cli analyse: cannot read the colour table of " << path << ": " << error << "\n";
            return 2;
        }
    }
    const ColorTable* colors = dbColors ? &*dbColors : nullptr;

    bool failed = false;
    const bool flushEachLine = answersEachLine(streams.in);
    // The lines as bytes straight from the input device when there is one
    // (the JSON reader takes UTF-8), else from the text stream.
    QIODevice* device = streams.in.device();
    qsizetype lineNumber = 0;
    QByteArray pending;      // read, not yet handed out from consumed on
    qsizetype consumed = 0;
    bool ended = false;
    auto nextLine = [&](QByteArray& bytes) {
        if (!device) {
            QString text;
            if (!streams.in.readLineInto(&text))
                return false;
            bytes = text.toUtf8();
            return true;
        }
        // Read in large blocks (the standard input is unbuffered); a read
        // returns as soon as some bytes have come, so a program that writes
        // one line and waits gets its answer.
        for (;;) {
            const qsizetype end = pending.indexOf('\n', consumed);
            if (end >= 0) {
                bytes = pending.mid(consumed, end + 1 - consumed);
                consumed = end + 1;
                break;
            }
            if (ended) {
                if (consumed >= pending.size())
                    return false;
                bytes = pending.mid(consumed);
                consumed = pending.size();
                break;
            }
            const QByteArray block = device->read(1 << 16);
            if (block.isEmpty()) {
                ended = true;
                continue;
            }
            pending.remove(0, consumed);
            consumed = 0;
            pending += block;
        }
        // A byte order mark opening the input goes, as the text stream drops it.
        if (lineNumber == 0 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return true;
    };
    QByteArray line;
    while (nextLine(line)) {
        ++lineNumber;
        QString result;
        qsizetype cutLength = 0;
        try {
            result = analyseLine(line, colors, cutLength);
            if (cutLength > 0)
                streams.err << "karvista-cli analyse: line " << lineNumber << ": the ad has " << cutLength
                            << " characters; the analysis reads the first " << CAd::kMaxAdLength << "\n";
        } catch (const KvError& e) {
            result = u"{\"error\":"_s + jsonString(e.description()) + u'}';
            failed = true;
        } catch (const std::exception& e) {
            result = u"{\"error\":"_s + jsonString(QString::fromUtf8(e.what())) + u'}';
            failed = true;
        }
        streams.out << result << '\n';
        // A program that talks with this one line by line gets each answer
        // at once; a file read from start to end is answered in large writes.
        if (flushEachLine)
            streams.out.flush();
    }
    streams.out.flush();
    if (dbColors) {
        dbColors.reset();
        CloseDbConnection(connection);
    }
    return failed ? 1 : 0;
}
