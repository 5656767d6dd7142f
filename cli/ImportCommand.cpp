#include "cli/ImportCommand.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ExtractDates.h"
#include "db/AdStore.h"
#include "extract/HeadlessHost.h"
#include "extract/ListingWalk.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"
#include "upkeep/AdFill.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// Loads url (or, with a link index, clicks that link) and waits for the page.
bool waitForLoad(QWebEnginePage& page, const std::function<void()>& trigger, int timeoutMs = 60000)
{
    QEventLoop loop;
    bool ok = false;
    bool finished = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool result) {
        ok = result;
        finished = true;
        loop.quit();
    });
    trigger();
    timer.start(timeoutMs);
    if (!finished)
        loop.exec();
    QObject::disconnect(connection);
    return finished && ok;
}

// An address with a scheme of the web: loaded as a page whatever its ending.
bool isWebAddress(const QString& source)
{
    static const QRegularExpression scheme(QStringLiteral("^(https?|ftp)://"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(source).hasMatch();
}

// The media type of the page shown ("text/html", "text/plain", ...).
QString contentType(QWebEnginePage& page)
{
    QEventLoop loop;
    QString type;
    bool done = false;
    page.runJavaScript(QStringLiteral("document.contentType"), [&](const QVariant& result) {
        type = result.toString();
        done = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return type;
}

// The text of the page shown, line by line.
QStringList plainTextLines(QWebEnginePage& page)
{
    QEventLoop loop;
    QString text;
    bool done = false;
    page.toPlainText([&](const QString& result) {
        text = result;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QUrl sourceUrl(const QString& source)
{
    const QFileInfo file(source);
    if (file.exists())
        return QUrl::fromLocalFile(file.absoluteFilePath());
    return QUrl::fromUserInput(source);
}

} // namespace

int ImportCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Файл базы данных."), QStringLiteral("ФАЙЛ"));
    const QCommandLineOption allPages(QStringLiteral("all-pages"),
                                      QStringLiteral("Проходить и по следующим страницам списка."));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Открыть базу данных другой версии."));
    // Read by main() before the browser starts; listed here for the help.
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Показывать сообщения встроенного браузера (или KARVISTA_VERBOSE=1)."));
    parser.addOptions({db, allPages, force, verbose});
    parser.addPositionalArgument(QStringLiteral("ИСТОЧНИК"),
                                 QStringLiteral("Адрес веб-страницы, HTML-файл или текстовый файл."));
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("import"), streams, true); rc >= 0)
        return rc;
    if (parser.positionalArguments().isEmpty() || !parser.isSet(db)) {
        streams.err << "import: использование: import --db ФАЙЛ [--all-pages] ИСТОЧНИК...\n";
        return 2;
    }
    ConsoleUserIo io(streams.err);
    if (const int opened = openDatabaseForTool(Db(), parser.value(db), parser.isSet(force), io, streams.err);
        opened != 0)
        return opened;

    QWebEngineProfile profile; // off the record: nothing of the pages is kept
    QWebEnginePage page(&profile);
    AdStore store(Db());
    HeadlessHost host(&page, store);
    AnyPageExtractor extractor(&host);
    const QString stamp = addTimeText(ExtractorBase::now());
    extractor.setAddTime(stamp);

    int rc = 0;
    long long storedTotal = 0;
    bool storeFailed = false;
    for (const QString& source : parser.positionalArguments()) {
        QUrl url;
        extractor.setTextFilePath(QString());
        const bool web = isWebAddress(source);
        if (!web && source.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
            try {
                const QString path = source.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
                                         ? QUrl(source).toLocalFile()
                                         : QFileInfo(source).absoluteFilePath();
                url = QUrl::fromLocalFile(textFileToHtml(path));
                extractor.setTextFilePath(path);
            } catch (const std::exception& e) {
                streams.err << "import: " << source << ": " << QString::fromUtf8(e.what()) << "\n";
                rc = 1;
                continue;
            }
        } else {
            url = sourceUrl(source);
        }
        if (!url.isValid() || !waitForLoad(page, [&] { page.load(url); })) {
            streams.err << "import: " << source << ": страница не загрузилась\n";
            rc = 1;
            continue;
        }
        // A plain-text answer is converted like a text file.
        if (web && contentType(page) == QLatin1String("text/plain")) {
            try {
                const QStringList lines = plainTextLines(page);
                const QUrl converted = QUrl::fromLocalFile(textLinesToHtml(lines, source));
                if (!waitForLoad(page, [&] { page.load(converted); }))
                    throw KvError(QStringLiteral("не удалось загрузить преобразованную страницу"));
                extractor.setTextFilePath(url.toString());
            } catch (const std::exception& e) {
                streams.err << "import: " << source << ": " << QString::fromUtf8(e.what()) << "\n";
                rc = 1;
                continue;
            }
        }
        int found = 0;
        int stored = 0;
        int repeats = 0;
        ListingWalk walk;
        try {
            while (true) {
                PageSnapshot doc = takeSnapshot(&page);
                if (!doc.valid) {
                    streams.err << "import: " << source << ": не удалось прочитать страницу " << walk.pages() + 1
                                << "\n";
                    rc = 1;
                    break;
                }
                // "Показать ещё" and an endless list are read to their end; scrolling
                // only where the page offers no other way on.
                const bool scroll = findNextPage(doc, walk.pages() + 1).kind == NextPage::Kind::None;
                const int room = maxListingAds() - found;
                const QList<PageRecord> read =
                    readListing(&page, doc, AnyPageExtractor::records, room > 0, scroll, qMax(room, 0));
                const QList<PageRecord> fresh = walk.notePage(doc.url, read);
                found += static_cast<int>(fresh.size());
                stored += extractor.storeRecords(doc, fresh); // one transaction per page
                repeats += extractor.lastRepeats();
                if (!parser.isSet(allPages) || found >= maxListingAds())
                    break;
                const NextPage next = findNextPage(doc, walk.pages());
                if (next.kind == NextPage::Kind::None)
                    break;
                if (!walk.mayGoTo(next.url)) {
                    if (walk.atBound())
                        streams.err << "import: " << source << ": " << pageBoundText(walk.maxPages()) << "\n";
                    break;
                }
                const bool loaded = waitForLoad(page, [&] {
                    if (next.kind == NextPage::Kind::Load)
                        page.load(QUrl(next.url));
                    else
                        runActions(&page, {{PageAction::Kind::Click, next.element, {}}});
                });
                if (!loaded) {
                    streams.err << "import: " << source << ": страница " << walk.pages() + 1 << " не загрузилась\n";
                    rc = 1;
                    break;
                }
            }
        } catch (const StoreFailure& e) {
            streams.err << "import: " << source << ": " << e.text() << "\n";
            rc = 1;
            storeFailed = true;
        }
        storedTotal += stored;
        streams.out << source << ": " << readingCountsText(found, stored, repeats, walk.pages()) << "\n";
        streams.out.flush();
        if (storeFailed)
            break; // the file refuses writes: the other sources would fail alike
    }
    // The ads of this run, and any a killed run left unfilled.
    try {
        if (!storeFailed)
            AdFill(Db()).run(unfilledAdsCondition(stamp));
    } catch (const std::exception& e) {
        streams.err << "import: вычисляемые поля не заполнены: " << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    Db().closeConnection();
    return rc;
}
