/*
 * Builds the modal information window: icon, title, version, a read-only description, the licence
 * and, where configured, a mail and a site link. Everything is made in the constructor, from top
 * to bottom in one vertical layout, and the size is fixed last, from the rows that were really
 * added. versionText turns the application's version into the line shown, and link makes the
 * optional clickable labels. A clicked link is handed to the desktop, so no page opens inside this
 * window.
 */
#include "app/AboutDialog.h"

#include "KarvistaVersion.h"

#include "db/UserSettings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Set at configure time (KARVISTA_SITE, KARVISTA_MAIL) or per user ("About"/"Site", "About"/"Mail");
// a link that is set nowhere is not shown.
const char* const SiteDefault = KARVISTA_SITE;
const char* const MailDefault = KARVISTA_MAIL;

// The label does not open links by itself: it emits linkActivated, and the handler passes the
// address to the desktop. Both strings are escaped because they may come from user settings and
// are placed inside rich text, where a quote mark or "&" would otherwise change the markup.
QLabel* link(const QString& name, const QString& text, const QString& target, QWidget* parent)
{
    auto* label =
        new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setAccessibleName(text);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    return label;
}
} // namespace

QString AboutDialog::versionText(const QString& version)
{
    const QString revision = version.section(QLatin1Char('.'), 3, 3);
    bool ok = false;
    const int number = revision.toInt(&ok);
    // The revision as the program has always shown it, then the full number --version prints.
    return QStringLiteral("версия 1.") + (ok ? QString::number(number) : QStringLiteral("0")) + QStringLiteral(" (") +
           version + QLatin1Char(')');
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("О программе"));
    // CustomizeWindowHint switches off the default title bar buttons, so only the hints listed
    // here remain: a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    const UserSettings& settings = UserSettings::instance();
    const QString site = settings.value(QStringLiteral("About"), QStringLiteral("Site"), QLatin1String(SiteDefault));
    const QString mail = settings.value(QStringLiteral("About"), QStringLiteral("Mail"), QLatin1String(MailDefault));

    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setPixmap(QPixmap(QStringLiteral(":/karvista/karvista.png")));
    icon->setAccessibleName(tr("Значок программы"));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    // With a parent the dialog repeats that window's current title; the fixed text serves only
    // when there is no parent.
    auto* title = new QLabel(parent ? parent->windowTitle() : tr("Karvista — объявления о продаже автомобилей"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    // The label's own font is copied and scaled, so the heading follows the user's font size: 10
    // points become 13.
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    auto* version = new QLabel(versionText(QCoreApplication::applicationVersion()), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    titles->addWidget(title);
    titles->addWidget(version);
    head->addLayout(titles, 1);
    layout->addLayout(head);

    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("txtDescription"));
    text->setReadOnly(true);
    text->setAccessibleName(tr("О программе"));
    text->setPlainText(
        tr("Программа извлекает частные объявления о продаже подержанных автомобилей из электронных версий газет "
           "\"Из рук в руки\" и Реклама-Шанс, а также с любой другой html-страницы, на которой они есть.") +
        QStringLiteral("\n\n") +
        tr("По полным текстам объявлений программа вычисляет их характеристики: цену, год выпуска, цвет, пробег, "
           "район города по телефону и другие, и позволяет задавать критерии поиска, отбирать, сортировать и "
           "печатать объявления."));
    // The minimum also feeds the size hint that the window is fixed to below, so the description
    // keeps a readable width.
    text->setMinimumSize(420, 120);
    layout->addWidget(text);

    auto* maker = new QLabel(tr("© 2026–2027 Разработчики Karvista"), this);
    maker->setObjectName(QStringLiteral("lblMaker"));
    layout->addWidget(maker);
    auto* licence = new QLabel(
        tr("Лицензия: <a href=\"https://www.gnu.org/licenses/gpl-3.0.html\">GNU GPL версии 3 или более поздней</a> "
           "(GPL-3.0-or-later). Программа распространяется без каких-либо гарантий."),
        this);
    licence->setObjectName(QStringLiteral("lblLicense"));
    licence->setTextFormat(Qt::RichText);
    // Without wrapping, this long sentence would set the width of the whole window.
    licence->setWordWrap(true);
    licence->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    licence->setAccessibleName(tr("Лицензия: GNU GPL версии 3 или более поздней"));
    connect(licence, &QLabel::linkActivated, licence, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    layout->addWidget(licence);
    // A value of spaces alone counts as not set, and then the whole row, caption included, is left
    // out.
    if (!mail.trimmed().isEmpty()) {
        auto* feedback = new QHBoxLayout;
        auto* feedbackCaption = new QLabel(tr("Отзывы и пожелания:"), this);
        feedbackCaption->setObjectName(QStringLiteral("lblFeedback"));
        feedback->addWidget(feedbackCaption);
        feedback->addWidget(link(QStringLiteral("lblMail"), mail, QStringLiteral("mailto:") + mail, this));
        feedback->addStretch(1);
        layout->addLayout(feedback);
    }
    if (!site.trimmed().isEmpty())
        layout->addWidget(link(QStringLiteral("lblSite"), site, site, this));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    // This must stay after the last addition to the layout: the optional mail and site rows change
    // the height, and the user cannot resize the window afterwards.
    setFixedSize(sizeHint());
}
