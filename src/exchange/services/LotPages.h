#pragma once
// Lot pages whose rows are the same for every caller, read once at a data version: what
// a change stream takes the changed rows of a terminal's page from.

#include "ListAnswerCache.h"
#include "engine/Outcome.h"

#include <QSet>

namespace exchange {

struct Principal;
struct TradeRequest;
struct TradingEngine;

// The answer-cache key of the page a lot list request asks for (GetSaleDemands, or
// GetCorrectedDemands when `corrected`) when its rows are the same for every caller;
// empty when they are not. Refused as the list would be.
Outcome<QByteArray> sharedPageKey(TradingEngine &e, const TradeRequest &r, bool corrected);
// That page at `version`, kept or read now.
Outcome<CachedListAnswer> sharedPage(TradingEngine &e, const TradeRequest &r, bool corrected, qint64 version);
// The rows of `lots` as `page` (a shared one) shows them to `who`, who observes
// `observed`, as list records; nullopt when one of them is not on it.
std::optional<QString> pageRows(const TradingEngine &e, const CachedListAnswer &page, const QVector<qint64> &lots,
                                const Principal &who, const QSet<qint64> &observed);

} // namespace exchange
