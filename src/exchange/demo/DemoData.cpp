/*
 * Fills an empty database with a demo exchange: reference tables, two sessions, firms with
 * clients, branches, traders and deposits, and generated lots. It also makes the demo certificate
 * authority and its PKCS#12 keys. fillDemoData migrates, checks that the main tables are empty,
 * makes the slow password verifiers, and then runs DemoFiller::fill in one transaction after
 * checking again. fill runs reference, sessions, participants, lots and extras in that order; the
 * later steps use the firm, client and branch ids that participants keeps in members. Lots come
 * from Rng with fixed seeds, so their contents repeat from run to run except for dates and
 * timestamps.
 */
#include "DemoData.h"

#include "engine/CertificateAuthority.h"
#include "engine/CertificateFacts.h"
#include "store/Database.h"
#include "store/DatabasePool.h"
#include "store/LotWriter.h"
#include "store/MoneyUnits.h"
#include "store/PasswordHash.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QVector>

#include <cmath>
#include <iterator>
#include <utility>

namespace exchange {

namespace {

// splitmix64: the same sequence on every platform and compiler (the distributions of
// <random> are not), well mixed from the first value on.
class Rng
{
public:
    // The seed is the whole state, so equal seeds give equal sequences.
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint32 next()
    {
        // Each call moves the state on by a fixed step, and the next two lines mix that value.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        // Keeps the upper 32 bits of the mixed 64-bit value.
        return quint32((z ^ (z >> 31)) >> 32);
    }
    // Returns a value from 0 to n - 1 by remainder; n must be at least 1, since a zero n divides
    // by zero.
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint64 m_state;
};

struct Currency
{
    int code;
    const char *name;
    const char *title;
    int decimals;
    bool national;
    double rate; // national-currency units per one unit
};

// The position in this table matters: makeLot picks currencies by index (0 national, 1 USD, 2 EUR,
// 3 RUB, 4 JPY), and the session currency rows take their sort_order from it.
const Currency kCurrencies[] = {
    {933, "BYN", "Белорусский рубль", 2, true, 1.0},
    {840, "USD", "Доллар США", 2, false, 3.2710},
    {978, "EUR", "Евро", 2, false, 3.5480},
    {643, "RUB", "Российский рубль", 2, false, 0.03460},
    {392, "JPY", "Японская иена", 0, false, 0.02185},
};

struct Product
{
    int templateId;
    const char *name;
    QVector<const char *> species;
    QVector<const char *> diameters;
    QVector<const char *> sizes;
    const char *standard;
    double basePrice; // national currency per m3, sort 1, pine
};

// Built once, on the first call. templateId is 1 to 3; it selects the row of kSlotShort and the
// form captions as templateId - 1.
const QVector<Product> &products()
{
    static const QVector<Product> all{
        {1, "Пиловочник хвойный", {"Сосна", "Ель"}, {"14-18", "20-24", "26-30", "32 и более"}, {"4,0", "6,0", "3,0-6,0"},
         "СТБ 1667-2012", 185},
        {1, "Фанерный кряж", {"Берёза"}, {"18-24", "26-34", "36 и более"}, {"1,6", "2,6", "3,2"}, "ГОСТ 9462-2016", 210},
        {1, "Балансы", {"Ель", "Сосна", "Берёза", "Осина"}, {"6-24", "8-24"}, {"2,0", "4,0"}, "ГОСТ 9463-2016", 95},
        {1, "Пиловочник лиственный", {"Дуб", "Ясень", "Ольха чёрная", "Берёза"}, {"20-28", "30-40", "42 и более"},
         {"2,5-4,0", "3,0-6,0"}, "ГОСТ 9462-2016", 170},
        {1, "Рудстойка", {"Сосна"}, {"10-16", "16-24"}, {"2,0-4,0"}, "ГОСТ 616-83", 120},
        {1, "Тарный кряж", {"Осина", "Ольха чёрная"}, {"16-24", "26 и более"}, {"1,3-2,0"}, "ГОСТ 9462-2016", 105},
        {2, "Доска обрезная", {"Сосна", "Ель", "Дуб"}, {"25х100", "25х150", "50х150", "50х200"}, {"4,0", "6,0"},
         "ГОСТ 8486-86", 420},
        {2, "Брус", {"Сосна", "Ель"}, {"100х100", "150х150"}, {"6,0"}, "ГОСТ 8486-86", 450},
        {2, "Доска необрезная", {"Дуб", "Ясень", "Берёза"}, {"25", "32", "50"}, {"2,0-4,0"}, "ГОСТ 2695-83", 380},
        {3, "Дрова топливные", {"Берёза", "Осина", "Ольха серая"}, {"6-24", "от 3"}, {"1,0", "2,0"}, "СТБ 2430-2015", 45},
        {3, "Щепа топливная", {"Смешанная"}, {"фракция 25-50 мм"}, {"-"}, "СТБ 2430-2015", 38},
    };
    return all;
}

double speciesFactor(const QString &species)
{
    static const QHash<QString, double> factors{
        {QStringLiteral("Сосна"), 1.0},        {QStringLiteral("Ель"), 0.95},
        {QStringLiteral("Берёза"), 0.9},       {QStringLiteral("Осина"), 0.6},
        {QStringLiteral("Дуб"), 3.0},          {QStringLiteral("Ясень"), 2.2},
        {QStringLiteral("Ольха чёрная"), 0.8}, {QStringLiteral("Ольха серая"), 0.5},
        {QStringLiteral("Смешанная"), 1.0},
    };
    // A species missing from the table prices like "Сосна" (factor 1.0). Example: "Дуб" on a 170
    // base gives 510 before the seller's jitter.
    return factors.value(species, 1.0);
}

// Price of each sort slot relative to sort 1 (slot 1).
const double kSlotFactor[6] = {1.25, 1.10, 1.00, 0.88, 0.75, 0.60};
// One row per template and one column per sort slot, the same six slots as the quantity and
// startPrice arrays of a lot.
const char *const kSlotShort[3][6] = {
    {"отб.", "1", "2", "3", "4", "б/с"},
    {"отб.", "1", "2", "3", "4", "н/с"},
    {"A", "B", "C", "D", "E", "б/к"},
};

// Entries 0 and 1 are also the two shippers' locations in makeLot.
const char *const kLocations[] = {
    "Северное лесничество, кв. 12",   "Заречное лесничество, кв. 45",    "ст. Сосновка, нижний склад",
    "Озёрное лесничество, кв. 31",    "ст. Боровая, склад продавца",     "Дубравское лесничество, кв. 18",
    "Липовское лесничество, кв. 52",  "ст. Еловая, погрузочная площадка",
};

struct Basis
{
    int id;
    const char *terms;
};

// Each id serves as the delivery condition id and as its sort_order. makeLot takes up to three
// entries spaced by 3 modulo 10, so the bases of a lot are always distinct.
const Basis kBases[] = {
    {1, "FCA ст. Сосновка"},          {2, "FCA ст. Боровая"},
    {3, "FCA ст. Еловая"},            {4, "FCA склад продавца"},
    {5, "CPT ст. Пограничная"},       {6, "CPT порт Северный"},
    {7, "DAP пункт пропуска «Западный»"}, {8, "CPT ст. Дубрава"},
    {9, "FCA ст. Озёрная"},           {10, "CPT терминал «Восточный»"},
};

// Two of the five entries are empty, so about two lots in five carry no extra information.
const char *const kAddInfo[] = {"", "Погрузка силами продавца.", "Возможна частичная отгрузка.",
                                "Лесоматериалы заготовлены в зимний период.", ""};

// The demo firms, in insertion order.
enum DemoFirm {
    // The values index m_firm and the firms table in participants; the rows there must follow this
    // order, and FirmCount sizes both arrays.
    FirmExchange,
    FirmObserver,
    FirmRegulator,
    FirmSeller1,
    FirmSeller2,
    FirmSeller3,
    FirmBuyer1,
    FirmBuyer2,
    FirmBuyer3,
    FirmCount
};

// Writes the demo rows through one Database. It keeps the first SQL error and the ids that later
// steps need.
class DemoFiller
{
public:
    explicit DemoFiller(Database &db) : m_db(db) {}

