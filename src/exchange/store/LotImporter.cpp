/*
 * Imports lots from a UTF-8 CSV file in two phases. First everything is checked: the text, then
 * the header, then every data row. readRow reads each row through Row into a NewLot and checks it
 * against References, which is loaded once per import, and (session, num_lot) pairs are compared
 * across rows. Problems are collected with their line numbers instead of stopping at the first
 * one, so one run reports them all. Only when no problem was found are the lots written in one
 * database transaction through LotWriter, which stops at the first failed insert.
 */
#include "LotImporter.h"

#include "CsvReader.h"
#include "Database.h"
#include "LotWriter.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace exchange {

namespace {

// Every header name must be in this list; an unlisted column is an error rather than being
// ignored.
const char *const kKnownColumns[] = {
    "session", "num_lot", "seller_firm", "seller_client", "seller_branch", "name", "wood", "diameter", "size",
    "sort", "location", "standard", "add_info", "unit", "currency", "vat", "pcc", "certificate", "template",
    "kind", "market_type", "bases", "delivery_term", "delivery_terms", "delivery_method", "delivery_from",
    "delivery_to", "payment", "payment_volume", "prepayment", "prepayment_term", "prepayment_moment",
    "prepayment_bank_days", "deferral", "deferral_term", "deferral_moment", "deferral_bank_days", "qty0", "qty1",
    "qty2", "qty3", "qty4", "qty5", "price0", "price1", "price2", "price3", "price4", "price5", "buyer_firm",
    "buyer_client", "buyer_branch", "buyer_accepted"};
// Columns the header must contain; any other column may be left out, and its cells then read as
// empty.
const char *const kRequiredColumns[] = {"session", "seller_firm", "name", "currency", "bases"};

// Reference data the rows are checked against, read once per import.
struct References
{
    QSet<int> sessions;
    // Firm id to its side value, which readRow compares with the side a seller or buyer firm must
    // have.
    QHash<qint64, int> firmSide;
    QHash<qint64, qint64> clientFirm;
    // Filled from clients read in id order, so when a firm has several own clients the lowest id
    // wins.
    QHash<qint64, qint64> ownClientOfFirm;   // the client a firm trades for itself
    // The lowest client id of each firm, used as the fallback when the firm has no own client.
    QHash<qint64, qint64> firstClientOfFirm;
    QHash<qint64, qint64> branchClient;
    // The lowest branch id of each client, used when a row names no branch.
    QHash<qint64, qint64> firstBranchOfClient;
    QHash<int, int> currencyDecimals;
    QHash<int, bool> currencyNational;
    // Keyed by the upper-cased English name, so currency names match in any case.
    QHash<QString, int> currencyByName;
    QSet<int> units;
    // Keyed by the lower-cased short name, so unit names match in any case.
    QHash<QString, int> unitByName;
    QSet<int> templates;
    // Maps the upper-cased code to the code as stored, so a row's market type matches in any case
    // and is saved in the stored spelling.
    QHash<QString, QString> marketTypeByUpper;
    QSet<int> deliveryPeriods;
    QSet<int> deliveryMethods;
    // Maps delivery condition terms to their id; a basis name that matches no terms gets condition
    // 0.
    QHash<QString, int> conditionByTerms;
    QSet<int> volumes;
    QSet<int> moments;

