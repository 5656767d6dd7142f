/*
 * Runs one browser page with an address box, a web view and a start/stop button, and links it to
 * an ad extractor. go starts a load, the view's loadStarted and loadFinished signals lead to
 * downloadBegins and documentComplete, and the latter passes the finished page to the extractor.
 * The three site kinds share this path but differ in which addresses they accept and which
 * messages they keep. The status line is shared state: handlers read its text to decide whether
 * they may replace it, so the wording of the messages matters. Slots report exceptions through
 * showError instead of letting them escape into Qt.
 */
#include "app/BrowserTab.h"

#include "app/Sites.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"
#include "analysis/KvError.h"
#include "extract/Extractor.h"
#include "extract/PageAddress.h"
#include "extract/PageFunctions.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

const QString StartTip = QStringLiteral("Начать извлечение");
const QString StopTip = QStringLiteral("Остановить");
// Going and Ready are compared for equality with the text on the status line, and downloadBegins
// tests for the prefix "Переходим". A change of wording here has to be matched there.
const QString Going = QStringLiteral("Переходим...");
const QString Ready = QStringLiteral("Готово");

// Gives the number in the caption's object name: 1, 2 or, for AnyPage, 3, so the captions are
// named Label1 to Label3.
int labelNumber(BrowserTab::Site site)
{
    switch (site) {
    case BrowserTab::Site::Izruk:
        return 1;
    case BrowserTab::Site::Chance:
        return 2;
    case BrowserTab::Site::AnyPage:
        break;
    }
    return 3;
}

} // namespace

// Tells a page worth handling from the placeholders a view has before anything is loaded. The
// comparison is exact; it does not check that the address is well formed or readable.
bool BrowserTab::isRealAddress(const QString& address)
{
    return !address.isEmpty() && address != QLatin1String("about:blank") && address != QLatin1String("http:///");
}

// focusOnGo must not be null and must outlive the tab's use of it: go calls it without a check.
// The extractor is not passed here, and the handlers test for it before each use.
BrowserTab::BrowserTab(Site site, const QString& name, const QString& caption, QWidget* focusOnGo, QWidget* parent)
    : QWidget(parent), m_site(site), m_name(name), m_focusOnGo(focusOnGo)
{
    setObjectName(QStringLiteral("tab") + name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QStringLiteral("Label%1").arg(labelNumber(site)));
    QFont bold = m_caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    m_caption->setFont(bold);
    layout->addWidget(m_caption);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Адрес:"), this);
    label->setObjectName(QStringLiteral("lbl") + name + QStringLiteral("Address"));
    m_address = new QComboBox(this);
    m_address->setObjectName(QStringLiteral("cbo") + name + QStringLiteral("Address"));
    m_address->setEditable(true);
    // Text typed and confirmed with Enter is used for loading but is not added to the drop-down
    // list.
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setBuddy(m_address);
    m_go = new QToolButton(this);
    m_go->setObjectName(QStringLiteral("cmd") + name + QStringLiteral("Go"));
    m_go->setIcon(QIcon(QStringLiteral(":/karvista/go.png")));
    m_go->setIconSize(QSize(24, 24));
    m_go->setToolTip(tr("Переход"));
    m_go->setAccessibleName(m_go->toolTip());
    row->addWidget(label);
    row->addWidget(m_address, 1);
    row->addWidget(m_go);
    layout->addLayout(row);

    m_web = new QWebEngineView(this);
    m_web->setObjectName(QStringLiteral("web") + name);
    layout->addWidget(m_web, 1);

    auto* startRow = new QHBoxLayout;
    m_start = new QToolButton(this);
    m_start->setObjectName(QStringLiteral("cmd") + name + QStringLiteral("Start"));
    m_start->setIconSize(QSize(24, 24));
    m_start->setEnabled(false);
    startRow->addWidget(m_start);
    startRow->addStretch(1);
    layout->addLayout(startRow);
    // Sets the start icon, tooltip and mode at once. It needs m_start to exist, and the button
    // stays disabled until someone enables it through this method.
    setStartButtonStyle(1, false);

    connect(m_go, &QToolButton::clicked, this, &BrowserTab::go);
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this, &BrowserTab::go);
    connect(m_start, &QToolButton::clicked, this, &BrowserTab::startClicked);
    connect(m_web, &QWebEngineView::loadStarted, this, &BrowserTab::downloadBegins);
    connect(m_web, &QWebEngineView::loadFinished, this, &BrowserTab::documentComplete);

    if (site == Site::Izruk) {
        m_address->addItem(Sites::izrukStartPage());
    } else if (site == Site::Chance) {
        // The description after the address is for the reader only. go cuts the text at the first
        // space, so the address itself must not contain one.
        m_address->addItem(Sites::chanceForm(QStringLiteral("06-211")) +
                           QStringLiteral(" (Отечественные легковые а\\м)"));
        m_address->addItem(Sites::chanceForm(QStringLiteral("06-212")) + QStringLiteral(" (Импортные легковые а\\м)"));
    }
    if (site != Site::AnyPage)
        m_address->setCurrentIndex(0);
}