    // The time is taken once, so every row written in this run shares the same m_now and m_today.
    bool fill(const QHash<QString, QString> &verifiers, QString *error)
    {
        m_verifiers = verifiers;
        m_now = QDateTime::currentMSecsSinceEpoch();
        m_today = QDate::currentDate();
        // The && stops at the first step that fails. Rows written before it are not undone here;
        // fillDemoData runs this inside db->transaction and hands back this result.
        const bool ok = reference() && sessions() && participants() && lots() && extras();
        if (!ok && error)
            *error = m_error;
        return ok;
    }

    // A session that never got a lot gives 0, the default of QHash::value.
    int lotCount(int session) const { return m_lotCount.value(session); }

private:
    // Only the first error is kept, with the first 80 characters of its SQL. Returning r.ok lets
    // the callers chain inserts with &&.
    bool put(const char *sql, const QVariantList &params = {})
    {
        const SqlResult r = m_db.exec(QString::fromUtf8(sql), params);
        if (!r.ok && m_error.isEmpty())
            m_error = QStringLiteral("%1\n  in: %2").arg(r.error, QString::fromUtf8(sql).left(80));
        return r.ok;
    }

    // Meant for an INSERT ... RETURNING id. It returns 0 when the statement fails, and an empty
    // result is also recorded as an error, so callers check m_error rather than the id.
    qint64 putId(const char *sql, const QVariantList &params)
    {
        const SqlResult r = m_db.exec(QString::fromUtf8(sql), params);
        if ((!r.ok || r.isEmpty()) && m_error.isEmpty())
            m_error = QStringLiteral("%1\n  in: %2").arg(r.error, QString::fromUtf8(sql).left(80));
        return r.ok ? r.scalar().toLongLong() : 0;
    }

