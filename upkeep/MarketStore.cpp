#include "upkeep/MarketStore.h"

#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "db/TableColumns.h"
#include "upkeep/ServerFill.h"
#include "market/Relistings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <numeric>

namespace {

QByteArrayView textAt(sqlite3_stmt* st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return text ? QByteArrayView(text, sqlite3_column_bytes(st, i)) : QByteArrayView();
}

// A number as stored; a text that reads whole as a number counts, anything
// else is no value.
double numberAt(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
        // NUL-terminated by the engine.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        if (!text)
            return kNoValue;
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        while (end && *end == ' ')
            ++end;
        return end != text && end && *end == '\0' && std::isfinite(v) ? v : kNoValue;
    }
    default:
        return kNoValue;
    }
}

// The columns of tblAd on db, lower case; empty when it cannot be read.
qint64 idAt(sqlite3_stmt* st, int i)
{
    return sqlite3_column_int64(st, i);
}

// On a server, through Statement: as textAt and numberAt.
QByteArrayView textAt(const Statement& st, int i)
{
    return st.isNull(i) ? QByteArrayView() : st.utf8(i);
}

double numberAt(const Statement& st, int i)
{
    switch (st.type(i)) {
    case ColumnType::Integer:
    case ColumnType::Float:
        return st.real(i);
    case ColumnType::Text: {
        const QByteArray text = st.utf8(i).toByteArray();
        char* end = nullptr;
        const double v = std::strtod(text.constData(), &end);
        while (end && *end == ' ')
            ++end;
        return end != text.constData() && end && *end == '\0' && std::isfinite(v) ? v : kNoValue;
    }
    default:
        return kNoValue;
    }
}

qint64 idAt(const Statement& st, int i)
{
    return st.int64(i);
}

// One row of the market's SELECT (the columns of kRead below: ID, Model, Price,
// PriceCurrency, Year, Distance, PubDate, AddTime, Phone1, Phone2) into
// chunk, from either engine; its ID.
template <typename Row> qint64 addMarketRow(const Row& st, MarketRowChunk& chunk)
{
    MarketAd a;
    a.id = idAt(st, 0);
    const double price = numberAt(st, 2);
    a.year = numberAt(st, 4);
    a.distance = numberAt(st, 5);
    const QByteArrayView addTime = textAt(st, 7);
    a.adYear = yearOfDate(textAt(st, 6));
    if (a.adYear == 0)
        a.adYear = yearOfDate(addTime);
    chunk.add(a, price, textAt(st, 8), textAt(st, 9), textAt(st, 1), textAt(st, 3), addTime);
    return a.id;
}

QList<QByteArray> adColumns(sqlite3* db)
{
    QList<QByteArray> columns;
    NativeStatement st;
    if (!st.prepare(db, "SELECT lower(name) FROM pragma_table_info('tblAd')"))
        return columns;
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        columns.append(textAt(st.get(), 0).toByteArray());
    return columns;
}

constexpr const char* kRead[] = {"ID",       "Model",   "Price",   "PriceCurrency", "Year",
                                 "Distance", "PubDate", "AddTime", "Phone1",        "Phone2"};
constexpr const char* kMarket[] = {"PriceUsd", "FairPrice", "PriceDeviation", "PhoneAds",
                                   "Dealer",   "FirstSeen", "FirstPrice"};

bool has(const QList<QByteArray>& columns, const char* name)
{
    return columns.contains(QByteArray(name).toLower());
}

// Whether tblAd has every market column.
bool hasMarketColumns(const QList<QByteArray>& columns)
{
    return std::all_of(std::begin(kMarket), std::end(kMarket), [&](const char* name) { return has(columns, name); });
}

// The SELECT of the columns MarketTable reads (NULL for those columns lacks),
// followed by the caller's WHERE clause (may be empty).
QByteArray marketSelect(const QList<QByteArray>& columns, const char* where)
{
    QByteArray sql = "SELECT ";
    for (const char* name : kRead) {
        if (sql.size() > 7)
            sql += ", ";
        sql += has(columns, name) ? name : "NULL";
    }
    sql += " FROM tblAd ";
    sql += where;
    return sql;
}

