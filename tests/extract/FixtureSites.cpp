/*
 * Plays two small ad sites on a fixture server: each install() registers handlers by path, and
 * each handler builds its HTML as a string when a request comes. The first site leads from a city
 * choice through links and forms to result lists and a full-text page; the second has a search
 * form and numbered result pages. Handlers for results and full text keep a pointer to their
 * struct, so it must outlive the server's use of them. In return a test can change totals and
 * failure switches after install() and read the counters the handlers write back.
 */
#include "tests/extract/FixtureSites.h"

namespace {

// The title is escaped here, but the body goes in as markup, so callers must escape text they put
// into it.
QByteArray page(const QString& title, const QString& body)
{
    return (QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped() +
            QStringLiteral("</title></head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

const QString Logo = QStringLiteral("<img src=\"/i/irr_i.gif\" alt=\"\">");

} // namespace

// Everything derives from n, so a test can foretell each ad: n = 25 gives model 2106, year 1995,
// 75 thousand km and a phone ending in 25. The model number runs from 01 to 10 and starts over
// after ten ads.
QString IzrukSite::adText(int n)
{
    // Each arg() call fills the lowest marker left, so the calls must stay in marker order. Width
    // 2 with '0' pads one digit, so 7 becomes 07.
    return QStringLiteral("ВАЗ 21%1, %2 г.в., пробег %3 тыс. км, цвет белый, т. 123-45-%4. Опубликовано: 05.03.04")
        .arg(n % 10 + 1, 2, 10, QLatin1Char('0'))
        .arg(1990 + n % 10)
        .arg(n * 3)
        .arg(n, 2, 10, QLatin1Char('0'));
}

void IzrukSite::install(FixtureServer& server)
{
    server.handle(QStringLiteral("/russian/"), [](const FixtureServer::Request&) {
        return FixtureServer::html(page(QStringLiteral("ИЗ РУК В РУКИ - выберите город"),
                                        Logo + QStringLiteral("<p>Города:</p><a href=\"/barnaul/\">Барнаул</a> "
                                                              "<a href=\"/tomsk/\">Томск</a>")));
    });
    server.handle(QStringLiteral("/tomsk/"), [](const FixtureServer::Request&) {
        return FixtureServer::html(
            page(QStringLiteral("Из рук в руки - Томск"),
                 Logo + QStringLiteral("<p>Томск</p><a href=\"/online/\">ИЗ РУК В РУКИ ON-LINE</a>")));
    });
    server.handle(QStringLiteral("/online/"), [](const FixtureServer::Request&) {
        return FixtureServer::html(
            page(QStringLiteral("ON-LINE"),
                 Logo + QStringLiteral("<form action=\"/wait/\" method=\"get\"><p>Газета</p>"
                                       "<input type=\"submit\" value=\"Просмотр объявлений\"></form>")));
    });
    server.handle(QStringLiteral("/wait/"), [](const FixtureServer::Request&) {
        return FixtureServer::html(
            page(QStringLiteral("Подождите"),
                 Logo + QStringLiteral("<p>Загрузка</p><a href=\"/rubrics/\">ПОЖАЛУЙСТА, ПОДОЖДИТЕ ...</a>")));
    });
    server.handle(QStringLiteral("/rubrics/"), [](const FixtureServer::Request&) {
        return FixtureServer::html(
            page(QStringLiteral("Рубрики"), Logo + QStringLiteral("<p>Рубрики</p><a href=\"/form/\">Автотранспорт</a> "
                                                                  "<a href=\"/rubrics/\">Недвижимость</a>")));
    });
    server.handle(QStringLiteral("/form/"), [](const FixtureServer::Request&) {
        return FixtureServer::html(
            page(QStringLiteral("Поиск"), Logo + QStringLiteral("<form action=\"/list\" method=\"get\"><p>Марка</p>"
                                                                "<input name=\"MODEL\" value=\"ВАЗ\">"
                                                                "<input type=\"submit\" value=\"Показать\"></form>")));
    });
    // Handles the form's first request as well as those for later lists; the counter goes up even
    // when nothing is found.
    server.handle(QStringLiteral("/list"), [this](const FixtureServer::Request& r) {
        ++listPages;
        // Escaped because it is written back into an attribute of the paging form below.
        const QString model = r.form.value(QStringLiteral("MODEL")).toHtmlEscaped();
        if (total == 0)
            return FixtureServer::html(
                page(QStringLiteral("Результаты"), Logo + QStringLiteral("<p>Объявлений нет</p>")));
        // The search form sends no START_POS, and toInt() turns an empty text into 0, so the first
        // list begins at ad 1.
        const int from = r.form.value(QStringLiteral("START_POS")).toInt();
        QString body = Logo + QStringLiteral("<form action=\"/full\" method=\"get\"><table>");
        // START_POS is the number of ads already passed: with 25 ads, 20 gives ads 21 to 25, and
        // qMin cuts the last list short.
        for (int n = from + 1; n <= qMin(from + 10, total); ++n)
            body +=
                QStringLiteral("<tr><td><input type=\"checkbox\" name=\"ID\" value=\"%1\"></td><td>ВАЗ 21%2</td></tr>")
                    .arg(n)
                    .arg(n % 10 + 1, 2, 10, QLatin1Char('0'));
        // The second form holds what a request for another list needs. Markers are filled by
        // number, not by place: total goes to %3 and the field's name to %4, although %4 stands
        // first. With withoutTotal the number is still there, under another name.
        body +=
            QStringLiteral("</table><input type=\"submit\" name=\"GET_RF\" value=\"Полный текст\"></form>"
                           "<form action=\"/list\" method=\"get\"><input type=\"hidden\" name=\"MODEL\" value=\"%1\">"
                           "<input type=\"hidden\" name=\"START_POS\" value=\"%2\">"
                           "<input type=\"hidden\" name=\"%4\" value=\"%3\"></form>")
                .arg(model)
                .arg(from)
                .arg(total)
                .arg(withoutTotal ? QStringLiteral("TOTAL") : QStringLiteral("N_TOTAL"));
        return FixtureServer::html(page(QStringLiteral("Результаты"), body));
    });
    server.handle(QStringLiteral("/full"), [this](const FixtureServer::Request& r) {
        // Counted before the failure test, so a failed request has a number too: with
        // failFullTextAt = 2 the first page is served, and the second and later ones fail.
        ++fullTextPages;
        if (failFullText || (failFullTextAt > 0 && fullTextPages >= failFullTextAt))
            return FixtureServer::html("<html><body>Internal error</body></html>", 500);
        if (busyFullText)
            return FixtureServer::html(
                page(QStringLiteral("Ошибка"),
                     QStringLiteral("<p>В связи с большим числом обращений сервер не отвечает.</p>")));
        QString body = Logo + QStringLiteral("<ul>");
        // Ticked boxes send one ID field each under the same name, so the raw query is read for
        // all its values. The text is rebuilt from the number, which keeps it in step with the
        // list.
        for (const QString& id : r.query.allQueryItemValues(QStringLiteral("ID")))
            body += QStringLiteral("<li>") + adText(id.toInt()).toHtmlEscaped() + QStringLiteral("</li>");
        return FixtureServer::html(page(QStringLiteral("Полный текст"), body + QStringLiteral("</ul>")));
    });
}

// For n = 150 this gives "150. ВАЗ: ВАЗ-2101", year 1990, 1050 thousand km and a phone ending in
// 50. The phone repeats after a hundred ads. The date is not part of this text; the result page
// adds it.
QString ChanceSite::adText(int n)
{
    return QStringLiteral("%1. ВАЗ: ВАЗ-21%2, %3 г.в., пробег %4 тыс. км, т. 234-56-%5")
        .arg(n)
        .arg(n % 10 + 1, 2, 10, QLatin1Char('0'))
        .arg(1990 + n % 10)
        .arg(n * 7)
        .arg(n % 100, 2, 10, QLatin1Char('0'));
}

void ChanceSite::install(FixtureServer& server)
{
    const QString title = server.baseUrl().mid(7) + QStringLiteral(" :: Найти объявление");
    server.handle(QStringLiteral("/find/form/"), [title](const FixtureServer::Request& r) {
        // Passed on in a hidden field, so that the result request and its page links keep the
        // chosen theme.
        const QString theme = r.form.value(QStringLiteral("THEME")).toHtmlEscaped();
        return FixtureServer::html(
            page(title,
                 QStringLiteral("<form action=\"/find/result/\" method=\"get\">"
                                "<input type=\"hidden\" name=\"THEME\" value=\"%1\"><p>Марка</p><input name=\"MODEL\">"
                                "<select name=\"SHOW\"><option value=\"20\">20</option><option value=\"50\">50</option>"
                                "<option value=\"100\">100</option></select>"
                                "<input type=\"submit\" value=\"Найти объявления\"></form>")
                     .arg(theme)));
    });
    server.handle(QStringLiteral("/find/result/"), [this, title](const FixtureServer::Request& r) {
        int show = r.form.value(QStringLiteral("SHOW"), QStringLiteral("20")).toInt();
        // Covers zero, negative and non-numeric values, and keeps the division for the page count
        // from dividing by zero.
        if (show <= 0)
            show = 20;
        shown << show;
        if (total == 0)
            return FixtureServer::html(
                page(title, QStringLiteral("<p>По вашему запросу не найдено ни одного объявления</p>")));
        const int pageNo = qMax(1, r.form.value(QStringLiteral("PAGE"), QStringLiteral("1")).toInt());
        if (pageNo == failPage)
            return FixtureServer::html("<html><body>Internal error</body></html>", 500);
        // Rounds up: 150 ads at 100 a page give (150 + 99) / 100 = 2 pages, the second with ads
        // 101 to 150.
        const int pages = (total + show - 1) / show;
        QString body = QStringLiteral("<form><table>");
        for (int n = (pageNo - 1) * show + 1; n <= qMin(pageNo * show, total); ++n) {
            // Every third ad has a dash for its price; ad 1 costs 1001$, ad 3 has none.
            const QString price = n % 3 == 0 ? QStringLiteral("-") : QStringLiteral("%1$").arg(1000 + n);
            body += QStringLiteral("<tr><td><input type=\"checkbox\" name=\"ID\" value=\"%1\"></td>"
                                   "<td>%2<br>[05.03.04 14:20]</td><td>%3</td></tr>")
                        .arg(n)
                        .arg(adText(n).toHtmlEscaped())
                        .arg(price);
        }
        body += QStringLiteral("</table></form><p>Страницы: ");
        for (int k = 1; k <= pages; ++k) {
            // The current page is bold text without a link, so the links lead to the other pages.
            if (k == pageNo)
                body += QStringLiteral("<b>%1</b> ").arg(k);
            else
                body += QStringLiteral("<a href=\"/find/result/?THEME=%1&amp;SHOW=%2&amp;PAGE=%3\">%3</a> ")
                            .arg(r.form.value(QStringLiteral("THEME")).toHtmlEscaped())
                            .arg(show)
                            .arg(k);
        }
        return FixtureServer::html(page(title, body + QStringLiteral("</p>")));
    });
}