    bool reference()
    {
        // The section takes the fixed demo::kSectionId.
        bool ok = put("INSERT INTO sections (id, code, name) VALUES (?, ?, ?)",
                      {demo::kSectionId, QStringLiteral("02"), QStringLiteral("Секция лесоматериалов")});
        ok = ok && put("INSERT INTO market_types (code, name, sort_order) VALUES ('EXPORT', 'Экспорт', 1), "
                       "('INTERNAL', 'Внутренний рынок', 2)");
        int order = 0;
        // sort_order runs from 1 to 5 in table order. USD (840) is the preferred currency.
        for (const Currency &c : kCurrencies)
            ok = ok && put("INSERT INTO currencies (code, name_eng, name, decimals, is_national, is_preferred, "
                           "sort_order) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           {c.code, QString::fromLatin1(c.name), QString::fromUtf8(c.title), c.decimals,
                            c.national ? 1 : 0, c.code == 840 ? 1 : 0, ++order});
        ok = ok && put("INSERT INTO units (code, name_sh, name) VALUES (113, 'м3', 'кубический метр'), "
                       "(168, 'т', 'тонна'), (796, 'шт', 'штука')");
        for (const Basis &b : kBases)
            ok = ok && put("INSERT INTO delivery_conditions (id, terms, sort_order) VALUES (?, ?, ?)",
                           {b.id, QString::fromUtf8(b.terms), b.id});
        // Period 32 ('по датам') is the term under which makeLot sets explicit delivery dates.
        ok = ok && put("INSERT INTO delivery_periods (id, term, is_long_term, period, sort_order) VALUES "
                       "(1, 'в течение 10 календарных дней', 0, '10', 1), "
                       "(2, 'в течение 30 календарных дней', 0, '30', 2), "
                       "(3, 'в течение 60 календарных дней', 0, '60', 3), "
                       "(4, 'в течение 90 календарных дней', 0, '90', 4), "
                       "(5, 'в течение 180 календарных дней', 1, '180', 5), "
                       "(6, 'в течение 12 месяцев', 1, '365', 6), "
                       "(32, 'по датам', 0, '', 7)");
        ok = ok && put("INSERT INTO delivery_methods (id, name) VALUES (1, 'с даты регистрации договора на Бирже'), "
                       "(3, 'с даты начала поставки'), (99, '-')");
        ok = ok && put("INSERT INTO volumes (id, description) VALUES (1, 'каждой партии товара'), "
                       "(2, 'всего объёма товара по договору')");
        // Moment ids 1 to 4 are the ones makeLot's payment schemes set as prepayment and deferral
        // moments.
        ok = ok && put("INSERT INTO payment_moments (id, name, sign_type_day) VALUES "
                       "(1, 'с даты регистрации договора на Бирже', 1), (2, 'с даты отгрузки товара', 1), "
                       "(3, 'с даты поставки товара', 0), (4, 'до даты отгрузки товара', 1)");
        // Which volume / payment type / moments go together (type 1: all prepaid,
        // 2: part prepaid, 3: all deferred).
        ok = ok && put("INSERT INTO payment_conditions (id, volume_id, payment_type, moment_prepayment_id, "
                       "moment_delay_id) VALUES "
                       "(1, 1, 1, 4, NULL), (2, 2, 1, 1, NULL), (3, 1, 1, 1, NULL), "
                       "(4, 1, 2, 1, 2), (5, 1, 2, 1, 3), (6, 2, 2, 1, 2), "
                       "(7, 1, 3, NULL, 2), (8, 1, 3, NULL, 3), (9, 2, 3, NULL, 1)");
        ok = ok && put("INSERT INTO finance_sources (id, name, sort_order) VALUES (1, 'Собственные средства', 1), "
                       "(2, 'Кредитные ресурсы банка', 2), (3, 'Бюджетные средства', 3)");
        ok = ok && put("INSERT INTO templates (id, name) VALUES (1, 'Лесоматериалы круглые'), (2, 'Пиломатериалы'), "
                       "(3, 'Топливная древесина')");
        // Rows follow the templates 1 to 3, and columns follow keys, so that entry k of a row is
        // the caption for keys[k].
        const char *const captions[3][10] = {
            {"Порода", "Сорт", "Диаметр, см", "Длина, м", "Сорт Отбор", "Сорт 1/A", "Сорт 2/B", "Сорт 3/C",
             "Сорт 4/D", "Без сорта"},
            {"Порода", "Сорт", "Сечение, мм", "Длина, м", "Отборный", "1 сорт", "2 сорт", "3 сорт", "4 сорт",
             "Несортированные"},
            {"Порода", "Класс", "Диаметр/фракция", "Длина, м", "Класс A", "Класс B", "Класс C", "Класс D", "Класс E",
             "Без класса"},
        };
        const char *const keys[10] = {"lblPoroda",    "lblSort",      "lblDiameter",  "lblSize",
                                      "lblGoodSort0", "lblGoodSort1", "lblGoodSort2", "lblGoodSort3",
                                      "lblGoodSort4", "lblGoodSort5"};
        // 3 templates × 10 keys = 30 rows, with sort_order 0 to 9 inside each template.
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 10; ++k)
                ok = ok && put("INSERT INTO form_captions (template_id, field_key, caption, sort_order) "
                               "VALUES (?, ?, ?, ?)",
                               {t + 1, QString::fromLatin1(keys[k]), QString::fromUtf8(captions[t][k]), k});
        ok = ok && put("INSERT INTO grid_captions (grid_key, caption, sort_order) VALUES "
                       "('grdPoroda', 'Порода', 1), ('grdDiameter', 'Диаметр, см', 2), ('grdSize', 'Длина, м', 3), "
                       "('grdLocation', 'Место нахождения', 4), ('grdPcc', 'УКЦ', 5), "
                       "('grdSectionDealList', 'Лесоматериалы', 6), "
                       "('grdLocationDealList', 'Место нахождения товара', 7)");
        ok = ok && put("INSERT INTO notices (soft_id, text, published_ms) VALUES "
                       "('', 'Демонстрационная база биржевых торгов лесоматериалами: все участники и лоты вымышлены.', ?), "
                       "('', 'Торговая сессия № 1 (внешний рынок) активирована. Начало торгов объявит маклер.', ?)",
                       {m_now, m_now});
        ok = ok && put("INSERT INTO message_templates (soft_id, text, sort_order) VALUES "
                       "(4, 'Уважаемые участники! Торговый период начнётся через 5 минут.', 1), "
                       "(4, 'Торговый период приостановлен по техническим причинам.', 2), "
                       "(4, 'Торги возобновлены.', 3), "
                       "(4, 'Просьба проверить условия поставки в своих заявках.', 4)");
        return ok;
    }