// Steps st (a statement of marketSelect) to its end into table, the prices
// in dollars at rates (none when null). Returns the engine's code:
// SQLITE_DONE when all was read.
int readMarketRows(sqlite3_stmt* st, MarketTable& table, const RateTable* rates)
{
    // The engine is stepped here while the builder numbers the texts of the
    // rows before.
    MarketTableBuilder builder(table, rates);
    MarketRowChunk chunk;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        addMarketRow(st, chunk);
        if (chunk.size() == MarketTableBuilder::kChunkRows) {
            builder.push(std::move(chunk));
            chunk = MarketRowChunk();
        }
    }
    if (!chunk.empty())
        builder.push(std::move(chunk));
    builder.finish();
    return rc;
}

int dealerMinCars(sqlite3* db, int& rc)
{
    NativeStatement st;
    int n = kDealerMinCarsDefault;
    if (!st.prepare(db, "SELECT SettingValue FROM tblSettings WHERE SettingName=?1", &rc))
        return n;
    sqlite3_bind_text(st.get(), 1, kDealerMinCarsSetting, -1, SQLITE_STATIC);
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        bool ok = false;
        const int v = QByteArray(text ? text : "").trimmed().toInt(&ok);
        if (ok && v >= 1)
            n = v;
        rc = SQLITE_DONE;
    }
    return n;
}

constexpr char kValueFunction[] = "karvista_market_value";

// What the UPDATE asks for: the values worked out, by ID.
struct NewValues
{
    const MarketTable& table;
    const MarketResults& results;
    // The rows by ascending ID and their IDs; both empty when the table's
    // rows are in ID order already (read in the table's order, they are).
    std::vector<std::size_t> order;
    std::vector<long long> ids;
    std::size_t last; // where the previous call found its ID
    // The values of the row of the previous call (each row's are asked for
    // eight times in a row).
    std::size_t valuesRow = static_cast<std::size_t>(-1);
    MarketValues values;

    std::size_t count() const { return order.empty() ? table.ads.size() : ids.size(); }
    long long idAt(std::size_t at) const { return order.empty() ? table.ads[at].id : ids[at]; }
    std::size_t rowAt(std::size_t at) const { return order.empty() ? at : order[at]; }
    // The place of id among the rows by ID; count() when none.
    std::size_t find(long long id) const
    {
        std::size_t lo = 0;
        std::size_t hi = count();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (idAt(mid) < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < count() && idAt(lo) == id ? lo : count();
    }
};

// karvista_market_value(ID, k): for k = 1..7 the row's new value of the k-th
// market column; karvista_market_value(ID, 0, the seven stored values):
// whether they change.
void newValue(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* p = static_cast<NewValues*>(sqlite3_user_data(context));
    const long long id = sqlite3_value_int64(argv[0]);
    const int k = sqlite3_value_int(argv[1]);
    // The table is read in ID order, so nearly every call asks for the row
    // of the call before or the one after it.
    std::size_t at = p->last;
    const std::size_t n = p->count();
    if (!(at < n && p->idAt(at) == id)) {
        if (at + 1 < n && p->idAt(at + 1) == id) {
            ++at;
        } else {
            at = p->find(id);
            if (at == n) {
                sqlite3_result_int(context, 0); // a row this pass did not read: left alone
                return;
            }
        }
        p->last = at;
    }
    const std::size_t row = p->rowAt(at);
    if (p->valuesRow != row) {
        p->values = p->results.at(p->table, row);
        p->valuesRow = row;
    }
    const MarketValues& v = p->values;
    auto real = [&](double x) {
        if (hasValue(x))
            sqlite3_result_double(context, x);
        else
            sqlite3_result_null(context);
    };
    switch (k) {
    case 0: {
        // Whether the stored values, the arguments after k, differ.
        auto sameReal = [](sqlite3_value* stored, double x) {
            const int type = sqlite3_value_type(stored);
            if (type == SQLITE_NULL)
                return !hasValue(x);
            return (type == SQLITE_FLOAT || type == SQLITE_INTEGER) && sqlite3_value_double(stored) == x;
        };
        auto sameInteger = [](sqlite3_value* stored, long long x, bool null) {
            const int type = sqlite3_value_type(stored);
            if (type == SQLITE_NULL)
                return null;
            return !null && type == SQLITE_INTEGER && sqlite3_value_int64(stored) == x;
        };
        bool same = sameReal(argv[2], v.priceUsd) && sameReal(argv[3], v.fairPrice) && sameReal(argv[4], v.deviation) &&
                    sameInteger(argv[5], v.phoneAds, v.phoneAds < 0) && sameInteger(argv[6], v.dealer, false) &&
                    sameReal(argv[8], v.firstPrice);
        if (same) {
            if (sqlite3_value_type(argv[7]) == SQLITE_NULL) {
                same = v.firstSeen < 0;
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[7]));
                same = v.firstSeen >= 0 && text &&
                       QByteArrayView(text, sqlite3_value_bytes(argv[7])) == p->table.times.text(v.firstSeen);
            }
        }
        sqlite3_result_int(context, same ? 0 : 1);
        break;
    }
    case 1:
        real(v.priceUsd);
        break;
    case 2:
        real(v.fairPrice);
        break;
    case 3:
        real(v.deviation);
        break;
    case 4:
        if (v.phoneAds >= 0)
            sqlite3_result_int64(context, v.phoneAds);
        else
            sqlite3_result_null(context);
        break;
    case 5:
        sqlite3_result_int(context, v.dealer);
        break;
    case 6:
        if (v.firstSeen >= 0) {
            const QByteArrayView seen = p->table.times.text(v.firstSeen);
            sqlite3_result_text(context, seen.data(), static_cast<int>(seen.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_null(context);
        }
        break;
    default:
        real(v.firstPrice);
        break;
    }
}

// Steps st to its end into chunk, handing full chunks to builder; the rows
// read, the last one's ID in lastId.
int readMarketRows(Statement& st, MarketRowChunk& chunk, MarketTableBuilder& builder, qint64& lastId)
{
    int rows = 0;
    while (st.step()) {
        ++rows;
        lastId = addMarketRow(st, chunk);
        if (chunk.size() == MarketTableBuilder::kChunkRows) {
            builder.push(std::move(chunk));
            chunk = MarketRowChunk();
        }
    }
    return rows;
}

// Rows read from a server at once.
constexpr int kServerPage = 16384;
// Rows compared and written back at once: a statement of a few thousand
// rows costs the server less per row than one of many thousands.
constexpr int kServerWritePage = 2048;

} // namespace

