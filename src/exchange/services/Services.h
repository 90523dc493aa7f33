#pragma once
// Every SOAP endpoint of the exchange, ready to register with the dispatcher.

#include "ServiceConfig.h"
#include "SoapService.h"

#include <memory>
#include <vector>

namespace exchange {

class ChangeWaiters;
class Clock;

// `waiters`: where WaitForChange keeps its waits (none: it answers at once).
std::vector<std::unique_ptr<SoapService>> createServices(const ServiceConfig &config, Clock &clock,
                                                         ChangeWaiters *waiters = nullptr);

} // namespace exchange