    bool sessions()
    {
        // The ISO date of today serves as both the registration date and the trading date of both
        // sessions.
        const QString today = m_today.toString(Qt::ISODate);
        bool ok = put("INSERT INTO sessions (id, section_id, name, registered_on, trading_date, id_type_market, "
                      "type_session, session_type, spec_admission_with_deposit, stage, trade_time_sec, "
                      "price_step_pct, deposit_share_pct, need_control_deposit) VALUES "
                      "(1, 2, 'Торговая сессия № 1 (внешний рынок)', ?, ?, 0, 1, 10, 0, 15, 300, 2, 10, 0), "
                      "(2, 2, 'Торговая сессия № 2 (внутренний рынок)', ?, ?, 0, 3, 7, 1, 14, 180, 1.5, 5, 1)",
                      {today, today, today, today});
        ok = ok && put("INSERT INTO session_market_types (session_id, market_type) VALUES (1, 'EXPORT'), "
                       "(1, 'INTERNAL'), (2, 'INTERNAL')");
        int order = 0;
        // Session 1 gets all five currencies. Session 2 gets only 933, 643 and 840, with 933
        // preferred. order still counts every currency, so session 2's sort_orders are 1 (BYN), 2
        // (USD) and 4 (RUB).
        for (const Currency &c : kCurrencies) {
            ++order;
            ok = ok && put("INSERT INTO session_currencies (session_id, currency_code, is_preferred, sort_order) "
                           "VALUES (1, ?, ?, ?)",
                           {c.code, c.code == 840 ? 1 : 0, order});
            if (c.code == 933 || c.code == 643 || c.code == 840)
                ok = ok && put("INSERT INTO session_currencies (session_id, currency_code, is_preferred, sort_order) "
                               "VALUES (2, ?, ?, ?)",
                               {c.code, c.code == 933 ? 1 : 0, order});
        }
        // A course for every ordered pair: amount_out = count_out * amount_in / count_in.
        for (int s = 1; s <= demo::kSessionCount; ++s)
            for (const Currency &in : kCurrencies)
                for (const Currency &out : kCurrencies)
                    if (in.code != out.code)
                        ok = ok && put("INSERT INTO cross_courses (session_id, val_in, val_out, count_in, count_out) "
                                       "VALUES (?, ?, ?, ?, ?)",
                                       {s, in.code, out.code, out.rate, in.rate});
        // The names, lengths in seconds and refresh times are per period type, 1 to 5 in array
        // order.
        const char *const periodNames[5] = {"Корректировка заявок продавцами", "Торги",
                                            "Корректировка по встречным заявкам", "Повторные торги",
                                            "Адресные сделки"};
        const int lengths[5] = {900, 3600, 1200, 1800, 1800};
        // Seconds between a terminal's refreshes of its page: 2 s in the trading periods,
        // so that a bid shows on every other terminal within about 2 s (3 s at most).
        const int refresh[5] = {15, 2, 10, 2, 10};
        // 2 sessions × 5 period types = 10 rows.
        for (int s = 1; s <= demo::kSessionCount; ++s)
            for (int t = 0; t < 5; ++t)
                ok = ok && put("INSERT INTO session_period_types (session_id, type_period, name, default_length_sec, "
                               "refresh_sec) VALUES (?, ?, ?, ?, ?)",
                               {s, t + 1, QString::fromUtf8(periodNames[t]), lengths[t], refresh[t]});
        // Session 1 waits in trading period 2 for the auctioneer to start it; session 2
        // is not activated and sits in period 1.
        ok = ok && put("INSERT INTO periods (session_id, type_period, state, length_sec, consumed_ms, is_current, "
                       "created_ms) VALUES (1, 2, 0, 3600, 0, 1, ?), (2, 1, 0, 900, 0, 1, ?)",
                       {m_now, m_now});
        return ok;
    }

    // side is 0 for the exchange's own firms, 2 for sellers and 1 for buyers, as the firms table
    // in participants passes it. The id comes back through RETURNING, or 0 on failure.
    qint64 firm(int side, const char *shortName, const char *fullName, const char *reg)
    {
        return putId("INSERT INTO firms (section_id, side, name_sh, name_full, reg_number) VALUES (2, ?, ?, ?, ?) "
                     "RETURNING id",
                     {side, QString::fromUtf8(shortName), QString::fromUtf8(fullName), QString::fromUtf8(reg)});
    }