const QStringList& marketColumnNames()
{
    static const QStringList names = {QStringLiteral("PriceUsd"),       QStringLiteral("FairPrice"),
                                      QStringLiteral("PriceDeviation"), QStringLiteral("PhoneAds"),
                                      QStringLiteral("Dealer"),         QStringLiteral("FirstSeen"),
                                      QStringLiteral("FirstPrice")};
    return names;
}

int readRates(sqlite3* db, RateTable& rates)
{
    NativeStatement st;
    int rc = SQLITE_OK;
    if (!st.prepare(db, "SELECT Currency, Year, PerUsd FROM tblRates", &rc))
        return rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        rates.add(textAt(st.get(), 0), sqlite3_column_int(st.get(), 1), numberAt(st.get(), 2));
    return rc;
}

int readAndWorkOut(sqlite3* db, MarketWork& work)
{
    work = MarketWork();
    int rc = SQLITE_OK;
    const int minCars = dealerMinCars(db, rc);
    if (rc != SQLITE_DONE)
        return rc;
    RateTable rates;
    if ((rc = readRates(db, rates)) != SQLITE_DONE)
        return rc;
    const QList<QByteArray> columns = adColumns(db);
    work.hasColumns = hasMarketColumns(columns);
    if (!work.hasColumns)
        return SQLITE_DONE;
    MarketTable& table = work.table;
    // Room for every row at once: no copy of the rows read so far as the
    // table grows.
    {
        NativeStatement counter;
        if (!counter.prepare(db, "SELECT COUNT(*) FROM tblAd", &rc))
            return rc;
        if ((rc = sqlite3_step(counter.get())) != SQLITE_ROW)
            return rc;
        table.ads.reserve(static_cast<std::size_t>(sqlite3_column_int64(counter.get(), 0)));
    }
    {
        NativeStatement reader;
        if (!reader.prepare(db, marketSelect(columns, "").constData(), &rc))
            return rc;
        rc = readMarketRows(reader.get(), table, &rates);
    }
    if (rc != SQLITE_DONE)
        return rc;
    // The telephones are only told apart from here on.
    table.phones.dropTexts();
#ifdef __GLIBC__
    // Their pages, and those of the chunks read, given back before the
    // calculations make their arrays.
    malloc_trim(0);
#endif
    orderTimes(table);
    work.results = workOutMarket(table, minCars);
    return SQLITE_DONE;
}

