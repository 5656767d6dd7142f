#include "cli/ImportCommand.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ExtractDates.h"
#include "db/AdStore.h"
#include "extract/HeadlessHost.h"
#include "extract/HeadlessPage.h"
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

// Why a page did not come, in the words of a source's line.
QString loadFailureText(HeadlessPage::Result result, const HeadlessPage& browser, int pageNumber)
{
    const QString page = pageNumber == 1 ? QStringLiteral("страница") : QStringLiteral("страница %1").arg(pageNumber);
    switch (result) {
    case HeadlessPage::Result::TooBig:
        return pageTooBigText(browser.maxBytes());
    case HeadlessPage::Result::TimedOut:
        return page + QStringLiteral(" не загрузилась за отведённое время");
    case HeadlessPage::Result::Loaded:
    case HeadlessPage::Result::Failed:
        break;
    }
    return page + QStringLiteral(" не загрузилась");
}

// An address with a scheme of the web: loaded as a page whatever its ending.
bool isWebAddress(const QString& source)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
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
                                      QStringLiteral("Проходить и по нумерованным страницам."));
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

    QWebEngineProfile profile;      // off the record: nothing of the pages is kept
    HeadlessPage browser(&profile); // a new page for each source
    AdStore store(Db());
    HeadlessHost host(browser.page(), store);
    QObject::connect(&browser, &HeadlessPage::pageReplaced, [&host](QWebEnginePage* page) { host.setPage(page); });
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
            if (url.isValid() && !isReadableAddress(url)) {
                streams.err << "import: " << source << ": " << unreadableAddressText(source) << "\n";
                rc = 1;
                continue;
            }
        }
        if (!url.isValid()) {
            streams.err << "import: " << source << ": страница не загрузилась\n";
            rc = 1;
            continue;
        }
        if (const auto loaded = browser.loadAndWait(url); loaded != HeadlessPage::Result::Loaded) {
            streams.err << "import: " << source << ": " << loadFailureText(loaded, browser, 1) << "\n";
            rc = 1;
            continue;
        }
        // A plain-text answer is converted like a text file.
        if (web && contentType(*browser.page()) == QLatin1String("text/plain")) {
            try {
                const QStringList lines = plainTextLines(*browser.page());
                const QUrl converted = QUrl::fromLocalFile(textLinesToHtml(lines, source));
                if (const auto loaded = browser.loadAndWait(converted); loaded != HeadlessPage::Result::Loaded)
                    throw KvError(loaded == HeadlessPage::Result::TooBig
                                      ? pageTooBigText(browser.maxBytes())
                                      : QStringLiteral("не удалось загрузить преобразованную страницу"));
                extractor.setTextFilePath(url.toString());
            } catch (const std::exception& e) {
                streams.err << "import: " << source << ": " << QString::fromUtf8(e.what()) << "\n";
                rc = 1;
                continue;
            }
        }
        int found = 0;
        int stored = 0;
        int pageNumber = 1;
        try {
            while (true) {
                const PageSnapshot doc = takeSnapshot(browser.page());
                if (!doc.valid) {
                    streams.err << "import: " << source << ": не удалось прочитать страницу " << pageNumber << "\n";
                    rc = 1;
                    break;
                }
                found += extractor.countAds(doc);
                stored += extractor.storeAds(doc); // one transaction per page
                if (!parser.isSet(allPages))
                    break;
                const int next = findLink(doc, QString::number(pageNumber + 1));
                if (next < 0)
                    break;
                ++pageNumber;
                const auto loaded = browser.followAndWait([&] {
                    return runActions(browser.page(), {{PageAction::Kind::Click, next, {}}}) >= 1;
                });
                if (loaded != HeadlessPage::Result::Loaded) {
                    streams.err << "import: " << source << ": " << loadFailureText(loaded, browser, pageNumber) << "\n";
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
        streams.out << source << ": найдено " << found << ", сохранено " << stored << "\n";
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
