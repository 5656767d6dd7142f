// The reference rows every database ships: each colour name the analysis
// returns for a fixed result has a row; the district tables use only the
// forms the lookup reads.
#include "DbTestSupport.h"
#include "analysis/AdText.h"
#include "db/DbColorTable.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestReferenceData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("r.sqlite"));
        QVERIFY(makeDb(m_path));
        m_con = openDbConnection(QStringLiteral("r"), m_path);
        QVERIFY(m_con.isOpen());
        m_colors = std::make_unique<DbColorTable>(m_con);
    }
    void cleanupTestCase()
    {
        m_colors.reset();
        m_con = QSqlDatabase();
        closeDbConnection(QStringLiteral("r"));
    }

    void colourNames_data()
    {
        QTest::addColumn<QString>("words");
        const QStringList words = {
            // fixed results and words of the base colours
            "белый",
            "белая",
            "серый",
            "серая",
            "серебристого цвета",
            "серебро",
            "серебристая ива",
            "желтый",
            "красный",
            "вишневый",
            "коричневый",
            "бордо",
            "баклажан",
            "бежевый",
            "бирюза",
            "голубого",
            "синий",
            "синяя",
            "розовый",
            "темно синий",
            "фиолетовый",
            "сиреневый",
            "оранжевый",
            "табак",
            "черн",
            "черный",
            // paint names
            "перламутр",
            "олива",
            "мальборо",
            "форель",
            "триумф",
            "кардинал",
            "коралл",
            "кармен",
            "виктория",
            "магия",
            "торнадо",
            "гранат",
            "такси",
            "айсберг",
            "миндаль",
            "мираж",
            "моцарт",
            "осока",
            "игуана",
            "оливин",
            "амулет",
            "мурена",
            "ниагара",
            "изумруд",
            "папирус",
            "чароит",
            "черои",
            "балтика",
            "афалина",
            "атлантика",
            "рапсодия",
            "мулен-руж",
            "аквамарин",
            "нептун",
            "авантюрин",
            "адриатика",
            "аккорд",
            "аметист",
            "антилопа",
            "апатия",
            "валентина",
            "валюта",
            "жасмин",
            "ирис",
            "искра",
            "корица",
            "корсика",
            "кристалл",
            "лагуна",
            "лазурит",
            "лазурно-синий",
            "майя",
            "медео",
            "нарцисс",
            "пирано",
            "пицунда",
            "приз",
            "бриз",
            "примула",
            "рубин",
            "сандал",
            "сапфир",
            "сафари",
            "коррида",
            "слоновая кость",
            "дипломат",
            "лилия",
            "песочный",
            // names found by the second stage
            "мокрый асфальт",
            "мок. асф.",
            "снежная королева",
            "морская волна",
            "млечный путь",
            "брызги шампанского",
            "золотая нива",
            "золото",
            "зеленый сад",
            "зелен",
            "зел.",
            "антил. люкс",
            "лесная фея",
            "кофе с молоком",
            "монте-карло",
            "бел.",
            "сер.",
            "беж.",
            "син.",
            "бакл.",
            "опал",
            "океан",
            "оливка",
            "сталь, мет.",
            "малина",
            "графит",
            "кр. мет.",
            // shades and abbreviations
            "темно-синий",
            "светло-серый",
            "темно-серый",
            "темно-зеленый",
            "ярко-красный",
            "светло-бежевый",
            "темно-вишневый",
            "т.-син. мет.",
            "син.-мет.",
            "зел.-гол.",
            "серо-голубой",
            "серебр.-голуб.",
        };
        for (const QString& w : words)
            QTest::newRow(qPrintable(w)) << w;
    }
    void colourNames()
    {
        QFETCH(QString, words);
        AdText ad(m_colors.get());
        ad.init(QStringLiteral("Продаю ВАЗ 21099, 1999 г.в., цвет ") + words + QStringLiteral(", 3000$"),
                QStringLiteral("Изрук"), QString());
        const QString name = ad.color();
        QVERIFY2(!name.isEmpty(), qPrintable(words));
        QVERIFY2(m_colors->lookup(name).has_value(), qPrintable(QStringLiteral("no row for ") + name));
    }

    void districtForms()
    {
        // Three digits, alone or followed by a dash and either one or two digits or a list in
        // brackets. 312, 312-45 and 312-(1,3..5,10..19,1000..1999) match. Both ends of a range
        // have the same length, except that one digit may run to four, as in 0..1999; 3..15 is
        // refused. A new form in the tables needs support in the lookup before it is allowed here.
        static const QRegularExpression form(QStringLiteral(
            R"(^\d{3}(-\d{1,2}|-\((\d{1,2}|\d\.\.\d|\d\d\.\.\d\d|\d{4}\.\.\d{4}|\d\.\.\d{4})(,(\d{1,2}|\d\.\.\d|\d\d\.\.\d\d|\d{4}\.\.\d{4}|\d\.\.\d{4}))*\))?$)"));
        for (const char* table : {"tblAtsZonesSpb", "tblAtsZonesMsk"}) {
            QSqlQuery q(m_con);
            QVERIFY(q.exec(QStringLiteral("SELECT FirstNums, AtsZone FROM ") + QLatin1String(table)));
            int n = 0;
            while (q.next()) {
                QVERIFY2(form.match(q.value(0).toString()).hasMatch(), qPrintable(q.value(0).toString()));
                QVERIFY(!q.value(1).toString().isEmpty());
                ++n;
            }
            // An empty table would pass the loop without a single check, so a minimum number of
            // rows is required.
            QVERIFY(n > 100);
        }
    }

private:
    // Declared first and therefore destroyed last, so the directory outlives the members that use
    // the file in it.
    QTemporaryDir m_dir;
    QString m_path;
    QSqlDatabase m_con;
    std::unique_ptr<DbColorTable> m_colors;
};

QTEST_GUILESS_MAIN(TestReferenceData)
#include "tst_referencedata.moc"
