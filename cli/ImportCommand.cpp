/*
 * Imports ads from web pages, HTML files and text files into one database. Local text files go
 * line by line through lineReader, while other sources are loaded in an embedded browser that is
 * created on first need and then reused. Both ways write through the same AdStore and mark their
 * ads with the same time stamp, which the final AdFill step uses to find what it must complete. A
 * source that cannot be read sets the exit code to 1 and the loop goes on; a StoreFailure ends the
 * loop and skips the fill.
 */
#include "cli/ImportCommand.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ExtractDates.h"
#include "db/AdStore.h"
#include "db/FileFunctions.h"
#include "extract/HeadlessHost.h"
#include "extract/HeadlessPage.h"
#include "extract/PageAddress.h"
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

#include <algorithm>
#include <memory>

namespace {

// Why a page did not come, in the words of a source's line.
QString loadFailureText(HeadlessPage::Result result, const HeadlessPage& browser, int pageNumber)
{
    // Page 1 is named without a number, as most sources have just one; page 3 gives "страница 3".
    const QString page = pageNumber == 1 ? QStringLiteral("страница") : QStringLiteral("страница %1").arg(pageNumber);
    switch (result) {
    case HeadlessPage::Result::TooBig:
        return pageTooBigText(browser.maxBytes());
    case HeadlessPage::Result::TimedOut:
        return page + QStringLiteral(" не загрузилась за отведённое время");
    // Both values are listed instead of a default, so a compiler can warn when a new result is
    // added without a text.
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
    // runJavaScript answers through a callback, so a local event loop turns it into a call that
    // waits.
    QEventLoop loop;
    QString type;
    // Covers a callback that comes before exec(): quit() on a loop not yet running has no effect,
    // and the wait would last until the timer.
    bool done = false;
    page.runJavaScript(QStringLiteral("document.contentType"), [&](const QVariant& result) {
        type = result.toString();
        done = true;
        loop.quit();
    });
    // After 30000 ms without an answer the type stays empty, and execute() then treats the page as
    // HTML.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return type;
}

// The text of the page shown, line by line.
QStringList plainTextLines(QWebEnginePage& page)
{
    // The same waiting pattern as in contentType, here for the text of the page.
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
    // Splitting an empty text still gives one empty line; the trimming below removes it, so no
    // text ends as an empty list, which the caller reports as an empty file.
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting at \n leaves the \r of Windows line ends: "a\r\nb" becomes "a\r" and "b", then "a"
    // and "b".
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Only blank lines at the end go; those between ads stay.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// An existing file wins over any reading as an address, and its path is made absolute because a
// file URL needs that. Anything else is completed by Qt, which adds a scheme to a bare host name.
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

    AdStore store(Db());
    removeLeftTempPages(); // text files make no page of their own any more
    // Taken once for the whole run: both extractors write it, and the fill at the end selects by
    // it. A fresh time per source would leave the earlier ads outside that selection.
    const QString stamp = addTimeText(ExtractorBase::now());
    // Text files are read line by line, without a page; the browser starts
    // only for the first source that needs one.
    HeadlessHost lineHost(nullptr, store);
    AnyPageExtractor lineReader(&lineHost);
    lineReader.setAddTime(stamp);
    // The order of the members matters. They are built from top to bottom, each from the one
    // before, and destroyed in reverse, so the page goes before its profile, as Qt WebEngine
    // requires.
    struct Browser
    {
        explicit Browser(AdStore& store) : page(&profile), host(page.page(), store), extractor(&host)
        {
            // HeadlessPage may swap its QWebEnginePage; without this the host would go on using
            // the old one.
            QObject::connect(&page, &HeadlessPage::pageReplaced, [this](QWebEnginePage* p) { host.setPage(p); });
        }
        QWebEngineProfile profile;   // off the record: nothing of the pages is kept
        HeadlessPage page{&profile}; // a new page for each source
        HeadlessHost host;
        AnyPageExtractor extractor;
    };
    std::unique_ptr<Browser> browser;

    int rc = 0;
    bool storeFailed = false;
    // The ads of a text file's lines (origin: the file, or the address of a
    // plain-text page); false when the store refused them.
    auto storeLines = [&](const QString& source, const QStringList& lines, const QString& origin) {
        const QStringList texts = AnyPageExtractor::lineCandidates(lines);
        const int found = lineReader.countLineAds(texts);
        // The counter runs on across sources, so the share of this one is the difference.
        const int skippedBefore = lineReader.skippedCount();
        int stored = 0;
        try {
            stored = lineReader.storeLineAds(texts, origin);
        } catch (const StoreFailure& e) {
            // The count line below is still printed after a refusal, with stored left at 0; the
            // caller stops on storeFailed.
            streams.err << "import: " << source << ": " << e.text() << "\n";
            rc = 1;
            storeFailed = true;
        }
        // The lines are one page; a line the store refused is a repeat.
        const int skipped = lineReader.skippedCount() - skippedBefore;
        // With 10 ads found, 7 stored and 1 skipped, 2 are reported as repeats. The lower bound of
        // 0 keeps a negative number out of the line.
        streams.out << source << ": " << readingCountsText(found, stored, std::max(0, found - stored - skipped), 1);
        if (skipped > 0)
            streams.out << ", " << skippedLongShort(skipped);
        streams.out << "\n";
        streams.out.flush();
    };
    for (const QString& source : parser.positionalArguments()) {
        const bool web = isWebAddress(source);
        // Only local names are judged by their ending. A web address ending in .txt goes to the
        // browser, and its media type decides there.
        if (!web && source.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
            DecodedLines read;
            QString path;
            try {
                // A file: address must be turned into a path first, since QFileInfo would take it
                // for a relative file name.
                path = source.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
                           ? QUrl(source).toLocalFile()
                           : QFileInfo(source).absoluteFilePath();
                // An empty file is thrown as an error so that it shares the message and exit code
                // of one that cannot be read.
                read = readTextLines(path);
                if (read.lines.isEmpty())
                    throw KvError(QStringLiteral("Файл ") + path + QStringLiteral(" пуст"));
            } catch (const std::exception& e) {
                streams.err << "import: " << source << ": " << QString::fromUtf8(e.what()) << "\n";
                rc = 1;
                continue;
            }
            // Bad bytes are a warning only: the lines are imported with the replacement character
            // and rc is unchanged.
            if (read.replacedLines > 0)
                streams.err << "import: " << source << ": прочитан как UTF-8, строк с неверными байтами (заменены на "
                            << QChar(QChar::ReplacementCharacter) << "): " << read.replacedLines << "\n";
            storeLines(source, read.lines, path);
            if (storeFailed)
                break; // the file refuses writes: the other sources would fail alike
            continue;
        }
        if (!browser) {
            // The extractor in here is separate from lineReader, so it needs the run's stamp as
            // well.
            browser = std::make_unique<Browser>(store);
            browser->extractor.setAddTime(stamp);
        }
        HeadlessPage& page = browser->page;
        AnyPageExtractor& extractor = browser->extractor;
        const QUrl url = sourceUrl(source);
        // The address test applies only to a valid URL; an invalid one falls through to the
        // general message below.
        if (url.isValid() && !isReadableAddress(url)) {
            streams.err << "import: " << source << ": " << unreadableAddressText(source) << "\n";
            rc = 1;
            continue;
        }
        if (!url.isValid()) {
            streams.err << "import: " << source << ": страница не загрузилась\n";
            rc = 1;
            continue;
        }
        if (const auto loaded = page.loadAndWait(url); loaded != HeadlessPage::Result::Loaded) {
            streams.err << "import: " << source << ": " << loadFailureText(loaded, page, 1) << "\n";
            rc = 1;
            continue;
        }
        // A plain-text answer is read like a text file.
        if (web && contentType(*page.page()) == QLatin1String("text/plain")) {
            const QStringList lines = plainTextLines(*page.page());
            if (lines.isEmpty()) {
                streams.err << "import: " << source << ": Файл " << source << " пуст\n";
                rc = 1;
                continue;
            }
            // The page's address is the origin here, where a local text file gives its path.
            storeLines(source, lines, url.toString());
            if (storeFailed)
                break;
            continue;
        }
        int found = 0;
        int stored = 0;
        int repeats = 0;
        const int skippedBefore = extractor.skippedCount();
        // Made anew for each source, so the pages and ads noted for one listing do not affect the
        // next.
        ListingWalk walk;
        try {
            while (true) {
                // Each round works on a snapshot of the page now shown: read its ads, store the
                // new ones, then look for a way on.
                PageSnapshot doc = takeSnapshot(page.page());
                if (!doc.valid) {
                    streams.err << "import: " << source << ": не удалось прочитать страницу " << walk.pages() + 1
                                << "\n";
                    rc = 1;
                    break;
                }
                // "Показать ещё" and an endless list are read to their end; scrolling
                // only where the page offers no other way on.
                const bool scroll = findNextPage(doc, walk.pages() + 1).kind == NextPage::Kind::None;
                // What is left of the limit for this source: if the limit were 100 with 80 found,
                // room would be 20. The value passed on is held at 0 or above.
                const int room = maxListingAds() - found;
                const QList<PageRecord> read =
                    readListing(page.page(), doc, AnyPageExtractor::records, room > 0, scroll, qMax(room, 0));
                // Only records new to this walk are counted and stored. The call also counts the
                // page: before it the current page is walk.pages() + 1, after it walk.pages(),
                // which is why the two findNextPage calls differ.
                const QList<PageRecord> fresh = walk.notePage(doc.url, read);
                found += static_cast<int>(fresh.size());
                stored += extractor.storeRecords(doc, fresh); // one transaction per page
                // Read straight after storeRecords, as it speaks of the last call only; the sum is
                // kept here.
                repeats += extractor.lastRepeats();
                // Without --all-pages the first page is the last. With it, the walk also ends once
                // the limit of ads is reached.
                if (!parser.isSet(allPages) || found >= maxListingAds())
                    break;
                const NextPage next = findNextPage(doc, walk.pages());
                if (next.kind == NextPage::Kind::None)
                    break;
                // A refused address ends the walk without an error. Only the bound on pages gets a
                // message, so that the user knows the list may go on.
                if (!walk.mayGoTo(next.url)) {
                    if (walk.atBound())
                        streams.err << "import: " << source << ": " << pageBoundText(walk.maxPages()) << "\n";
                    break;
                }
                // A next page with an address is loaded directly; otherwise its element is clicked
                // in the present page. The lambda reports whether at least one action was carried
                // out.
                const HeadlessPage::Result loaded =
                    next.kind == NextPage::Kind::Load ? page.loadAndWait(QUrl(next.url)) : page.followAndWait([&] {
                        return runActions(page.page(), {{PageAction::Kind::Click, next.element, {}}}) >= 1;
                    });
                if (loaded != HeadlessPage::Result::Loaded) {
                    // The page that failed was not noted yet, hence the + 1: after two pages read,
                    // the message names page 3.
                    streams.err << "import: " << source << ": " << loadFailureText(loaded, page, walk.pages() + 1)
                                << "\n";
                    rc = 1;
                    break;
                }
            }
        } catch (const StoreFailure& e) {
            streams.err << "import: " << source << ": " << e.text() << "\n";
            rc = 1;
            storeFailed = true;
        }
        // Printed however the walk ended, so a source that broke off at page 3 still reports what
        // pages 1 and 2 gave.
        streams.out << source << ": " << readingCountsText(found, stored, repeats, walk.pages());
        if (const int skipped = extractor.skippedCount() - skippedBefore; skipped > 0)
            streams.out << ", " << skippedLongShort(skipped);
        streams.out << "\n";
        streams.out.flush();
        if (storeFailed)
            break; // the file refuses writes: the other sources would fail alike
    }
    // The ads of this run, and any a killed run left unfilled.
    try {
        // Skipped after a refused write, since filling has to write to the same database.
        if (!storeFailed)
            AdFill(Db()).run(unfilledAdsCondition(stamp));
    } catch (const std::exception& e) {
        // The ads are already stored at this point; a failure here changes the exit code but does
        // not take them back.
        streams.err << "import: вычисляемые поля не заполнены: " << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    // Closed only now because the fill above still works through the same connection.
    Db().closeConnection();
    return rc;
}
