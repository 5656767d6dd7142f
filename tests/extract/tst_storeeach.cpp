// Storing a page of candidates: one whose handling throws is dropped while the
// page's other ads are stored; a write the file refuses rolls the whole page back.
#include "analysis/KvError.h"
#include "db/AdStore.h"
#include "extract/ExtractorBase.h"
#include "extract/HeadlessHost.h"
#include "tests/db/DbTestCase.h"
#include "tests/db/DbTestSupport.h"

#include <QtTest>

namespace {

// The store loop of the extractors, without a page or a window.
class PageStorer : public ExtractorBase
{
public:
    explicit PageStorer(ExtractorHost* host) : ExtractorBase(host, QStringLiteral("URL")) {}
    void startExtraction() override {}
    using ExtractorBase::storeAd;
    using ExtractorBase::storeEach;

protected:
    void handlePage(const PageSnapshot&, bool) override {}
    QString contextName() const override { return QStringLiteral("PageStorer"); }
    void endRunAfterFailedLoad() override {}
};

bool insertAd(PageStorer& storer, const QString& text)
{
    return storer.storeAd(text, {{QStringLiteral("Newspaper"), QStringLiteral("Изрук")}});
}

// The ads another connection sees in the file; -1 when it cannot read them.
int adsOnFile(const QString& path)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM tblAd", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

} // namespace

class TestStoreEach : public DbTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        setUpDb();
        QVERIFY(makeDb(m_path));
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
    }
    void cleanup() { tearDownDb(); }

    void failingCandidateIsDropped()
    {
        AdStore store(Db());
        HeadlessHost host(nullptr, store);
        PageStorer storer(&host);
        const QStringList texts = {QStringLiteral("ВАЗ 2106, 1990 г.в., 600$"), QStringLiteral("throws"),
                                   QStringLiteral("ВАЗ 2106, 1990 г.в., 600$"), QStringLiteral("Ока, 1995, 500$")};
        const int stored = storer.storeEach(texts, [&](const QString& text) {
            if (text == QLatin1String("throws"))
                throw KvError(QStringLiteral("the analysis failed"));
            return insertAd(storer, text);
        });
        // The throwing one and the repeat are not stored; the others are, and
        // committed: another connection sees them.
        QCOMPARE(stored, 2);
        QCOMPARE(adsOnFile(m_path), 2);
    }

    void refusedWriteRollsThePageBack()
    {
        AdStore store(Db());
        HeadlessHost host(nullptr, store);
        PageStorer storer(&host);
        const QStringList texts = {QStringLiteral("ВАЗ 2106, 1990 г.в., 600$"), QStringLiteral("refused"),
                                   QStringLiteral("Ока, 1995, 500$")};
        QVERIFY_THROWS_EXCEPTION(StoreFailure, storer.storeEach(texts, [&](const QString& text) {
            if (text == QLatin1String("refused"))
                throw StoreFailure(QStringLiteral("Не удалось записать в файл БД"));
            return insertAd(storer, text);
        }));
        QCOMPARE(adsOnFile(m_path), 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreEach)
#include "tst_storeeach.moc"
