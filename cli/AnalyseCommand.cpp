#include "cli/AnalyseCommand.h"

#include "analysis/AdText.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>

#include <cstring>
#include <optional>
#include <string>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Appends s to out as a JSON string in UTF-8. Control characters and lone
// surrogates are escaped so that nothing is lost on the way.
void appendJson(QByteArray& out, QStringView s)
{
    const char16_t* d = s.utf16();
    const qsizetype n = s.size();
    // At most six bytes for a character (an escape), written through a pointer.
    const qsizetype start = out.size();
    out.resize(start + 6 * n + 2);
    char* o = out.data() + start;
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](char16_t c) {
        *o++ = '\\';
        *o++ = 'u';
        *o++ = hex[(c >> 12) & 15];
        *o++ = hex[(c >> 8) & 15];
        *o++ = hex[(c >> 4) & 15];
        *o++ = hex[c & 15];
    };
    *o++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *o++ = char(c);
                continue;
            }
            switch (c) {
            case u'"':
                *o++ = '\\';
                *o++ = '"';
                break;
            case u'\\':
                *o++ = '\\';
                *o++ = '\\';
                break;
            case u'\n':
                *o++ = '\\';
                *o++ = 'n';
                break;
            case u'\r':
                *o++ = '\\';
                *o++ = 'r';
                break;
            case u'\t':
                *o++ = '\\';
                *o++ = 't';
                break;
            default:
                escape(c);
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
            const char32_t u = QChar::surrogateToUcs4(c, d[i + 1]);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            escape(c); // a lone surrogate
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    out.truncate(o - out.constData());
}

// What the JSON reader found wrong, in the words of the other messages.
QString jsonErrorText(QJsonParseError::ParseError error)
{
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return u"объект не закрыт"_s;
    case QJsonParseError::MissingNameSeparator:
        return u"нет двоеточия после имени"_s;
    case QJsonParseError::UnterminatedArray:
        return u"массив не закрыт"_s;
    case QJsonParseError::MissingValueSeparator:
        return u"нет запятой между значениями"_s;
    case QJsonParseError::IllegalValue:
        return u"недопустимое значение"_s;
    case QJsonParseError::TerminationByNumber:
        return u"текст обрывается на числе"_s;
    case QJsonParseError::IllegalNumber:
        return u"недопустимое число"_s;
    case QJsonParseError::IllegalEscapeSequence:
        return u"недопустимая escape-последовательность"_s;
    case QJsonParseError::IllegalUTF8String:
        return u"недопустимая последовательность UTF-8"_s;
    case QJsonParseError::UnterminatedString:
        return u"текст в кавычках не закрыт"_s;
    case QJsonParseError::MissingObject:
        return u"ожидался объект"_s;
    case QJsonParseError::DeepNesting:
        return u"слишком глубокая вложенность"_s;
    case QJsonParseError::DocumentTooLarge:
        return u"документ слишком велик"_s;
    case QJsonParseError::GarbageAtEnd:
        return u"лишние символы в конце"_s;
    case QJsonParseError::NoError:
        break;
    }
    return u"ошибка разбора"_s;
}

// A key of an answer as ",\"name\":".
std::string keyText(const char* name)
{
    return ",\"" + std::string(name) + "\":";
}