// buttonStyle 1 makes it a start button and 2 a stop button; any other value, such as 0, keeps the
// present mode and icon and updates only the tooltip and the enabled state. The enabled argument
// is a wish: in start mode a read-only reason overrules it.
void BrowserTab::setStartButtonStyle(int buttonStyle, bool enabled)
{
    if (buttonStyle == 1 || buttonStyle == 2) {
        m_startMode = buttonStyle == 1;
        m_start->setIcon(
            QIcon(m_startMode ? QStringLiteral(":/karvista/start.png") : QStringLiteral(":/karvista/stop.png")));
    }
    // Stop always works; a run cannot start on a file that takes no ads.
    const bool blocked = m_startMode && !m_readOnlyReason.isEmpty();
    m_start->setToolTip(!m_startMode ? StopTip
                        : blocked    ? StartTip + QStringLiteral(" — недоступно. ") + m_readOnlyReason
                                     : StartTip);
    m_start->setAccessibleName(m_startMode ? StartTip : StopTip);
    m_start->setEnabled(enabled && !blocked);
}

bool BrowserTab::isStartMode() const
{
    return m_startMode;
}

// Stores the reason and reapplies the present style. Passing 0 matters: a run under way keeps its
// stop button, and the reason takes effect when the button returns to start mode.
void BrowserTab::setReadOnlyReason(const QString& why)
{
    m_readOnlyReason = why;
    setStartButtonStyle(0, m_start->isEnabled());
}