    // error must not be null, because it is written on the first failed query.
    bool load(Database &db, QString *error)
    {
        // Runs one query and passes each row to take; returns false after copying the driver's
        // error.
        auto rows = [&](const char *sql, const std::function<void(const QVariantList &)> &take) {
            const SqlResult r = db.exec(QString::fromUtf8(sql));
            if (!r.ok) {
                *error = r.error;
                return false;
            }
            for (const QVariantList &row : r.rows)
                take(row);
            return true;
        };
        // The && chain stops at the first failed query, so the later tables stay unread and load
        // returns false.
        return rows("SELECT id FROM sessions", [&](const QVariantList &r) { sessions.insert(r[0].toInt()); })
            && rows("SELECT id, side FROM firms",
                    [&](const QVariantList &r) { firmSide.insert(r[0].toLongLong(), r[1].toInt()); })
            && rows("SELECT id, firm_id, is_own FROM clients ORDER BY id",
                    [&](const QVariantList &r) {
                        const qint64 id = r[0].toLongLong(), firm = r[1].toLongLong();
                        clientFirm.insert(id, firm);
                        // Rows come in id order, so the first client seen for a firm is its lowest
                        // id.
                        if (!firstClientOfFirm.contains(firm))
                            firstClientOfFirm.insert(firm, id);
                        // A nonzero is_own marks the firm's own client; only the first such client
                        // is kept.
                        if (r[2].toInt() != 0 && !ownClientOfFirm.contains(firm))
                            ownClientOfFirm.insert(firm, id);
                    })
            && rows("SELECT id, client_id FROM branches ORDER BY id",
                    [&](const QVariantList &r) {
                        const qint64 id = r[0].toLongLong(), client = r[1].toLongLong();
                        branchClient.insert(id, client);
                        if (!firstBranchOfClient.contains(client))
                            firstBranchOfClient.insert(client, id);
                    })
            && rows("SELECT code, name_eng, decimals, is_national FROM currencies",
                    [&](const QVariantList &r) {
                        const int code = r[0].toInt();
                        currencyDecimals.insert(code, r[2].toInt());
                        currencyNational.insert(code, r[3].toInt() != 0);
                        // The name and the code lead to the same currency; decimals and the
                        // national flag are stored by code only.
                        currencyByName.insert(r[1].toString().toUpper(), code);
                    })
            && rows("SELECT code, name_sh FROM units",
                    [&](const QVariantList &r) {
                        units.insert(r[0].toInt());
                        unitByName.insert(r[1].toString().toLower(), r[0].toInt());
                    })
            && rows("SELECT id FROM templates", [&](const QVariantList &r) { templates.insert(r[0].toInt()); })
            && rows("SELECT code FROM market_types",
                    [&](const QVariantList &r) { marketTypeByUpper.insert(r[0].toString().toUpper(), r[0].toString()); })
            && rows("SELECT id FROM delivery_periods", [&](const QVariantList &r) { deliveryPeriods.insert(r[0].toInt()); })
            && rows("SELECT id FROM delivery_methods", [&](const QVariantList &r) { deliveryMethods.insert(r[0].toInt()); })
            && rows("SELECT id, terms FROM delivery_conditions",
                    [&](const QVariantList &r) { conditionByTerms.insert(r[1].toString(), r[0].toInt()); })
            && rows("SELECT id FROM volumes", [&](const QVariantList &r) { volumes.insert(r[0].toInt()); })
            && rows("SELECT id FROM payment_moments", [&](const QVariantList &r) { moments.insert(r[0].toInt()); });
    }
};

// One data row: typed access to its cells; every problem is recorded with the line.
class Row
{
public:
    // Holds references to the header index and the record, so a Row must not outlive either;
    // errors is shared by all rows of the import.
    Row(const QHash<QString, int> &index, const CsvReader::Record &rec, QStringList *errors)
        : m_index(index), m_rec(rec), m_errors(errors)
    {
    }

    int line() const { return m_rec.line; }
    bool ok() const { return m_ok; }

    QString text(const char *column) const
    {
        const int i = m_index.value(QString::fromLatin1(column), -1);
        // A column missing from the header, or past this record's last field, reads as empty.
        return i >= 0 && i < m_rec.fields.size() ? m_rec.fields.at(i).trimmed() : QString();
    }

    void error(const QString &message)
    {
        m_errors->append(QStringLiteral("line %1: %2").arg(m_rec.line).arg(message));
        // One error marks the whole row bad, but readRow still goes on, so every problem in the
        // row is listed.
        m_ok = false;
    }

    // `fallback` when the cell is empty.
    qint64 integer(const char *column, qint64 fallback)
    {
        const QString t = text(column);
        if (t.isEmpty())
            return fallback;
        bool ok = false;
        // toLongLong rejects fractions and stray text, so "12.0" or "12a" is reported and fallback
        // is returned.
        const qint64 v = t.toLongLong(&ok);
        if (!ok) {
            error(QStringLiteral("%1: \"%2\" is not a whole number").arg(QLatin1String(column), t));
            return fallback;
        }
        return v;
    }

