#pragma once
// The card of a lot as GetDemandInfo answers it; a counter demand's card is the same
// with the buyer's quantities, prices and terms.

#include <QString>

namespace wire {
class AnswerWriter;
}

namespace exchange {

struct LotCard;
struct Principal;

void writeLotCard(wire::AnswerWriter &w, const Principal &who, const LotCard &card, qint64 demandId,
                  const QString &deliveryCondition);

} // namespace exchange