QByteArray errorLine(const QString& message)
{
    QByteArray r = "{\"error\":";
    appendJson(r, message);
    r += '}';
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

// The fields of a line in the shape every writer of ad lines uses: one
// object whose values are all plain texts (no escapes, no control
// characters), "ad" present, no field named twice, valid UTF-8. False for
// anything else, which the JSON reader then reads (and names what is wrong).
bool plainFields(const QByteArray& line, QString& ad, QString& newspaper, QString& city)
{
    const char* s = line.constData();
    const qsizetype n = line.size();
    qsizetype i = 0;
    auto space = [&] {
        while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    };
    // A text from its opening quote: its bytes [from, to), i after the closing quote.
    auto text = [&](qsizetype& from, qsizetype& to) {
        if (i >= n || s[i] != '"')
            return false;
        from = ++i;
        while (i < n && s[i] != '"') {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '\\' || c < 0x20)
                return false;
            ++i;
        }
        if (i >= n)
            return false;
        to = i++;
        return true;
    };
    space();
    if (i >= n || s[i] != '{')
        return false;
    ++i;
    bool seen[3] = {};
    QString* target[3] = {&ad, &newspaper, &city};
    space();
    if (i < n && s[i] == '}')
        return false; // no "ad"
    for (;;) {
        space();
        qsizetype keyFrom = 0, keyTo = 0, valueFrom = 0, valueTo = 0;
        if (!text(keyFrom, keyTo))
            return false;
        space();
        if (i >= n || s[i] != ':')
            return false;
        ++i;
        space();
        if (!text(valueFrom, valueTo))
            return false;
        const QByteArrayView key(s + keyFrom, keyTo - keyFrom);
        const int k = key == "ad" ? 0 : key == "newspaper" ? 1 : key == "city" ? 2 : -1;
        if (k >= 0) {
            if (seen[k])
                return false;
            seen[k] = true;
            *target[k] = QString::fromUtf8(s + valueFrom, valueTo - valueFrom);
            // Bytes that are no UTF-8 are the reader's to handle.
            if (target[k]->contains(QChar::ReplacementCharacter))
                return false;
        }
        space();
        if (i < n && s[i] == ',') {
            ++i;
            continue;
        }
        if (i < n && s[i] == '}') {
            ++i;
            break;
        }
        return false;
    }
    space();
    if (i != n || !seen[0])
        return false;
    if (!seen[1])
        newspaper.clear();
    if (!seen[2])
        city.clear();
    return true;
}