// Loads what the address box holds. On the AnyPage tab a name ending in ".txt" is first converted
// to an HTML page, and that page is loaded instead. A refused address or a failed conversion
// throws before load is called, so the page shown stays as it was.
void BrowserTab::go()
{
    try {
        m_focusOnGo->setFocus();
        if (m_address->currentText().trimmed().isEmpty())
            m_address->setEditText(QStringLiteral("about:blank"));
        // Read again after the step above, so an empty box goes on as "about:blank", which the
        // address check below lets through.
        const QString text = m_address->currentText();
        const bool converting = m_site == Site::AnyPage && text.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
        const QString address = m_site == Site::Chance ? text.section(QLatin1Char(' '), 0, 0) : text;
        const QUrl url = QUrl::fromUserInput(address);
        // javascript:, data: and the like would never end loading: refused at once.
        if (!converting && address != QLatin1String("about:blank") && !isReadableAddress(url))
            throw KvError(unreadableAddressText(address));
        showStatus(Going, m_site == Site::Chance ? 0 : 1);
        if (!converting) {
            m_web->load(url);
        } else {
            showStatus(QStringLiteral("Конвертируем текстовый файл в html..."), 2);
            // The converter is given a plain path, so a "file:" address is turned into one first;
            // other text is taken as the path itself.
            const QString textFile =
                text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) ? QUrl(text).toLocalFile() : text;
            int replaced = 0;
            const QString page = textFileToHtml(textFile, &replaced);
            // The user knows the file by its own name, not by the page made of it.
            showStatus(QStringLiteral("Переходим к конвертированному файлу ") + QDir::toNativeSeparators(textFile) +
                           QStringLiteral("..."),
                       3);
            if (replaced > 0)
                userIo().notify(QStringLiteral("Файл ") + QDir::toNativeSeparators(textFile) +
                                QStringLiteral(" прочитан как UTF-8; неверные байты заменены знаком «\uFFFD» в "
                                               "строках: ") +
                                QString::number(replaced));
            // Set before the load starts, because documentComplete uses it to show the text file's
            // name in place of the temporary page's address.
            m_textFile = textFile;
            m_address->setProperty("tag", textFile);
            m_web->load(QUrl::fromLocalFile(page));
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// One button serves both actions, and m_startMode decides which. This method does not switch the
// mode itself.
void BrowserTab::startClicked()
{
    try {
        if (m_site != Site::AnyPage)
            m_focusOnGo->setFocus();
        if (m_startMode) {
            if (m_extractor)
                m_extractor->startExtraction();
        } else {
            // Declining leaves the run, the page load and the status line untouched.
            if (!userIo().ask(QStringLiteral("Остановить извлечение объявлений?"), true))
                return;
            // The extractor is told first and the load is cut off second, so a load signal caused
            // by the stop arrives after the run was told to end.
            if (m_extractor)
                m_extractor->endExtraction();
            m_web->stop();
            // The first word is also a marker: while the line begins with "Остановлено",
            // documentComplete on the Izruk tab ignores finished pages.
            showStatus(QStringLiteral("Остановлено. Вычисляемые поля не были заполнены. Чтобы заполнить их "
                                      "вручную, нажмите Shift+F2."),
                       3);
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Announces a load the user may have started by a link in the page as well as through go. Messages
// that say more than Going are kept: on Izruk one that already begins with "Переходим", on Chance
// the request to fill in the form.
void BrowserTab::downloadBegins()
{
    try {
        if (!isRealAddress(m_web->url().toString()))
            return;
        const QString status = userIo().statusText();
        if (m_site == Site::Izruk) {
            if (!status.startsWith(QStringLiteral("Переходим"), Qt::CaseInsensitive))
                showStatus(Going, 1);
        } else if (m_site == Site::Chance) {
            if (!status.startsWith(QStringLiteral("Заполните форму"), Qt::CaseInsensitive))
                showStatus(Going);
        } else {
            // A new page on this tab clears the extractor's completion mark before the page
            // arrives.
            if (m_extractor)
                m_extractor->setExtractionComplete(false);
            showStatus(Going);
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Handles the end of a load, failed or not. After a good load it writes the real address back to
// the box, lets the extractor work, and only then looks at the status line. That order lets a
// message set by the extractor stand: Ready replaces nothing but an unchanged Going.
void BrowserTab::documentComplete(bool ok)
{
    try {
        const QString address = m_web->url().toString();
        if (!ok) {
            // Unless another load has taken its place: a run under way ends, told
            // by its extractor; outside a run the line says which page failed
            // (where it would say it is on its way or ready), and no extractor sees it.
            if (m_web->page()->isLoading())
                return;
            // The view may have no address after a failure; the text in the box then names the
            // page.
            const QString failed = address.isEmpty() ? m_address->currentText() : address;
            if (m_extractor && m_extractor->runState() > 0)
                m_extractor->loadFailed(failed);
            else if (const QString status = userIo().statusText(); status == Going || status == Ready)
                showStatus(QStringLiteral("Страница не загрузилась: ") + failed);
            return;
        }
        if (m_site == Site::Izruk) {
            if (userIo().statusText().startsWith(QStringLiteral("Остановлено"), Qt::CaseInsensitive))
                return;
            if (isRealAddress(address)) {
                m_address->setEditText(address);
                if (m_extractor)
                    m_extractor->documentComplete(false);
            }
            if (userIo().statusText() == Going)
                showStatus(Ready);
        } else if (m_site == Site::Chance) {
            // Pages outside the Chance root neither change the address box nor reach the
            // extractor, though the status line may still turn to Ready.
            if (isRealAddress(address) && address.startsWith(Sites::chanceRoot(), Qt::CaseInsensitive)) {
                m_address->setEditText(address);
                if (m_extractor)
                    m_extractor->documentComplete(false);
            }
            // The extractor may have begun another load in the call above; Going then stays until
            // that one ends.
            if (!m_web->page()->isLoading() && userIo().statusText() == Going)
                showStatus(Ready);
        } else {
            if (isRealAddress(address)) {
                // The page converted from a text file goes by the file's name.
                const bool converted =
                    !m_textFile.isEmpty() && m_web->url().isLocalFile() && m_web->url().toLocalFile() == tempHtmlPath();
                m_address->setEditText(converted ? m_textFile : address);
                if (m_extractor)
                    m_extractor->documentComplete(false);
            }
            if (userIo().statusText() == Going)
                showStatus(Ready);
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Offers the page already in the view to the extractor without a new load. While a load is under
// way it only shows Going, since documentComplete will call the extractor when the page is there.
// The extractor gets true only for a click on the Chance tab; calls made after a load pass false.
void BrowserTab::callExtractor(bool tabWasClicked)
{
    if (m_web->page()->isLoading())
        showStatus(Going);
    else if (m_extractor)
        m_extractor->documentComplete(m_site == Site::Chance && tabWasClicked);
}