    qint64 client(qint64 firmId, const char *name, const char *fullName, const char *reg, bool resident, bool own)
    {
        return putId("INSERT INTO clients (firm_id, name, name_full, reg_number, is_resident, is_own) "
                     "VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                     {firmId, QString::fromUtf8(name), QString::fromUtf8(fullName), QString::fromUtf8(reg),
                      resident ? 1 : 0, own ? 1 : 0});
    }

    qint64 branch(qint64 clientId, const char *name)
    {
        return putId("INSERT INTO branches (client_id, name_short, name_full) VALUES (?, ?, ?) RETURNING id",
                     {clientId, QString::fromUtf8(name), QString::fromUtf8(name)});
    }

    // The verifier is looked up by login among those fillDemoData made for demo::kUsers.
    qint64 trader(const char *login, int role, qint64 firmId, const char *fullName, const char *reg)
    {
        const QString l = QString::fromLatin1(login);
        return putId("INSERT INTO traders (login, password_verifier, role, firm_id, full_name, reg_number, created_ms) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id",
                     {l, m_verifiers.value(l), role, firmId, QString::fromUtf8(fullName), QString::fromUtf8(reg),
                      m_now});
    }

    // Order matters: firms first, since clients, branches, traders and deposits take their ids.
    // The maps filled here feed makeLot and addressLots.
    bool participants()
    {
        struct FirmRow
        {
            int side;
            const char *shortName, *fullName, *reg;
        };
        const FirmRow firms[FirmCount] = {
            {0, "Биржа", "Администрация биржевых торгов", "Б-0001"},
            {0, "Аналитический центр", "ООО «Аналитический центр»", "Н-0001"},
            {0, "Контролирующий орган", "Контролирующий орган по биржевой торговле", "К-0001"},
            {2, "Северолес", "ООО «Северолес»", "П-1001"},
            {2, "Заречный ЛПХ", "ОАО «Заречный леспромхоз»", "П-1002"},
            {2, "Озёрный лесхоз", "ГЛХУ «Озёрный лесхоз»", "П-1003"},
            {1, "ТимберЭкспорт", "ООО «ТимберЭкспорт»", "П-2001"},
            {1, "Деревообработка-Плюс", "ЗАО «Деревообработка-Плюс»", "П-2002"},
            {1, "Baltic Wood Trading", "SIA «Baltic Wood Trading»", "П-2003"},
        };
        for (int f = 0; f < FirmCount; ++f)
            m_firm[f] = firm(firms[f].side, firms[f].shortName, firms[f].fullName, firms[f].reg);
        // Stops if any firm insert failed, because every later row refers to these ids.
        if (!m_error.isEmpty())
            return false;

        const qint64 s1 = client(m_firm[FirmSeller1], "ООО «Северолес»", "ООО «Северолес»", "П-1001", true, true);
        const qint64 s2 = client(m_firm[FirmSeller2], "ОАО «Заречный леспромхоз»", "ОАО «Заречный леспромхоз»", "П-1002", true, true);
        const qint64 s3 = client(m_firm[FirmSeller3], "ГЛХУ «Озёрный лесхоз»", "ГЛХУ «Озёрный лесхоз»", "П-1003", true, true);
        const qint64 b1 = client(m_firm[FirmBuyer1], "ООО «ТимберЭкспорт»", "ООО «ТимберЭкспорт»", "П-2001", true, true);
        // Buyer 1 also trades for a second client, non-resident and not its own, with its own
        // dollar deposit below.
        const qint64 b1n = client(m_firm[FirmBuyer1], "Holzhandel Nord GmbH", "Holzhandel Nord GmbH (Германия)", "К-2001-1", false, false);
        const qint64 b2 = client(m_firm[FirmBuyer2], "ЗАО «Деревообработка-Плюс»", "ЗАО «Деревообработка-Плюс»", "П-2002", true, true);
        const qint64 b3 = client(m_firm[FirmBuyer3], "SIA «Baltic Wood Trading»", "SIA «Baltic Wood Trading» (Латвия)", "П-2003", false, true);
        // The seller maps are keyed by firm id, the value that makeLot picks and looks up.
        m_sellerClient = {{m_firm[FirmSeller1], s1}, {m_firm[FirmSeller2], s2}, {m_firm[FirmSeller3], s3}};

        m_sellerBranch.insert(m_firm[FirmSeller1], branch(s1, "Головной офис"));
        // Branches inserted without keeping the id exist only as rows. Lots use the head office
        // branch of each seller.
        branch(s1, "Северное лесничество");
        m_sellerBranch.insert(m_firm[FirmSeller2], branch(s2, "Головной офис"));
        m_sellerBranch.insert(m_firm[FirmSeller3], branch(s3, "Головной офис"));
        branch(s3, "Озёрное лесничество");
        const qint64 b1Branch = branch(b1, "Головной офис");
        branch(b1, "Филиал в г. Заречье");
        branch(b1n, "Головной офис (Гамбург)");
        const qint64 b2Branch = branch(b2, "Головной офис");
        const qint64 b3Branch = branch(b3, "Головной офис (Рига)");
        // Kept in buyer 1 to 3 order; addressLots assigns buyers in this turn.
        m_buyers = {{m_firm[FirmBuyer1], b1, b1Branch},
                    {m_firm[FirmBuyer2], b2, b2Branch},
                    {m_firm[FirmBuyer3], b3, b3Branch}};

        // Only sellers 1 and 2 get a trader. Lots of seller 3 therefore take 0 from
        // m_sellerTrader.value.
        m_sellerTrader.insert(m_firm[FirmSeller1], trader("seller1", 5, m_firm[FirmSeller1], "Лесников Павел Иванович", "Т-101"));
        m_sellerTrader.insert(m_firm[FirmSeller2], trader("seller2", 5, m_firm[FirmSeller2], "Заречная Анна Викторовна", "Т-102"));
        const qint64 makler = trader("makler", 4, m_firm[FirmExchange], "Маклеров Андрей Петрович", "М-001");
        trader("broker", 3, m_firm[FirmExchange], "Брокерова Ольга Сергеевна", "М-002");
        trader("buyer1", 6, m_firm[FirmBuyer1], "Покупалов Игорь Николаевич", "Т-201");
        trader("buyer2", 6, m_firm[FirmBuyer2], "Древесная Марина Олеговна", "Т-202");
        trader("buyer3", 6, m_firm[FirmBuyer3], "Берзиньш Янис", "Т-203");
        trader("observer", 1, m_firm[FirmObserver], "Смотрова Елена Андреевна", "Н-001");
        trader("regulator", 10, m_firm[FirmRegulator], "Контролев Дмитрий Юрьевич", "Р-001");
        // Kept as the sender of the welcome message in extras.
        m_maklerId = makler;

        // Deposits: residents in the national currency, the others in dollars.
        struct Dep
        {
            qint64 client, firm;
            int currency;
            qint64 amount; // whole units
        };
        const Dep deposits[] = {{s1, m_firm[FirmSeller1], 933, 20000},  {s2, m_firm[FirmSeller2], 933, 20000},
                                {s3, m_firm[FirmSeller3], 933, 15000},  {b1, m_firm[FirmBuyer1], 933, 150000},
                                {b1n, m_firm[FirmBuyer1], 840, 50000},  {b2, m_firm[FirmBuyer2], 933, 120000},
                                {b3, m_firm[FirmBuyer3], 840, 60000}};
        // Starting from m_error skips the deposits if any client, branch or trader insert failed.
        bool ok = m_error.isEmpty();
        // Every deposit is written for each session: 7 × 2 = 14 rows.
        for (int s = 1; s <= demo::kSessionCount; ++s)
            for (const Dep &d : deposits) {
                // BYN and USD: two decimals.
                const QVariant units = moneyValue(*wire::Money::fromUnits(d.amount * 100, 2), 2);
                ok = ok && put("INSERT INTO deposits (session_id, client_id, firm_id, currency_code, full_amount, "
                               "free_amount, locked_amount) VALUES (?, ?, ?, ?, ?, ?, 0)",
                               {s, d.client, d.firm, d.currency, units, units});
            }
        return ok;
    }

    // Draws from rng in a fixed order. Adding, removing or reordering a draw changes every later
    // lot of the same session.
    NewLot makeLot(Rng &rng, int session, int index)
    {
        const bool singleSort = session == demo::kPendingSessionId; // session type 7
        const QVector<Product> &all = products();
        const Product &p = all.at(rng.below(all.size()));
        NewLot lot;
        lot.sessionId = session;
        // Lot numbers are 1-based; the seller rotates with the index, so index 0, 1, 2 go to
        // sellers 1, 2, 3.
        lot.numLot = index + 1;
        const qint64 sellers[3] = {m_firm[FirmSeller1], m_firm[FirmSeller2], m_firm[FirmSeller3]};
        lot.sellerFirmId = sellers[index % 3];
        lot.sellerClientId = m_sellerClient.value(lot.sellerFirmId);
        lot.sellerBranchId = m_sellerBranch.value(lot.sellerFirmId);
        lot.sellerTraderId = m_sellerTrader.value(lot.sellerFirmId);
        lot.nameGood = QString::fromUtf8(p.name);
        lot.wood = QString::fromUtf8(p.species.at(rng.below(p.species.size())));
        lot.diameter = QString::fromUtf8(p.diameters.at(rng.below(p.diameters.size())));
        lot.sizeGood = QString::fromUtf8(p.sizes.at(rng.below(p.sizes.size())));
        lot.location = QString::fromUtf8(kLocations[rng.below(int(std::size(kLocations)))]);
        lot.standart = QString::fromUtf8(p.standard);
        lot.addInformation = QString::fromUtf8(kAddInfo[rng.below(int(std::size(kAddInfo)))]);
        lot.unitCode = 113;
        lot.templateId = p.templateId;
        // Three draws of five (0 to 2) give a certificate.
        lot.hasCertificate = rng.below(5) < 3;
        // Index 7, 17, and so on, that is lot numbers 8, 18, and so on.
        lot.pcc = index % 10 == 7 ? 1 : 0;
        lot.demandKind = index % 4 == 0 ? 25 : 20;

        // Currency: mostly dollars in the export session, the national one at home.
        const int pick = rng.below(20);
        int which = 0;
        if (session == demo::kTradingSessionId)
            which = pick < 10 ? 1 : pick < 14 ? 2 : pick < 17 ? 0 : pick < 19 ? 3 : 4;
        else
            which = pick < 16 ? 0 : 3;
        const Currency *cur = &kCurrencies[which];
        lot.currencyCode = cur->code;
        // Foreign-currency lots at index 4, 19, 34, and so on get "без НДС"; the rest get "0".
        lot.vatRate = cur->national ? QStringLiteral("20")
                                    : (index % 15 == 4 ? QStringLiteral("без НДС") : QStringLiteral("0"));
        lot.marketType = cur->national || session == demo::kPendingSessionId ? QStringLiteral("INTERNAL")
                                                                              : QStringLiteral("EXPORT");

        // Sorts: one to six neighbouring slots (a single one in a single-sort session).
        const int count = singleSort ? 1 : 1 + rng.below(6);
        const int first = rng.below(6 - count + 1);
        // jitter runs from 0.92 to 1.08 in steps of 0.01.
        const double jitter = 0.92 + rng.below(17) / 100.0; // the seller's own pricing
        // National-currency price converted into the lot's currency. Example: 185 × 0.95 ("Ель") ×
        // 1.00 / 3.2710 (USD) ≈ 53.73; slot 0 then asks 53.73 × 1.25 ≈ 67.16.
        const double base = p.basePrice * speciesFactor(lot.wood) * jitter / cur->rate;
        QStringList sortNames;
        for (int i = first; i < first + count; ++i) {
            // 5 to 200, plus 0.5 on half the draws. Only the chosen slots are set here.
            lot.quantity[i] = 5 + rng.below(196) + (rng.below(2) ? 0.5 : 0.0);
            // Rounded to the currency's decimals, so JPY prices are whole.
            lot.startPrice[i] = wire::Money::rounded(base * kSlotFactor[i], cur->decimals)->toDecimal();
            sortNames << QString::fromUtf8(kSlotShort[p.templateId - 1][i]);
        }
        lot.sort = sortNames.join(QStringLiteral(", "));

        // Bases: the first is the base one; the others cost 2-6 % more per unit.
        const int baseCount = 1 + rng.below(3);
        const int firstBasis = rng.below(int(std::size(kBases)));
        for (int b = 0; b < baseCount; ++b) {
            const Basis &src = kBases[(firstBasis + b * 3) % int(std::size(kBases))];
            NewLotBasis basis;
            basis.name = QString::fromUtf8(src.terms);
            basis.conditionId = src.id;
            // The first basis adds nothing; each other basis adds 2 to 6 percent of each slot's
            // start price.
            const int extra = b == 0 ? 0 : 2 + rng.below(5);
            for (int i = 0; i < 6; ++i) {
                // Demo figures: the writer rounds them to the currency.
                const double start = lot.startPrice[i].toDouble();
                const double diff = start * extra / 100.0;
                basis.priceDiff[i] = *wire::Decimal::fromDouble(diff);
                // The limit is 1.5 times the basis price, for example start 100 with diff 4 gives
                // 156.
                if (session == demo::kPendingSessionId) // type-3 sessions show limit prices
                    basis.limitPrice[i] = *wire::Decimal::fromDouble((start + diff) * 1.5);
            }
            lot.bases << basis;
        }

        // Delivery terms.
        const int terms[] = {1, 2, 2, 3, 3, 4, 5, 6, 32};
        // Term 32 comes up once in nine draws. Entries 2 and 3 appear twice, so they are picked
        // more often.
        lot.statTerm = terms[rng.below(int(std::size(terms)))];
        if (lot.statTerm == 32) {
            // Dated delivery starts 10 to 29 days from today and ends 30 to 229 days after its
            // start.
            lot.termIds = QStringLiteral("32,2,3");
            lot.deliveryMethod = 3;
            lot.deliveryDateBegin = m_today.addDays(10 + rng.below(20));
            lot.deliveryDateEnd = lot.deliveryDateBegin.addDays(30 + rng.below(200));
        } else {
            // Any other term lists every id up to it. Example: statTerm 3 gives "1,2,3".
            QStringList ids;
            for (int t = 1; t <= lot.statTerm; ++t)
                ids << QString::number(t);
            lot.termIds = ids.join(QLatin1Char(','));
            lot.deliveryMethod = 1;
        }

        // Payment terms: all prepaid, part prepaid, or all deferred.
        lot.deliveriesCur = 1;
        // The three cases match payment types 1, 2 and 3 of payment_conditions.
        switch (rng.below(3)) {
        case 0:
            lot.prepaymentCur = 100;
            lot.prepaymentTermCur = 5;
            lot.prepaymentMomentCur = 4;
            lot.prepaymentDayCur = 1;
            lot.uslOpl = QStringLiteral("Предоплата 100% каждой партии товара в течение 5 банковских дней "
                                        "до даты отгрузки товара");
            break;
        case 1:
            lot.prepaymentCur = 30;
            lot.prepaymentTermCur = 5;
            lot.prepaymentMomentCur = 1;
            lot.prepaymentDayCur = 1;
            lot.deferred1Cur = 70;
            lot.deferredTerm1Cur = 30;
            lot.deferredMomentCur = 2;
            lot.deferredDayCur = 1;
            lot.uslOpl = QStringLiteral("Предоплата 30% в течение 5 банковских дней с даты регистрации договора "
                                        "на Бирже, оплата 70% в течение 30 банковских дней с даты отгрузки товара");
            break;
        default:
            lot.deferred1Cur = 100;
            lot.deferredTerm1Cur = 45;
            lot.deferredMomentCur = 3;
            lot.uslOpl = QStringLiteral("Отсрочка платежа 100% в течение 45 календарных дней с даты поставки товара");
            break;
        }

        // Some lots ship from two places.
        if (count >= 2 && index % 7 == 3) {
            NewLotShipper a, b;
            a.name = QStringLiteral("Северное лесничество");
            a.location = QString::fromUtf8(kLocations[0]);
            b.name = QStringLiteral("Заречное лесничество");
            b.location = QString::fromUtf8(kLocations[1]);
            for (int i = 0; i < 6; ++i) {
                // The first shipper takes 60 percent rounded down, and the second the rest.
                // Example: 12.5 splits into 7 and 5.5; unset slots split as zeros.
                a.quantities[i] = std::floor(lot.quantity[i] * 0.6);
                b.quantities[i] = lot.quantity[i] - a.quantities[i];
            }
            lot.shippers << a << b;
        }
        // Adding the index gives each lot of a run its own creation time, in lot order.
        lot.createdMs = m_now + index;
        return lot;
    }

    bool lots()
    {
        LotWriter writer(m_db);
        const int counts[2] = {demo::kTradingSessionLots, demo::kPendingSessionLots};
        for (int s = 1; s <= demo::kSessionCount; ++s) {
            // The seed differs per session, so the two sessions differ from each other but repeat
            // from run to run.
            Rng rng(0xB0A7D5EEDULL + quint64(s));
            for (int i = 0; i < counts[s - 1]; ++i) {
                QString err;
                // An id of 0 counts as failure and ends the fill with the writer's reason.
                if (writer.insert(makeLot(rng, s, i), &err) == 0) {
                    m_error = QStringLiteral("demo lot %1 of session %2: %3").arg(i + 1).arg(s).arg(err);
                    return false;
                }
                ++m_lotCount[s];
            }
        }
        // Address lots are made after the ordinary ones.
        return addressLots();
    }

    // Session 1's address lots: buyers in turn, every one accepted but the last.
    bool addressLots()
    {
        LotWriter writer(m_db);
        // A seed of its own, so changing the number of address lots leaves the ordinary lots
        // unchanged.
        Rng rng(0xADD7E55ULL);
        const int s = demo::kTradingSessionId;
        for (int i = 0; i < demo::kTradingSessionAddressLots; ++i) {
            // Indexes continue after the ordinary lots, so lot numbers stay unique within session
            // 1.
            NewLot lot = makeLot(rng, s, demo::kTradingSessionLots + i);
            const Buyer &b = m_buyers.at(i % m_buyers.size());
            lot.isAddress = true;
            lot.addressBuyerFirmId = b.firm;
            lot.addressBuyerClientId = b.client;
            lot.addressBuyerBranchId = b.branch;
            // Every lot is accepted except the last.
            lot.addressAccepted = i + 1 < demo::kTradingSessionAddressLots;
            QString err;
            if (writer.insert(lot, &err) == 0) {
                m_error = QStringLiteral("demo address lot %1: %2").arg(lot.numLot).arg(err);
                return false;
            }
            ++m_lotCount[s];
        }
        return true;
    }

    bool extras()
    {
        // A single message, sent by the makler trader kept in participants.
        return put("INSERT INTO messages (session_id, from_id, to_id, sender_trader_id, text, created_ms) "
                   "VALUES (1, -2, -1, ?, ?, ?)",
                   {m_maklerId,
                    QStringLiteral("Добрый день! Торговая сессия № 1 активирована. Начало торгового периода — "
                                   "по сигналу маклера."),
                    m_now});
    }

    Database &m_db;
    // Verifiers keyed by login, for trader().
    QHash<QString, QString> m_verifiers;
    QString m_error;
    qint64 m_now = 0;
    QDate m_today;
    QHash<qint64, qint64> m_sellerClient;
    QHash<qint64, qint64> m_sellerBranch;
    QHash<qint64, qint64> m_sellerTrader;
    qint64 m_maklerId = 0;
    // Firm ids indexed by DemoFirm; all 0 until participants runs.
    qint64 m_firm[FirmCount] = {};
    struct Buyer
    {
        qint64 firm, client, branch;
    };
    QVector<Buyer> m_buyers;
    // Lots written per session, for the note fillDemoData prints.
    QHash<int, int> m_lotCount;
};

} // namespace

