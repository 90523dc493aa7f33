#pragma once
// Every SOAP endpoint of the exchange, ready to register with the dispatcher.

#include "ServiceConfig.h"
#include "SoapService.h"

#include <memory>
#include <vector>

namespace exchange {

class ActivityMarks;
class ChangeWaiters;
class Clock;

// `waiters`: where WaitForChange keeps its waits (none: it answers at once). `marks`: where
// key refreshes and activity marks wait for the server's batch (none: the trading
// service keeps its own, written when this instance reads the activity).
std::vector<std::unique_ptr<SoapService>> createServices(const ServiceConfig &config, Clock &clock,
                                                         ChangeWaiters *waiters = nullptr,
                                                         ActivityMarks *marks = nullptr);

} // namespace exchange