    double decimal(const char *column)
    {
        QString t = text(column);
        if (t.isEmpty())
            return 0;
        // A decimal comma is accepted: "12,5" reads as 12.5.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || v < 0) {
            // The message quotes the cell as written, before the comma was turned into a dot.
            error(QStringLiteral("%1: \"%2\" is not a non-negative number").arg(QLatin1String(column), text(column)));
            return 0;
        }
        return v;
    }

    bool flag(const char *column)
    {
        const QString t = text(column);
        // Only "0", "1" and empty are accepted; empty counts as 0.
        if (t.isEmpty() || t == QLatin1String("0"))
            return false;
        if (t == QLatin1String("1"))
            return true;
        error(QStringLiteral("%1: \"%2\" must be 0 or 1").arg(QLatin1String(column), t));
        return false;
    }

    QDate date(const char *column)
    {
        const QString t = text(column);
        if (t.isEmpty())
            return {};
        // dd.MM.yyyy is tried first, then ISO. An empty cell gives an invalid date with no error,
        // and callers check for that where a date is needed.
        QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            error(QStringLiteral("%1: \"%2\" is not a date (dd.mm.yyyy)").arg(QLatin1String(column), t));
        return d;
    }

private:
    const QHash<QString, int> &m_index;
    const CsvReader::Record &m_rec;
    QStringList *m_errors;
    bool m_ok = true;
};

