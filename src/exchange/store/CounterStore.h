#pragma once
// Counter demands as their queue, their card and a correction that meets them read
// them: the waiting ones of a lot in arrival order, one by id with its terms, sorts
// and shippers.

#include "CorrectionStore.h"

#include <QVector>

#include <optional>

class QVariant;

namespace exchange {

class Database;

struct CounterRow
{
    qint64 id = 0;
    qint64 lotId = 0;
    int sessionId = 0;
    qint64 firmId = 0;
    qint64 clientId = 0;
    qint64 branchId = 0; // 0: none
    qint64 traderId = 0; // who placed it
    int status = 0;      // 0 waiting, 1 met by a correction, 2 withdrawn
    qint64 costUnits = 0; // whole units of the lot's currency, without VAT
    int decimals = 2;     // of the lot's currency
    qint64 createdMs = 0;
    QString basisName;
    // Quantities (1/10000) and prices (whole units, at basisName) per slot; the
    // delivery and payment terms as a lot keeps them.
    LotVersion terms;
    QString periodTerm; // text of the delivery period
    std::optional<int> methodId;
    QString methodName;
};

struct CounterShipper
{
    qint64 shipperId = 0;
    double volume = 0;
};

class CounterStore
{
public:
    explicit CounterStore(Database &db) : m_db(db) {}

    // The waiting counter demands of a lot in arrival order; `onlyFirm` > 0 keeps that
    // firm's only.
    std::optional<QVector<CounterRow>> waiting(qint64 lotId, qint64 onlyFirm);
    // One counter demand; an empty inner value when there is none.
    std::optional<std::optional<CounterRow>> byId(qint64 id);
    std::optional<QVector<CounterShipper>> shippers(qint64 id);
    bool markMet(qint64 id, qint64 bidId, qint64 nowMs);
    // The lot's leader becomes `bidId` with no countdown running.
    bool leadWithoutCountdown(qint64 lotId, qint64 firmId, qint64 clientId, qint64 bidId, qint64 nowMs);

private:
    std::optional<QVector<CounterRow>> read(const QString &where, const QList<QVariant> &params);

    Database &m_db;
};

} // namespace exchange
