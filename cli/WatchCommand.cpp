/*
 * Reads watched pages as they fall due, in a loop that ends on SIGINT or SIGTERM, or with --once
 * when nothing due is left. Each pass reads the list afresh, claims one due watch, lets PageWatch
 * read it inside a local event loop, fills the stored ads and records the run. StopSignals turns a
 * signal into an ordinary event, so a stop lets the page being read come to its end and be
 * recorded.
 */
#include "cli/WatchCommand.h"

#include "watch/WatchSteps.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"
#include "interaction/UserIo.h"
#include "watch/WatchList.h"
#include "watch/PageWatch.h"
#include "extract/PageFunctions.h"
#include "extract/ExtractorBase.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM reach the event loop through a pipe.
int s_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions; write is one, while Qt calls are
// not.
extern "C" void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

// Installs the handlers for its lifetime; stopRequested after either signal.
class StopSignals
{
public:
    StopSignals()
    {
        // O_NONBLOCK keeps the handler from hanging on a full pipe and lets the emptying read loop
        // end once no byte is left. If the pipe cannot be made, m_notifier stays null and the
        // destructor has nothing to undo.
        if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
        // A signal that comes between the handlers' installation and this line is not lost: its
        // byte waits in the pipe.
        m_notifier = std::make_unique<QSocketNotifier>(s_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char buffer[16];
            while (::read(s_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            m_stop = true;
            if (onStop)
                onStop();
        });
    }
    ~StopSignals()
    {
        // The old handlers return before the pipe is closed, so that onStopSignal never writes to
        // a closed descriptor.
        if (!m_notifier)
            return;
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_notifier.reset();
        ::close(s_signalPipe[0]);
        ::close(s_signalPipe[1]);
        s_signalPipe[0] = s_signalPipe[1] = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool stopRequested() const { return m_stop; }
    std::function<void()> onStop;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
    bool m_stop = false;
};

// How long to sleep before looking at the list again: until the next watch
// is due, at most a minute (the window may change the list meanwhile).
int msUntilNextLook(const QList<Watch>& watches, const QDateTime& now)
{
    qint64 ms = 60000;
    for (const Watch& w : watches)
        if (w.turnOn && w.lastRun.isValid())
            ms = qMin(ms, now.msecsTo(w.nextRun()));
    // A watch due in 20 seconds gives 20000, one overdue by 5 seconds gives -5000 and is raised to
    // 1000, and an empty list gives 60000. The lower bound keeps the loop from spinning.
    return static_cast<int>(qBound(qint64(1000), ms, qint64(60000)));
}

} // namespace

int WatchCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Файл базы данных."), QStringLiteral("ФАЙЛ"));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Прочитать страницы, срок которых настал, один раз и выйти."));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Открыть базу данных другой версии."));
    // Read by main() before the browser starts; listed here for the help.
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Показывать сообщения встроенного браузера (или KARVISTA_VERBOSE=1)."));
    parser.addOptions({db, once, force, verbose});
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("watch"), streams); rc >= 0)
        return rc;
    if (!parser.isSet(db)) {
        streams.err << "watch: использование: watch --db ФАЙЛ [--once]\n";
        return CliUsage;
    }
    {
        ConsoleUserIo io(streams.err);
        if (const int opened = openDatabaseForTool(Db(), parser.value(db), parser.isSet(force), io, streams.err);
            opened != 0)
            return opened;
    }

    removeLeftTempPages();
    StopSignals stops;
    PageWatch watch(Db());
    QEventLoop loop;
    bool running = false;
    // While a page is read the loop must go on until PageWatch reports finished; in an idle wait
    // there is nothing to complete, so the loop quits at once.
    stops.onStop = [&] {
        if (running)
            watch.finishAfterPage();
        else
            loop.quit();
    };
    WatchOutcome outcome;
    QObject::connect(&watch, &PageWatch::finished, &loop, [&](const WatchOutcome& o) {
        outcome = o;
        loop.quit();
    });

    int rc = CliDone;
    const bool onlyOnce = parser.isSet(once);
    QList<qint64> done; // with --once: each watch once
    while (!stops.stopRequested()) {
        QList<Watch> watches;
        try {
            watches = readWatches(Db().connection());
        } catch (const std::exception& e) {
            streams.err << "watch: " << QString::fromUtf8(e.what()) << "\n";
            streams.err.flush();
            rc = CliFailed;
            if (onlyOnce)
                break;
            // A file held busy for long: the watching goes on, the list is read again later.
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
            continue;
        }
        const QDateTime now = ExtractorBase::now();
        int index = -1;
        // Takes the first due watch in list order; the others wait for later passes, each with a
        // fresh list.
        for (qsizetype i = 0; i < watches.size() && index < 0; ++i)
            if (watches.at(i).dueAt(now) && !done.contains(watches.at(i).id))
                index = static_cast<int>(i);
        if (index < 0) {
            if (onlyOnce)
                break;
            QTimer::singleShot(msUntilNextLook(watches, now), &loop, &QEventLoop::quit);
            loop.exec();
            continue;
        }
        const Watch w = watches.at(index);
        // Noted before the claim, so that a watch that could not be claimed is not tried again and
        // --once comes to an end.
        if (onlyOnce)
            done << w.id;
        // Another runner on the same database (a window, another watch
        // command, another desk) may have taken it since the list was read.
        bool claimed = false;
        try {
            claimed = claimWatch(Db().connection(), w, now);
        } catch (const std::exception& e) {
            streams.err << "watch: " << QString::fromUtf8(e.what()) << "\n";
            streams.err.flush();
            rc = CliFailed;
        }
        if (!claimed)
            continue;
        running = true;
        watch.start(w.url, w.allPages);
        // A run may be over before start returns. Its quit would then have reached a loop not yet
        // running and have no effect, and exec would wait for a signal already sent.
        if (watch.isRunning())
            loop.exec();
        running = false;

        // An error of the reading takes precedence; one from the filling is kept only if the
        // reading had none.
        QString error = outcome.error;
        try {
            // Ads an earlier run stored and never filled (it was killed) are filled too.
            if (fillFollowsWatch(Db(), outcome)) {
                QuietUserIoScope quiet;
                afterWatchStored(Db(), outcome);
            }
        } catch (const std::exception& e) {
            if (error.isEmpty())
                error = QString::fromUtf8(e.what());
        }
        try {
            // Recorded even when reading or filling failed, with the error text. The time is the
            // same now the watch was claimed with, not the moment the reading ended.
            recordWatchRun(Db().connection(), w.id, now, outcome.found, outcome.stored, error);
        } catch (const std::exception& e) {
            streams.err << "watch: " << QString::fromUtf8(e.what()) << "\n";
            rc = CliFailed;
        }
        streams.out << w.url << ": найдено " << outcome.found << ", новых " << outcome.stored;
        if (outcome.skipped > 0)
            streams.out << ", " << skippedLongShort(outcome.skipped);
        streams.out << "\n";
        streams.out.flush();
        // Without --once a failed page is only reported and leaves the exit code as it was, since
        // the watching goes on.
        if (!error.isEmpty()) {
            streams.err << "watch: " << w.url << ": " << error << "\n";
            streams.err.flush();
            if (onlyOnce)
                rc = CliFailed;
        }
    }
    Db().closeConnection();
    // A stop by signal is the normal end of the endless loop, so it gives CliDone even if an
    // earlier pass had set CliFailed.
    return stops.stopRequested() ? CliDone : rc;
}