bool readRow(Row &row, const References &ref, NewLot *lot)
{
    // An empty or unreadable session cell gives 0, which is then reported as an unknown session
    // unless a session 0 exists.
    lot->sessionId = int(row.integer("session", 0));
    if (!ref.sessions.contains(lot->sessionId))
        row.error(QStringLiteral("session: no session %1").arg(row.text("session")));
    lot->numLot = int(row.integer("num_lot", 0));
    // num_lot may be left empty (0 means no number given), but a number that is given must be
    // positive.
    if (!row.text("num_lot").isEmpty() && lot->numLot <= 0)
        row.error(QStringLiteral("num_lot: must be above 0"));

    lot->sellerFirmId = row.integer("seller_firm", 0);
    // The side test is reached only for known firms, so an unknown firm gets one error, not two.
    if (!ref.firmSide.contains(lot->sellerFirmId))
        row.error(QStringLiteral("seller_firm: no firm %1").arg(row.text("seller_firm")));
    else if (ref.firmSide.value(lot->sellerFirmId) != 2)
        row.error(QStringLiteral("seller_firm: firm %1 is not a seller").arg(lot->sellerFirmId));
    lot->sellerClientId = row.integer("seller_client", 0);
    // With no client given, the firm's own client is used, else its lowest-id client, else 0,
    // which the check below rejects.
    if (lot->sellerClientId == 0)
        lot->sellerClientId = ref.ownClientOfFirm.value(lot->sellerFirmId, ref.firstClientOfFirm.value(lot->sellerFirmId));
    // Catches both a client of another firm and an unknown client, whose firm reads as 0.
    if (lot->sellerClientId == 0 || ref.clientFirm.value(lot->sellerClientId) != lot->sellerFirmId)
        row.error(QStringLiteral("seller_client: %1 is not a client of firm %2")
                      .arg(row.text("seller_client").isEmpty() ? QStringLiteral("(none)") : row.text("seller_client"))
                      .arg(lot->sellerFirmId));
    lot->sellerBranchId = row.integer("seller_branch", 0);
    // With no branch given, the client's lowest-id branch is used, or 0 when the client has none,
    // which is not an error.
    if (lot->sellerBranchId == 0)
        lot->sellerBranchId = ref.firstBranchOfClient.value(lot->sellerClientId);
    else if (ref.branchClient.value(lot->sellerBranchId) != lot->sellerClientId)
        row.error(QStringLiteral("seller_branch: %1 is not a branch of client %2")
                      .arg(lot->sellerBranchId)
                      .arg(lot->sellerClientId));

    // An address lot: offered to one buyer firm's client.
    if (!row.text("buyer_firm").isEmpty()) {
        lot->isAddress = true;
        lot->addressBuyerFirmId = row.integer("buyer_firm", 0);
        if (!ref.firmSide.contains(lot->addressBuyerFirmId))
            row.error(QStringLiteral("buyer_firm: no firm %1").arg(row.text("buyer_firm")));
        else if (ref.firmSide.value(lot->addressBuyerFirmId) != 1)
            row.error(QStringLiteral("buyer_firm: firm %1 is not a buyer").arg(lot->addressBuyerFirmId));
        // firm is used even after a failed firm check, so the buyer client and branch are still
        // checked against it.
        const qint64 firm = lot->addressBuyerFirmId;
        lot->addressBuyerClientId = row.integer("buyer_client", 0);
        if (lot->addressBuyerClientId == 0)
            lot->addressBuyerClientId = ref.ownClientOfFirm.value(firm, ref.firstClientOfFirm.value(firm));
        if (lot->addressBuyerClientId == 0 || ref.clientFirm.value(lot->addressBuyerClientId) != firm)
            row.error(QStringLiteral("buyer_client: %1 is not a client of firm %2")
                          .arg(row.text("buyer_client").isEmpty() ? QStringLiteral("(none)") : row.text("buyer_client"))
                          .arg(firm));
        lot->addressBuyerBranchId = row.integer("buyer_branch", 0);
        if (lot->addressBuyerBranchId == 0)
            lot->addressBuyerBranchId = ref.firstBranchOfClient.value(lot->addressBuyerClientId);
        else if (ref.branchClient.value(lot->addressBuyerBranchId) != lot->addressBuyerClientId)
            row.error(QStringLiteral("buyer_branch: %1 is not a branch of client %2")
                          .arg(lot->addressBuyerBranchId)
                          .arg(lot->addressBuyerClientId));
        // An empty buyer_accepted counts as accepted; otherwise flag decides, and it rejects
        // anything but 0 or 1.
        lot->addressAccepted = row.text("buyer_accepted").isEmpty() || row.flag("buyer_accepted");
    } else {
        // Without buyer_firm these values could not be used, so a filled buyer column is reported
        // rather than dropped.
        for (const char *c : {"buyer_client", "buyer_branch", "buyer_accepted"})
            if (!row.text(c).isEmpty())
                row.error(QStringLiteral("%1: only with buyer_firm").arg(QLatin1String(c)));
    }

    lot->nameGood = row.text("name");
    if (lot->nameGood.isEmpty())
        row.error(QStringLiteral("name: empty"));
    lot->wood = row.text("wood");
    lot->diameter = row.text("diameter");
    lot->sizeGood = row.text("size");
    lot->sort = row.text("sort");
    lot->location = row.text("location");
    lot->standart = row.text("standard");
    lot->addInformation = row.text("add_info");

    const QString unit = row.text("unit");
    bool unitIsCode = false;
    const int unitCode = unit.toInt(&unitIsCode);
    // An empty unit gives code 113, a number is taken as the code, and anything else is looked up
    // by name (0 when unknown); the result must be a known unit.
    lot->unitCode = unit.isEmpty() ? 113 : unitIsCode ? unitCode : ref.unitByName.value(unit.toLower(), 0);
    if (!ref.units.contains(lot->unitCode))
        row.error(QStringLiteral("unit: unknown unit \"%1\"").arg(unit.isEmpty() ? QStringLiteral("113") : unit));

    const QString currency = row.text("currency");
    bool currencyIsCode = false;
    const int currencyCode = currency.toInt(&currencyIsCode);
    // Unlike unit, currency has no default: an empty or unknown name maps to 0 and is then checked
    // against the known codes.
    lot->currencyCode = currencyIsCode ? currencyCode : ref.currencyByName.value(currency.toUpper(), 0);
    if (!ref.currencyDecimals.contains(lot->currencyCode))
        row.error(QStringLiteral("currency: unknown currency \"%1\"").arg(currency));
    lot->vatRate = row.text("vat");
    // Without a vat cell the rate text is chosen by the currency's national flag.
    if (lot->vatRate.isEmpty())
        lot->vatRate = ref.currencyNational.value(lot->currencyCode) ? QStringLiteral("20") : QStringLiteral("0");

    lot->pcc = row.flag("pcc") ? 1 : 0;
    lot->hasCertificate = row.flag("certificate");
    // Template 1 is used when the cell is empty, and it still has to exist.
    lot->templateId = int(row.integer("template", 1));
    if (!ref.templates.contains(lot->templateId))
        row.error(QStringLiteral("template: no template %1").arg(lot->templateId));
    lot->demandKind = int(row.integer("kind", 0));
    const QString market = row.text("market_type");
    if (!market.isEmpty()) {
        // An unknown market type maps to an empty string, and that is how it is detected.
        lot->marketType = ref.marketTypeByUpper.value(market.toUpper());
        if (lot->marketType.isEmpty())
            row.error(QStringLiteral("market_type: unknown market type \"%1\"").arg(market));
    }

    // Bases: "name" or "name=difference", separated by '|'; the first is the base basis.
    const QStringList bases = row.text("bases").split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QSet<QString> seen;
    for (int b = 0; b < bases.size(); ++b) {
        QString item = bases.at(b).trimmed();
        double diff = 0;
        // The last '=' splits the name from the difference; eq > 0 requires a name before it, so a
        // part that starts with '=' is kept whole as a name.
        const int eq = item.lastIndexOf(QLatin1Char('='));
        if (eq > 0) {
            QString number = item.mid(eq + 1).trimmed();
            number.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            diff = number.toDouble(&ok);
            if (!ok)
                row.error(QStringLiteral("bases: \"%1\" is not a price difference").arg(item.mid(eq + 1)));
            // Example "A|B=1,5": A is the base basis with difference 0 and B carries 1.5, while
            // "A=2|B" is rejected.
            if (b == 0 && diff != 0)
                row.error(QStringLiteral("bases: the base basis (the first) takes no price difference"));
            item = item.left(eq).trimmed();
        }
        // A part made only of spaces is skipped rather than reported.
        if (item.isEmpty())
            continue;
        // Names are compared exactly after trimming, so "A" and "a" count as two different bases.
        if (seen.contains(item)) {
            row.error(QStringLiteral("bases: \"%1\" is listed twice").arg(item));
            continue;
        }
        seen.insert(item);
        NewLotBasis basis;
        basis.name = item;
        basis.conditionId = ref.conditionByTerms.value(item, 0);
        // The single difference is copied into every priceDiff element of the basis; a double that
        // Decimal cannot take becomes a default Decimal.
        basis.priceDiff.fill(wire::Decimal::fromDouble(diff).value_or(wire::Decimal()));
        lot->bases << basis;
    }
    // Also reached when bases is empty or holds only separators and spaces.
    if (lot->bases.isEmpty())
        row.error(QStringLiteral("bases: at least one delivery basis is needed"));

    lot->statTerm = int(row.integer("delivery_term", 0));
    if (lot->statTerm != 0 && !ref.deliveryPeriods.contains(lot->statTerm))
        row.error(QStringLiteral("delivery_term: no delivery period %1").arg(lot->statTerm));
    QStringList termIds;
    // delivery_terms is a '|' list of period ids; the valid ones are kept as text so they can be
    // joined with commas.
    for (const QString &t : row.text("delivery_terms").split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = t.trimmed().toInt(&ok);
        if (!ok || !ref.deliveryPeriods.contains(id))
            row.error(QStringLiteral("delivery_terms: no delivery period \"%1\"").arg(t.trimmed()));
        else
            termIds << QString::number(id);
    }
    // Reconciles delivery_term with the list: term 5 with "7|9" gives "5,7,9", term 5 alone gives
    // "5", and no term with "7|9" makes 7 the term and keeps "7,9".
    if (termIds.isEmpty() && lot->statTerm > 0)
        termIds << QString::number(lot->statTerm);
    if (lot->statTerm == 0 && !termIds.isEmpty())
        lot->statTerm = termIds.constFirst().toInt();
    else if (lot->statTerm > 0 && !termIds.contains(QString::number(lot->statTerm)))
        termIds.prepend(QString::number(lot->statTerm));
    lot->termIds = termIds.join(QLatin1Char(','));
    // The default method depends on whether the term is 32, the term that the check below calls
    // delivery by dates.
    lot->deliveryMethod = int(row.integer("delivery_method", lot->statTerm == 32 ? 3 : 1));
    if (!ref.deliveryMethods.contains(lot->deliveryMethod))
        row.error(QStringLiteral("delivery_method: no delivery method %1").arg(lot->deliveryMethod));
    lot->deliveryDateBegin = row.date("delivery_from");
    lot->deliveryDateEnd = row.date("delivery_to");
    if (lot->statTerm == 32 && (!lot->deliveryDateBegin.isValid() || !lot->deliveryDateEnd.isValid()))
        row.error(QStringLiteral("delivery by dates (term 32) needs delivery_from and delivery_to"));
    // Each date is optional unless the term is 32, but when both are given they must be in order.
    if (lot->deliveryDateBegin.isValid() && lot->deliveryDateEnd.isValid()
        && lot->deliveryDateEnd < lot->deliveryDateBegin)
        row.error(QStringLiteral("delivery_to is before delivery_from"));

    lot->uslOpl = row.text("payment");
    // -1 marks an absent cell, so reference checks only the ids that were given.
    auto reference = [&row](const char *column, const QSet<int> &known) {
        const int id = int(row.integer(column, -1));
        if (id != -1 && !known.contains(id))
            row.error(QStringLiteral("%1: unknown id %2").arg(QLatin1String(column)).arg(id));
        return id;
    };
    // Also -1 when absent; a share that is given must lie between 0 and 100.
    auto share = [&row](const char *column) {
        const int v = int(row.integer(column, -1));
        if (v != -1 && (v < 0 || v > 100))
            row.error(QStringLiteral("%1: a share in per cent, 0 to 100").arg(QLatin1String(column)));
        return v;
    };
    lot->deliveriesCur = reference("payment_volume", ref.volumes);
    lot->prepaymentCur = share("prepayment");
    lot->prepaymentTermCur = int(row.integer("prepayment_term", -1));
    lot->prepaymentMomentCur = reference("prepayment_moment", ref.moments);
    // The bank-days cells give 1 for "1", and -1 for both "0" and an empty cell.
    lot->prepaymentDayCur = row.text("prepayment_bank_days").isEmpty() ? -1 : (row.flag("prepayment_bank_days") ? 1 : -1);
    lot->deferred1Cur = share("deferral");
    lot->deferredTerm1Cur = int(row.integer("deferral_term", -1));
    lot->deferredMomentCur = reference("deferral_moment", ref.moments);
    lot->deferredDayCur = row.text("deferral_bank_days").isEmpty() ? -1 : (row.flag("deferral_bank_days") ? 1 : -1);

    bool anySlot = false;
    // Six sort slots, qty0/price0 to qty5/price5, each read by building its column name.
    for (int i = 0; i < 6; ++i) {
        const QByteArray q = "qty" + QByteArray::number(i);
        const QByteArray p = "price" + QByteArray::number(i);
        lot->quantity[i] = row.decimal(q.constData());
        const double price = row.decimal(p.constData());
        lot->startPrice[i] = wire::Decimal::fromDouble(price).value_or(wire::Decimal());
        // A slot must be filled on both sides or on neither: qty2 of 10 with no price2 is an error
        // for slot 2.
        if ((lot->quantity[i] > 0) != (price > 0))
            row.error(QStringLiteral("sort slot %1 needs both qty%1 and price%1 above 0").arg(i));
        anySlot = anySlot || (lot->quantity[i] > 0 && price > 0);
    }
    // At least one slot must carry both a quantity and a price.
    if (!anySlot)
        row.error(QStringLiteral("no sort slot: give qtyN and priceN for at least one N from 0 to 5"));
    return row.ok();
}

} // namespace