// One output line for one input line; throws what the analysis throws.
// cutLength: set to the ad's length when it is longer than the analysis reads.
QByteArray analyseLine(const QByteArray& line, const ColorTable* colors, qsizetype& cutLength)
{
    QString adText, newspaper, city;
    if (!plainFields(line, adText, newspaper, city)) {
        QJsonParseError parseError;
        QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        // Bytes that are no UTF-8 read as replacement characters, as a text
        // stream decodes them.
        if (parseError.error == QJsonParseError::IllegalUTF8String)
            doc = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw KvError(u"неверный JSON: "_s + jsonErrorText(parseError.error) + u" (символ "_s +
                          QString::number(parseError.offset + 1) + u")"_s);
        if (!doc.isObject())
            throw KvError(u"строка должна содержать объект JSON"_s);
        const QJsonObject obj = doc.object();
        auto field = [&](const QString& key, bool required) {
            const QJsonValue v = obj.value(key);
            if (v.isUndefined() && !required)
                return QString();
            if (!v.isString())
                throw KvError(u"значение «"_s + key + u"» должно быть текстом"_s);
            return v.toString();
        };
        adText = field(u"ad"_s, true);
        newspaper = field(u"newspaper"_s, false);
        city = field(u"city"_s, false);
    }
    if (adText.size() > AdText::kMaxAdLength)
        cutLength = adText.size();

    QByteArray out;
    out.reserve(6 * adText.size() + 1024);
    // Bytes go in by copying into room made at the end: an answer is a few
    // dozen small pieces, and each append of its own costs more than the copy.
    auto bytes = [&](const char* s, qsizetype n) {
        const qsizetype at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, s, static_cast<std::size_t>(n));
    };
    auto flag = [&](bool on) { on ? bytes("true", 4) : bytes("false", 5); };
    // Each key as ",\"Key\":"; the first of an answer opens it with "{" instead.
    auto add = [&](const std::string& key) {
        if (out.isEmpty()) {
            bytes("{", 1);
            bytes(key.data() + 1, qsizetype(key.size()) - 1);
        } else {
            bytes(key.data(), qsizetype(key.size()));
        }
    };
    static const std::string kPrepareAd = keyText("PrepareAd"), kShrinkAd = keyText("ShrinkAd"),
                             kIsAutoAd = keyText("IsAutoAd");

    AdText prepared(colors);
    prepared.init(adText, newspaper, city);
    add(kPrepareAd);
    appendJson(out, prepared.prepareAd());
    add(kShrinkAd);
    appendJson(out, prepared.shrinkAd());

    AdText test(colors);
    test.init(adText, newspaper, city);
    add(kIsAutoAd);
    flag(test.isAutoAd());

    AdText ad(colors);
    ad.init(adText, newspaper, city);
    struct Column
    {
        std::string key;
        int index;
    };
    static const std::vector<Column> columns = [] {
        std::vector<Column> list;
        for (const char* name :
             {"Model",     "Price",        "PriceCurrency", "Year",      "Distance", "State",   "Color",
              "ColorDesc", "ColorExample", "Metallic",      "Corrosion", "Injector", "Automat", "Farkop",
              "MulTLock",  "CenterLock",   "Tonic",         "AntiNoise", "Phone1",   "Phone2"})
            list.push_back({keyText(name), AdText::propertyIndex(QString::fromLatin1(name))});
        return list;
    }();
    for (const Column& column : columns) {
        const QVariant v = ad.property(column.index);
        add(column.key);
        if (v.typeId() == QMetaType::Bool)
            flag(v.toBool());
        else
            appendJson(out, v.toString());
    }
    bytes("}", 1);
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
    if (const int rc = parseCommandLine(parser, args, u"karvista-cli analyse"_s, streams); rc >= 0)
        return rc;

    // The colour table of --db, else of the shipped demo database, else none.
    const QString path = parser.isSet(dbOption) ? parser.value(dbOption) : shippedDemoDatabase();
    const QString connection = u"karvista-cli-analyse"_s;
    std::optional<DbColorTable> dbColors;
    if (!path.isEmpty()) {
        QString error;
        QSqlDatabase con = openDbConnection(connection, path, &error);
        // A damaged or busy file is refused as every command refuses it.
        bool notDatabase = true;
        if (con.isValid() && !databaseFileUsable(con, path, &error, &notDatabase)) {
            con = QSqlDatabase();
            closeDbConnection(connection);
            if (notDatabase) {
                streams.err << "analyse: не удалось прочитать таблицу цветов из " << path << ": " << error << "\n";
                return CliUsage;
            }
            streams.err << "analyse: " << error << "\n";
            return CliFailed;
        }
        if (con.isValid()) {
            dbColors.emplace(con);
            dbColors->lookup(QString()); // reads the rows now, so that a missing table shows here
            error = dbColors->errorString();
        }
        if (!error.isEmpty()) {
            dbColors.reset();
            con = QSqlDatabase();
            closeDbConnection(connection);
            streams.err << "analyse: не удалось прочитать таблицу цветов из " << path << ": " << error << "\n";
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
    QByteArray pending; // read, not yet handed out from consumed on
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
    // The answers as UTF-8 straight to the output device when there is one,
    // in large writes (or one a line, see above); else through the stream.
    // A write that fails (a full disk, a reader gone) ends the reading: the
    // stream is marked failed and the tool says so.
    QIODevice* output = streams.out.device();
    QByteArray written;
    auto send = [&](bool now) {
        if (written.isEmpty())
            return;
        if (output) {
            bool ok = output->write(written) == written.size();
            if (ok && now)
                if (auto* file = qobject_cast<QFileDevice*>(output))
                    ok = file->flush();
            if (!ok)
                streams.out.setStatus(QTextStream::WriteFailed);
        } else {
            streams.out << QString::fromUtf8(written);
            if (now)
                streams.out.flush();
        }
        written.clear();
    };
    QByteArray line;
    while (outputWritten(streams) && nextLine(line)) {
        ++lineNumber;
        QByteArray result;
        qsizetype cutLength = 0;
        try {
            result = analyseLine(line, colors, cutLength);
            if (cutLength > 0)
                streams.err << "karvista-cli analyse: строка " << lineNumber << ": в объявлении " << cutLength
                            << " символов; анализируются первые " << AdText::kMaxAdLength << "\n";
        } catch (const KvError& e) {
            result = errorLine(e.description());
            failed = true;
        } catch (const std::exception& e) {
            result = errorLine(QString::fromUtf8(e.what()));
            failed = true;
        }
        written += result;
        written += '\n';
        // A program that talks with this one line by line gets each answer
        // at once; a file read from start to end is answered in large writes.
        if (flushEachLine || written.size() >= (1 << 16))
            send(flushEachLine);
    }
    send(true);
    if (dbColors) {
        dbColors.reset();
        closeDbConnection(connection);
    }
    return failed ? 1 : 0;
}