int writeMarketValues(sqlite3* db, const MarketWork& work, long long& changed, QString& message)
{
    changed = 0;
    if (!work.hasColumns)
        return SQLITE_DONE;
    const MarketTable& table = work.table;
    // One UPDATE over the table, as fast as any single statement over it:
    // it asks the values of each row from a function of this connection
    // that looks them up, and changes only the rows it says differ.
    NewValues pending{table, work.results, {}, {}, 0, static_cast<std::size_t>(-1), {}};
    const bool inOrder = std::is_sorted(table.ads.begin(), table.ads.end(),
                                        [](const MarketAd& a, const MarketAd& b) { return a.id < b.id; });
    if (!inOrder) {
        pending.order.resize(table.ads.size());
        std::iota(pending.order.begin(), pending.order.end(), std::size_t(0));
        std::sort(pending.order.begin(), pending.order.end(),
                  [&](std::size_t a, std::size_t b) { return table.ads[a].id < table.ads[b].id; });
        pending.ids.reserve(table.ads.size());
        for (std::size_t i : pending.order)
            pending.ids.push_back(table.ads[i].id);
    }
    int rc = sqlite3_create_function_v2(db, kValueFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &pending, newValue,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    NativeStatement writer;
    writer.prepare(db,
                   "UPDATE tblAd SET PriceUsd=karvista_market_value(ID, 1), "
                   "FairPrice=karvista_market_value(ID, 2), PriceDeviation=karvista_market_value(ID, 3), "
                   "PhoneAds=karvista_market_value(ID, 4), Dealer=karvista_market_value(ID, 5), "
                   "FirstSeen=karvista_market_value(ID, 6), FirstPrice=karvista_market_value(ID, 7) "
                   "WHERE karvista_market_value(ID, 0, PriceUsd, FairPrice, PriceDeviation, PhoneAds, "
                   "Dealer, FirstSeen, FirstPrice)",
                   &rc);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(writer.get());
    if (rc == SQLITE_DONE) {
        changed = sqlite3_changes64(db);
    } else {
        // The engine's words before anything else can replace them.
        rc = sqlite3_extended_errcode(db);
        message = QString::fromUtf8(sqlite3_errmsg(db));
    }
    writer.finalize();
    sqlite3_create_function_v2(db, kValueFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rc;
}

QList<qlonglong> sameCarAds(const QSqlDatabase& con, qlonglong adId, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QList<qlonglong>();
    };
    if (con.driverName() == QLatin1String("QPSQL")) {
        QList<QByteArray> columns;
        for (const TableColumn& c : tableColumns(con, QStringLiteral("tblAd")))
            columns.append(c.name.toLower().toUtf8());
        if (!hasMarketColumns(columns))
            return fail(QStringLiteral("В таблице объявлений нет рыночных полей"));
        const QByteArray sql = marketSelect(
            columns, "WHERE ID=?1 OR ID IN (SELECT b.ID FROM tblAd a JOIN tblAd b ON b.Phone1=a.Phone1 AND "
                     "b.Model=a.Model AND b.Year=a.Year WHERE a.ID=?1 AND a.Phone1<>'' AND a.Model<>'') ORDER BY ID");
        Statement st(con, QByteArrayView(sql));
        st.bind(1, static_cast<qint64>(adId));
        MarketTable table;
        {
            MarketTableBuilder builder(table, nullptr);
            MarketRowChunk chunk;
            qint64 last = 0;
            readMarketRows(st, chunk, builder, last);
            if (!chunk.empty())
                builder.push(std::move(chunk));
            builder.finish();
        }
        if (st.failed())
            return fail(st.errorText());
        QList<qlonglong> ids = sameCar(table, adId);
        if (ids.isEmpty())
            return fail(QStringLiteral("Нет объявления с кодом ") + QString::number(adId));
        return ids;
    }
    sqlite3* db = nativeHandle(con);
    if (!db)
        return fail(QStringLiteral("Нет открытой базы данных"));
    // The ad and every ad that could be the same car: its telephone, Model
    // and Year; the ad alone when it lacks one of them.
    const QList<QByteArray> columns = adColumns(db);
    if (!hasMarketColumns(columns))
        return fail(QStringLiteral("В таблице объявлений нет рыночных полей"));
    const QByteArray sql =
        marketSelect(columns, "WHERE ID=?1 OR ID IN (SELECT b.ID FROM tblAd a JOIN tblAd b ON b.Phone1=a.Phone1 AND "
                              "b.Model=a.Model AND b.Year=a.Year WHERE a.ID=?1 AND a.Phone1<>'' AND a.Model<>'')");
    NativeStatement st;
    if (!st.prepare(db, sql.constData()))
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_bind_int64(st.get(), 1, adId);
    MarketTable table;
    const int rc = readMarketRows(st.get(), table, nullptr);
    st.finalize();
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    QList<qlonglong> ids = sameCar(table, adId);
    if (ids.isEmpty())
        return fail(QStringLiteral("Нет объявления с кодом ") + QString::number(adId));
    return ids;
}

int readAndWorkOutOnServer(const QSqlDatabase& con, MarketWork& work, QString& message)
{
    work = MarketWork();
    auto failed = [&](const Statement& st) {
        message = st.errorText();
        return st.errorCode() ? st.errorCode() : SQLITE_ERROR;
    };
    int minCars = kDealerMinCarsDefault;
    {
        Statement st(con, QByteArrayView("SELECT SettingValue FROM tblSettings WHERE SettingName=?1"));
        st.bind(1, QString::fromLatin1(kDealerMinCarsSetting));
        if (st.step()) {
            bool ok = false;
            const int v = st.utf8(0).toByteArray().trimmed().toInt(&ok);
            if (ok && v >= 1)
                minCars = v;
        }
        if (st.failed())
            return failed(st);
    }
    RateTable rates;
    {
        Statement st(con, QByteArrayView("SELECT Currency, Year, PerUsd FROM tblRates"));
        while (st.step())
            rates.add(textAt(st, 0), st.integer(1), numberAt(st, 2));
        if (st.failed())
            return failed(st);
    }
    QList<QByteArray> columns;
    for (const TableColumn& c : tableColumns(con, QStringLiteral("tblAd")))
        columns.append(c.name.toLower().toUtf8());
    work.hasColumns = hasMarketColumns(columns);
    if (!work.hasColumns)
        return SQLITE_DONE;
    MarketTable& table = work.table;
    {
        Statement counter(con, QByteArrayView("SELECT COUNT(*) FROM tblAd"));
        if (!counter.step())
            return failed(counter);
        table.ads.reserve(static_cast<std::size_t>(counter.int64(0)));
    }
    {
        MarketTableBuilder builder(table, &rates);
        MarketRowChunk chunk;
        const QByteArray select =
            marketSelect(columns, "WHERE ID > ?1 ORDER BY ID LIMIT ") + QByteArray::number(kServerPage);
        Statement st(con, QByteArrayView(select));
        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            st.reset();
            st.bind(1, after);
            const int rows = readMarketRows(st, chunk, builder, after);
            if (st.failed()) {
                builder.finish();
                return failed(st);
            }
            if (rows < kServerPage)
                break;
        }
        if (!chunk.empty())
            builder.push(std::move(chunk));
        builder.finish();
    }
    table.phones.dropTexts();
    orderTimes(table);
    work.results = workOutMarket(table, minCars);
    return SQLITE_DONE;
}