bool LotImporter::importCsv(const QByteArray &utf8, int *imported, QStringList *errors)
{
    // Set to zero first, so a failed import never reports imported lots.
    if (imported)
        *imported = 0;
    QStringList problems;
    // Every exit goes through finish, which hands the collected problems to errors when a pointer
    // is given.
    auto finish = [&](bool ok) {
        if (errors)
            *errors = problems;
        return ok;
    };

    const QString text = QString::fromUtf8(utf8);
    // fromUtf8 turns bytes that are not valid UTF-8 into U+FFFD, so finding one means the input
    // was not UTF-8; a file that really contains U+FFFD is rejected as well.
    if (text.contains(QChar(QChar::ReplacementCharacter))) {
        problems << QStringLiteral("the file is not UTF-8 text");
        return finish(false);
    }
    QVector<CsvReader::Record> records;
    QString parseError;
    // The delimiter is guessed from the text before parsing.
    if (!CsvReader::parse(text, CsvReader::detectDelimiter(text), &records, &parseError)) {
        problems << parseError;
        return finish(false);
    }
    if (records.isEmpty()) {
        problems << QStringLiteral("the file is empty");
        return finish(false);
    }

    // Header: known column names, each at most once, all required ones present.
    QHash<QString, int> index;
    QSet<QString> known;
    for (const char *c : kKnownColumns)
        known.insert(QString::fromLatin1(c));
    const CsvReader::Record &header = records.constFirst();
    for (int i = 0; i < header.fields.size(); ++i) {
        // Header names are trimmed and lower-cased, so " Session " matches session; a column with
        // an empty header cell is never read.
        const QString name = header.fields.at(i).trimmed().toLower();
        if (name.isEmpty())
            continue;
        if (!known.contains(name))
            problems << QStringLiteral("line %1: unknown column \"%2\"").arg(header.line).arg(name);
        else if (index.contains(name))
            problems << QStringLiteral("line %1: column \"%2\" appears twice").arg(header.line).arg(name);
        else
            index.insert(name, i);
    }
    for (const char *c : kRequiredColumns) {
        if (!index.contains(QString::fromLatin1(c)))
            problems << QStringLiteral("line %1: required column \"%2\" is missing").arg(header.line).arg(QLatin1String(c));
    }
    // Header problems stop the import here, before references are loaded or any row is read.
    if (!problems.isEmpty())
        return finish(false);
    // A file with only a header has nothing to import.
    if (records.size() < 2) {
        problems << QStringLiteral("the file has no lot rows");
        return finish(false);
    }

    References ref;
    QString refError;
    // The reference tables are read before any row, so rows are checked against them without
    // further queries.
    if (!ref.load(m_db, &refError)) {
        problems << refError;
        return finish(false);
    }

    QVector<NewLot> lots;
    QVector<int> lines;
    QHash<QPair<int, int>, int> numbers; // (session, num_lot) -> line
    for (int r = 1; r < records.size(); ++r) {
        const CsvReader::Record &rec = records.at(r);
        // Each record gets its own Row, so one row's failure does not mark the next.
        Row row(index, rec, &problems);
        // A record with fewer fields than the header is allowed (its missing cells read empty),
        // but one with more is an error.
        if (rec.fields.size() > header.fields.size())
            row.error(QStringLiteral("%1 fields, the header has %2").arg(rec.fields.size()).arg(header.fields.size()));
        NewLot lot;
        // A bad row is skipped but the loop goes on, so every faulty row in the file is reported.
        if (!readRow(row, ref, &lot))
            continue;
        // Rows without num_lot are not compared; a repeated pair is reported together with the
        // line where it first appeared.
        if (lot.numLot > 0) {
            const QPair<int, int> key(lot.sessionId, lot.numLot);
            if (numbers.contains(key)) {
                row.error(QStringLiteral("num_lot %1 is also on line %2").arg(lot.numLot).arg(numbers.value(key)));
                continue;
            }
            numbers.insert(key, rec.line);
        }
        lots << lot;
        lines << rec.line;
    }
    // A single problem in any row means no lot is written.
    if (!problems.isEmpty())
        return finish(false);

    LotWriter writer(m_db);
    QString txError;
    const bool ok = m_db.transaction(
        [&]() {
            for (int i = 0; i < lots.size(); ++i) {
                QString err;
                // insert returns 0 on failure; the body then returns false and stops at the first
                // failed lot.
                if (writer.insert(lots.at(i), &err) == 0) {
                    // A unique-constraint error is taken to mean the num_lot is already stored for
                    // that session, and it is reported that way with the row's line.
                    if (err.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive))
                        err = QStringLiteral("num_lot %1 already exists in session %2")
                                  .arg(lots.at(i).numLot)
                                  .arg(lots.at(i).sessionId);
                    problems << QStringLiteral("line %1: %2").arg(lines.at(i)).arg(err);
                    return false;
                }
            }
            return true;
        },
        &txError);
    if (!ok) {
        // If no problem was recorded, the transaction failed outside the inserts, so its own error
        // is reported.
        if (problems.isEmpty())
            problems << txError;
        return finish(false);
    }
    // Every lot in the file is counted, since the loop inserted each one before the transaction
    // returned true.
    if (imported)
        *imported = lots.size();
    return finish(true);
}

} // namespace exchange