// Loading into a database that already holds rows is not an error: it returns true and explains in
// note. error is set only when loading fails.
bool fillDemoData(DatabasePool &pool, QString *error, QString *note)
{
    if (!pool.migrate(error))
        return false;
    Database *db = pool.forThisThread();
    if (!db) {
        if (error)
            *error = QStringLiteral("cannot open a database connection");
        return false;
    }
    // The sum is 0 only when all five tables are empty.
    const char *const emptinessCheck =
        "SELECT (SELECT COUNT(*) FROM sections) + (SELECT COUNT(*) FROM firms) + (SELECT COUNT(*) FROM traders) "
        "+ (SELECT COUNT(*) FROM currencies) + (SELECT COUNT(*) FROM sessions)";
    const QString notEmpty = QStringLiteral("the database already holds data; demo data not loaded");
    const SqlResult existing = db->exec(QString::fromLatin1(emptinessCheck));
    if (!existing.ok) {
        if (error)
            *error = existing.error;
        return false;
    }
    if (existing.scalar().toLongLong() > 0) {
        if (note)
            *note = notEmpty;
        return true;
    }

    // The slow verifiers are made before the write transaction starts.
    QHash<QString, QString> verifiers;
    // Each password is the MD5 hex of the login, which is why the note says password = login. An
    // empty verifier stops the whole load before anything is written.
    for (const char *login : demo::kUsers) {
        const QString l = QString::fromLatin1(login);
        const QByteArray v = PasswordHash::makeVerifier(PasswordHash::md5Hex(l));
        if (v.isEmpty()) {
            if (error)
                *error = QStringLiteral("cannot make password verifiers");
            return false;
        }
        verifiers.insert(l, QString::fromLatin1(v));
    }

    DemoFiller filler(*db);
    bool raced = false;
    QString fillError;
    QString txError;
    // Everything the filler writes is committed together or not at all.
    const bool ok = db->transaction(
        [&]() {
            // Another process may have filled it meanwhile; the setup lock makes the
            // re-check reliable on a database server too.
            const QString setupLock = SqlDialect::setupLock(db->driver());
            // An empty lock string means the driver has none, and the re-check runs without it.
            if (!setupLock.isEmpty() && !db->exec(setupLock).ok)
                return false;
            if (db->exec(QString::fromLatin1(emptinessCheck)).scalar().toLongLong() > 0) {
                raced = true;
                return false;
            }
            return filler.fill(verifiers, &fillError);
        },
        &txError);
    // The database was filled elsewhere between the two checks. This is reported like a non-empty
    // database, as success with a note.
    if (raced) {
        if (note)
            *note = notEmpty;
        return true;
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("demo data: %1").arg(fillError.isEmpty() ? txError : fillError);
        return false;
    }
    if (note)
        *note = QStringLiteral("demo data loaded: %1 sessions, %2 lots, %3 users (password = login)")
                    .arg(demo::kSessionCount)
                    .arg(filler.lotCount(1) + filler.lotCount(2))
                    .arg(demo::kUserCount);
    return true;
}