int writeMarketValuesOnServer(const QSqlDatabase& con, const MarketWork& work, long long& changed, QString& message)
{
    changed = 0;
    if (!work.hasColumns)
        return SQLITE_DONE;
    const std::unique_ptr<Engine> engine = engineOf(con);
    if (!engine) {
        message = QStringLiteral("Нет открытой базы данных");
        return SQLITE_MISUSE;
    }
    const MarketTable& table = work.table;
    // The rows by ascending ID (read in that order, they are).
    std::vector<std::size_t> order(table.ads.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (!std::is_sorted(table.ads.begin(), table.ads.end(),
                        [](const MarketAd& a, const MarketAd& b) { return a.id < b.id; }))
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return table.ads[a].id < table.ads[b].id; });
    const QHash<QByteArray, QByteArray> types = serverColumnTypes(con, QStringLiteral("tblAd"));
    // The values of a page as one array for each column, of the column's
    // type, and the page's range of IDs, so that the server reads those rows
    // by the key, not the whole table for each page.
    QByteArray sets;
    QByteArray arrays = "?1::bigint[]";
    int position = 2;
    for (const char* name : kMarket) {
        if (!sets.isEmpty())
            sets += ", ";
        const QByteArray lower = QByteArray(name).toLower();
        sets += lower + " = v." + lower;
        arrays += ", ?" + QByteArray::number(position++) + "::" + types.value(lower, "text") + "[]";
    }
    Statement update(*engine,
                     QByteArrayView("UPDATE tblAd AS t SET " + sets + " FROM unnest(" + arrays +
                                    ") AS v(id, priceusd, fairprice, pricedeviation, phoneads, dealer, firstseen, "
                                    "firstprice) WHERE t.ID = v.id AND t.ID BETWEEN ?9 AND ?10"),
                     Statement::Reuse::Persistent);
    if (!update.prepared()) {
        message = update.errorText();
        return update.errorCode() ? update.errorCode() : SQLITE_ERROR;
    }
    auto add = [](QByteArray& array, QByteArrayView element) {
        array += array.size() > 1 ? "," : "";
        array += element;
    };
    auto real = [&](QByteArray& array, double x) {
        add(array, hasValue(x) ? QByteArray::number(x, 'g', 17) : QByteArray("NULL"));
    };
    auto sameReal = [](const Statement& st, int i, double x) {
        const ColumnType type = st.type(i);
        if (type == ColumnType::Null)
            return !hasValue(x);
        return (type == ColumnType::Float || type == ColumnType::Integer) && st.real(i) == x;
    };
    auto sameInteger = [](const Statement& st, int i, long long x, bool null) {
        const ColumnType type = st.type(i);
        if (type == ColumnType::Null)
            return null;
        return !null && type == ColumnType::Integer && st.int64(i) == x;
    };

    const QByteArray select = "SELECT ID, PriceUsd, FairPrice, PriceDeviation, PhoneAds, Dealer, FirstSeen, "
                              "FirstPrice FROM tblAd WHERE ID > ?1 ORDER BY ID LIMIT " +
                              QByteArray::number(kServerWritePage);
    Statement st(*engine, QByteArrayView(select));
    qint64 after = std::numeric_limits<qint64>::min();
    std::size_t at = 0; // in order: the first row not yet passed
    for (;;) {
        st.reset();
        st.bind(1, after);
        int rows = 0;
        QByteArray columns[8];
        for (QByteArray& c : columns)
            c = "{";
        qint64 firstChanged = 0;
        long long pageChanged = 0;
        while (st.step()) {
            ++rows;
            const qint64 id = st.int64(0);
            after = id;
            while (at < order.size() && table.ads[order[at]].id < id)
                ++at;
            if (at == order.size() || table.ads[order[at]].id != id)
                continue; // a row this pass did not read: left alone
            const MarketValues v = work.results.at(table, order[at]);
            bool same = sameReal(st, 1, v.priceUsd) && sameReal(st, 2, v.fairPrice) && sameReal(st, 3, v.deviation) &&
                        sameInteger(st, 4, v.phoneAds, v.phoneAds < 0) && sameInteger(st, 5, v.dealer, false) &&
                        sameReal(st, 7, v.firstPrice);
            if (same)
                same = st.isNull(6) ? v.firstSeen < 0 : v.firstSeen >= 0 && st.utf8(6) == table.times.text(v.firstSeen);
            if (same)
                continue;
            if (pageChanged == 0)
                firstChanged = id;
            add(columns[0], QByteArray::number(id));
            real(columns[1], v.priceUsd);
            real(columns[2], v.fairPrice);
            real(columns[3], v.deviation);
            add(columns[4], v.phoneAds >= 0 ? QByteArray::number(v.phoneAds) : QByteArray("NULL"));
            add(columns[5], QByteArray::number(v.dealer));
            if (v.firstSeen >= 0) {
                // A time as an element of the array: quoted, with its quotes and backslashes escaped.
                QByteArray seen = "\"";
                for (const char c : table.times.text(v.firstSeen)) {
                    if (c == '"' || c == '\\')
                        seen += '\\';
                    seen += c;
                }
                add(columns[6], seen + '"');
            } else {
                add(columns[6], "NULL");
            }
            real(columns[7], v.firstPrice);
            ++pageChanged;
        }
        if (st.failed()) {
            message = st.errorText();
            return st.errorCode() ? st.errorCode() : SQLITE_ERROR;
        }
        if (pageChanged > 0) {
            update.reset();
            for (int c = 0; c < 8; ++c)
                update.bindUtf8(c + 1, columns[c] + '}');
            update.bind(9, firstChanged);
            update.bind(10, after);
            if (!update.run()) {
                message = update.errorText();
                return update.errorCode() ? update.errorCode() : SQLITE_ERROR;
            }
            changed += pageChanged;
        }
        if (rows < kServerWritePage)
            break;
    }
    return SQLITE_DONE;
}
