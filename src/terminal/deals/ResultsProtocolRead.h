#pragma once
// The session's results protocol as the exchange gives it (GetDealsProtocol), read page
// by page into one. Offered to the auctioneers and the regulator only, and only by an
// exchange that knows the operation.

#include "ResultsProtocol.h"

#include <QString>

namespace terminal {

class DealService;

struct ProtocolReading
{
    enum Outcome { Read, Unsupported, Refused, Failed };
    Outcome outcome = Failed;
    QString error; // Refused and Failed: the text for the user
    report::ResultsProtocol protocol;
};

// Who may ask for it.
bool mayReadResultsProtocol(int role);

ProtocolReading readResultsProtocol(DealService &service);

// Where the workbook goes in `folder`: "Протокол торгов <session>.xlsx".
QString resultsProtocolPath(const QString &folder, int sessionId);

} // namespace terminal
