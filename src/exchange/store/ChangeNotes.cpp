#include "ChangeNotes.h"

#include "Database.h"

#include <QHash>

namespace exchange {

namespace {

struct Watched
{
    const char *table;
    change::Kind kind;
    const char *sessionColumn; // "lot_id": the session of that lot
};

// What terminals show, by table. Every change of a lot's price, leader or terms touches
// its row in `lots`; an address lot's decision may touch only `address_deals`.
const Watched kWatched[] = {
    {"lots", change::Lots, "session_id"},          {"bids", change::Lots, "session_id"},
    {"address_deals", change::Lots, "lot_id"},     {"alter_demands", change::Counters, "session_id"},
    {"periods", change::Period, "session_id"},     {"sessions", change::Period, "id"},
    {"messages", change::Messages, "session_id"},  {"deals", change::Deals, "session_id"},
    {"deposits", change::Deposits, "session_id"},
};

// The other tables the data version counts: a lot's sorts and bases change with its row;
// observed lots are the trader's own; reference data belong to no session. On PostgreSQL
// they announce just that the version moved, so that instances know it is explained.
const char *const kVersionOnly[] = {"lot_sorts", "lot_bases", "observed_lots", "currencies", "cross_courses",
                                    "units"};

const char *const kKindNames[] = {"lots", "period", "messages", "deals", "counters", "deposits"};

// An update of a lot that leaves it in every list it was in (and out of the others) but
// those that follow bids (ordered by price, traded lots, a firm's own bids: their readers
// reload on any lots change): no other column a list filters or sorts on changed.
QString keepsListPlace(bool postgres)
{
    QStringList same;
    for (const QString &c : ChangeNotes::listMembershipColumns())
        same << QString::fromLatin1(postgres ? "OLD.%1 IS NOT DISTINCT FROM NEW.%1" : "OLD.%1 IS NEW.%1").arg(c);
    return same.join(QLatin1String(" AND "));
}

// The lot a row's change names, as SQL over the trigger's row `row` (OLD or NEW), or 0:
// a lot that came or went or may have moved between lists, or a table whose rows do not
// say which lot.
QString namedLotSql(const char *table, const char *event, const QString &row)
{
    if (qstrcmp(table, "bids") == 0 || qstrcmp(table, "alter_demands") == 0)
        return row + QStringLiteral(".lot_id");
    if (qstrcmp(table, "lots") != 0 || qstrcmp(event, "UPDATE") != 0)
        return QStringLiteral("0");
    return QStringLiteral("CASE WHEN %1 THEN NEW.id ELSE 0 END").arg(keepsListPlace(false));
}

// The notifying trigger function (PostgreSQL), `create` being "CREATE" or "CREATE OR
// REPLACE". Notifications of one transaction with the same text are delivered once, at
// commit. (No question mark or colon in the text: Qt would take them for placeholders.)
// With `namesLots`, a lots notification names its lot where no list can gain or lose it;
// with `namesCounters`, a counter demand's names its lot.
QString noteFunction(const QString &create, bool namesLots, bool namesCounters = false)
{
    const QString counters = namesCounters ? QStringLiteral("  ELSIF TG_TABLE_NAME = 'alter_demands' THEN\n"
                                                            "    payload = r.session_id || '/counters/' || r.lot_id;\n")
                                           : QString();
    const QString lots = namesLots ? QStringLiteral("  ELSIF TG_TABLE_NAME = 'bids' THEN\n"
                                                    "    payload = r.session_id || '/lots/' || r.lot_id;\n"
                                                    "  ELSIF TG_TABLE_NAME = 'lots' AND TG_OP = 'UPDATE' THEN\n"
                                                    "    IF %1 THEN\n"
                                                    "      payload = r.session_id || '/lots/' || r.id;\n"
                                                    "    ELSE\n"
                                                    "      payload = r.session_id || '/lots';\n"
                                                    "    END IF;\n")
                                         .arg(keepsListPlace(true))
                                   : QString();
    return create
        + QStringLiteral(" FUNCTION note_change() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                         "DECLARE\n"
                         "  r RECORD;\n"
                         "  payload TEXT;\n"
                         "BEGIN\n"
                         "  IF TG_ARGV[0] = 'version' THEN\n"
                         "    PERFORM pg_notify('brontal_changes', '0/version');\n"
                         "    RETURN NULL;\n"
                         "  END IF;\n"
                         "  IF TG_OP = 'DELETE' THEN r = OLD; ELSE r = NEW; END IF;\n"
                         "  IF TG_TABLE_NAME = 'sessions' THEN\n"
                         "    payload = r.id || '/' || TG_ARGV[0];\n"
                         "  ELSIF TG_TABLE_NAME = 'address_deals' THEN\n"
                         "    payload = COALESCE((SELECT l.session_id FROM lots l WHERE l.id = r.lot_id), 0) || '/' || TG_ARGV[0];\n"
                         "  ELSIF TG_TABLE_NAME = 'messages' THEN\n"
                         "    payload = r.session_id || '/messages/' || r.to_id || '/' || COALESCE(r.to_firm_id, 0) || '/'\n"
                         "              || COALESCE(r.sender_trader_id, 0);\n")
        + lots + counters
        + QStringLiteral("  ELSE\n"
                         "    payload = r.session_id || '/' || TG_ARGV[0];\n"
                         "  END IF;\n"
                         "  PERFORM pg_notify('brontal_changes', payload);\n"
                         "  RETURN NULL;\n"
                         "END $$");
}

QString kindName(change::Kind kind)
{
    for (int i = 0; i < 6; ++i) {
        if (kind == (1 << i))
            return QLatin1String(kKindNames[i]);
    }
    return {};
}

int kindOf(const QString &name)
{
    for (int i = 0; i < 6; ++i) {
        if (name == QLatin1String(kKindNames[i]))
            return 1 << i;
    }
    return 0;
}

} // namespace

QString change::kindNames(int kinds)
{
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        if (kinds & (1 << i))
            names << QLatin1String(kKindNames[i]);
    }
    return names.join(u',');
}