QString demoAuthorityFile(const QString &dir)
{
    // The same dir/ca folder where writeDemoKeys keeps the authority.
    return QDir(QDir(dir).filePath(QStringLiteral("ca"))).filePath(CertificateAuthority::certificateFileName());
}

// Loads the authority in dir/ca, or else creates one valid from a day back for 20 years and saves
// it there. Then it gives each demo key user a key file in dir, bound to the user in the database.
// Users the database lacks are only listed in note.
bool writeDemoKeys(DatabasePool &pool, const QString &dir, QString *error, QString *note)
{
    Database *db = pool.forThisThread();
    if (!db) {
        if (error)
            *error = QStringLiteral("cannot open a database connection");
        return false;
    }
    const QString caDir = QDir(dir).filePath(QStringLiteral("ca"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CertificateAuthority ca;
    if (CertificateAuthority::existsIn(caDir)) {
        if (!ca.load(caDir, error))
            return false;
    } else if (!ca.create(QStringLiteral("Brontal demo CA"), now.addDays(-1), now.addYears(20), error)
               || !ca.save(caDir, error)) {
        return false;
    }
    const QString password = QString::fromLatin1(demo::kKeyPassword);
    QStringList issuedFor;
    QStringList missing;
    for (const char *user : demo::kKeyUsers) {
        const QString login = QString::fromLatin1(user);
        const QString path = QDir(dir).filePath(login + QStringLiteral(".p12"));
        CertificateAuthority::Holder holder;
        if (!CertificateAuthority::holderOf(*db, login, &holder, nullptr)) {
            missing << login;
            continue;
        }
        // A key of this authority is kept (and bound again after the database was made
        // anew), so that copies in terminals' key folders stay good.
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)) {
            QByteArray der;
            CertificateFacts facts;
            // An existing file is kept only when it opens with the demo password, comes from this
            // authority, and stays valid for more than a day. It is then bound again instead of
            // issued anew.
            if (CertificateAuthority::readPkcs12(existing.readAll(), password, &der, nullptr, nullptr)
                && ca.hasIssued(der) && CertificateFacts::read(der, &facts, nullptr)
                && facts.validTo > now.addDays(1)) {
                if (!CertificateAuthority::bind(*db, login, &facts, error))
                    return false;
                continue;
            }
        }
        CertificateAuthority::Issued issued;
        CertificateFacts facts;
        // A new key is valid from a day back for 10 years. It is bound before the file is written,
        // so a failed write leaves the binding in place.
        if (!ca.issue(holder, now.addDays(-1), now.addYears(10), password, &issued, error)
            || !CertificateFacts::read(issued.certificateDer, &facts, error)
            || !CertificateAuthority::bind(*db, login, &facts, error))
            return false;
        // QSaveFile replaces the file only on commit. A short write is caught by comparing the
        // byte count.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(issued.pkcs12) != issued.pkcs12.size() || !file.commit()) {
            if (error)
                *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
        issuedFor << login;
    }
    if (note) {
        *note = issuedFor.isEmpty() ? QStringLiteral("demo keys in %1 (no password)").arg(dir)
                                    : QStringLiteral("demo keys for %1 written to %2 (no password)")
                                          .arg(issuedFor.join(QStringLiteral(", ")), dir);
        if (!missing.isEmpty())
            *note += QStringLiteral("; no such users here: %1").arg(missing.join(QStringLiteral(", ")));
    }
    return true;
}

} // namespace exchange