const char *ChangeNotes::channel()
{
    return "brontal_changes";
}

QStringList ChangeNotes::listMembershipColumns()
{
    return {QStringLiteral("session_id"), QStringLiteral("status"),    QStringLiteral("is_address"),
            QStringLiteral("num_lot"),    QStringLiteral("name_good"), QStringLiteral("wood"),
            QStringLiteral("diameter"),   QStringLiteral("size_good"), QStringLiteral("sort"),
            QStringLiteral("location"),   QStringLiteral("lot_value"), QStringLiteral("has_certificate"),
            QStringLiteral("market_type"), QStringLiteral("corrected"), QStringLiteral("pcc"),
            QStringLiteral("seller_firm_id")};
}

QStringList ChangeNotes::namedLotsStatements(bool postgres)
{
    if (!postgres)
        return {};
    return {noteFunction(QStringLiteral("CREATE OR REPLACE"), true)};
}

QStringList ChangeNotes::namedCountersStatements(bool postgres)
{
    if (!postgres)
        return {};
    return {noteFunction(QStringLiteral("CREATE OR REPLACE"), true, true)};
}

QStringList ChangeNotes::migrationStatements(bool postgres)
{
    // The lot lists' version did not count these; the waits for a change need them.
    const QStringList versioned{QStringLiteral("periods"), QStringLiteral("messages"), QStringLiteral("deals"),
                                QStringLiteral("deposits")};
    QStringList all = SqlDialect::dataVersionTriggers(postgres ? SqlDriver::PostgreSql : SqlDriver::Sqlite, versioned);
    if (!postgres)
        return all;
    all << noteFunction(QStringLiteral("CREATE"), false);
    for (const Watched &w : kWatched) {
        all << QStringLiteral("CREATE TRIGGER %1_note AFTER INSERT OR UPDATE OR DELETE ON %1 "
                              "FOR EACH ROW EXECUTE FUNCTION note_change('%2')")
                   .arg(QLatin1String(w.table), kindName(w.kind));
    }
    for (const char *table : kVersionOnly) {
        all << QStringLiteral("CREATE TRIGGER %1_note AFTER INSERT OR UPDATE OR DELETE ON %1 "
                              "FOR EACH STATEMENT EXECUTE FUNCTION note_change('version')")
                   .arg(QLatin1String(table));
    }
    return all;
}

bool ChangeNotes::prepareSqlite(Database &db)
{
    QStringList all{QStringLiteral(
        "CREATE TEMP TABLE IF NOT EXISTS change_notes (session_id INTEGER NOT NULL, kind INTEGER NOT NULL, "
        "to_id INTEGER NOT NULL DEFAULT 0, to_firm INTEGER NOT NULL DEFAULT 0, sender INTEGER NOT NULL DEFAULT 0, "
        "lot_id INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (session_id, kind, to_id, to_firm, sender, lot_id)) "
        "WITHOUT ROWID")};
    for (const Watched &w : kWatched) {
        const bool message = w.kind == change::Messages;
        for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
            const QString row = QLatin1String(qstrcmp(event, "DELETE") == 0 ? "OLD" : "NEW");
            const QString session = qstrcmp(w.sessionColumn, "lot_id") == 0
                ? QStringLiteral("IFNULL((SELECT l.session_id FROM main.lots l WHERE l.id = %1.lot_id), 0)").arg(row)
                : row + u'.' + QLatin1String(w.sessionColumn);
            const QString values = message
                ? QStringLiteral("%1, %2, %3.to_id, IFNULL(%3.to_firm_id, 0), IFNULL(%3.sender_trader_id, 0), 0")
                      .arg(session)
                      .arg(int(w.kind))
                      .arg(row)
                : QStringLiteral("%1, %2, 0, 0, 0, %3")
                      .arg(session)
                      .arg(int(w.kind))
                      .arg(w.kind == change::Lots || w.kind == change::Counters ? namedLotSql(w.table, event, row)
                                                                                : QStringLiteral("0"));
            all << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1_note_%2 AFTER %3 ON main.%1 BEGIN "
                                  "INSERT OR IGNORE INTO change_notes VALUES (%4); END")
                       .arg(QLatin1String(w.table), QString::fromLatin1(event).toLower(), QLatin1String(event),
                            values);
        }
    }
    for (const QString &sql : std::as_const(all)) {
        if (!db.exec(sql).ok)
            return false;
    }
    return true;
}

std::optional<QVector<DataChange>> ChangeNotes::takeSqlite(Database &db)
{
    const SqlResult r
        = db.exec(QStringLiteral("SELECT session_id, kind, to_id, to_firm, sender, lot_id FROM change_notes"));
    if (!r.ok)
        return std::nullopt;
    QVector<DataChange> out;
    if (r.isEmpty())
        return out;
    if (!db.exec(QStringLiteral("DELETE FROM change_notes")).ok)
        return std::nullopt;
    QHash<int, int> plain; // session -> index in `out` of its entry without an addressee
    for (const QVariantList &row : r.rows) {
        DataChange c;
        c.sessionId = row.value(0).toInt();
        c.kinds = row.value(1).toInt();
        if (c.sessionId <= 0)
            continue;
        if (c.kinds == change::Messages) {
            c.toId = row.value(2).toLongLong();
            c.toFirmId = row.value(3).toLongLong();
            c.senderId = row.value(4).toLongLong();
            out << c;
            continue;
        }
        if (c.kinds == change::Counters) {
            // Apart: its lot is the counter demand's, not a lots change's.
            c.lots << row.value(5).toLongLong();
            out << c;
            continue;
        }
        if (c.kinds == change::Lots)
            c.lots << row.value(5).toLongLong();
        const auto it = plain.constFind(c.sessionId);
        if (it != plain.constEnd()) {
            out[*it].kinds |= c.kinds;
            out[*it].lots << c.lots;
        } else {
            plain.insert(c.sessionId, out.size());
            out << c;
        }
    }
    return out;
}

bool ChangeNotes::parsePayload(const QString &payload, DataChange *out)
{
    if (payload.size() > 200)
        return false;
    const QStringList parts = payload.split(u'/');
    if (parts.size() < 2 || parts.size() > 5 || parts.size() == 4)
        return false;
    bool ok = false;
    DataChange c;
    if (payload == QLatin1String("0/version")) {
        *out = c; // moves the version, wakes nobody
        return true;
    }
    c.sessionId = parts[0].toInt(&ok);
    if (!ok || c.sessionId <= 0)
        return false;
    c.kinds = kindOf(parts[1]);
    const bool namesLot = c.kinds == change::Lots || c.kinds == change::Counters;
    if (c.kinds == 0 || (parts.size() == 5) != (c.kinds == change::Messages) || (parts.size() == 3 && !namesLot))
        return false;
    if (namesLot) {
        // "7/lots" names no lot.
        const qint64 lot = parts.size() == 3 ? parts[2].toLongLong(&ok) : 0;
        if (parts.size() == 3 && (!ok || lot <= 0))
            return false;
        c.lots << lot;
    }
    if (parts.size() == 5) {
        bool a = false, b = false, d = false;
        c.toId = parts[2].toLongLong(&a);
        c.toFirmId = parts[3].toLongLong(&b);
        c.senderId = parts[4].toLongLong(&d);
        if (!a || !b || !d)
            return false;
    }
    *out = c;
    return true;
}

} // namespace exchange
