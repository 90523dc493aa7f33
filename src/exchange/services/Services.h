#pragma once
// Every SOAP endpoint of the exchange, ready to register with the dispatcher.

#include "ServiceConfig.h"
#include "SoapService.h"

#include <functional>
#include <memory>
#include <vector>

namespace exchange {

class ActivityMarks;
class ChangeStreams;
class ChangeWaiters;
class Clock;
class Database;

// The trading service's change streams (ChangeStreams), where the server offers them.
struct StreamsHook
{
    std::function<Database *()> database; // the calling thread's connection
    int eventsPerSecond = 12000;          // ChangeStreams' gathering
    // Set by createServices: the trading service's streams (alive while it lives).
    ChangeStreams *streams = nullptr;
};

// `waiters`: where WaitForChange keeps its waits (none: it answers at once). `marks`: where
// key refreshes and activity marks wait for the server's batch (none: the trading
// service keeps its own, written when this instance reads the activity). `streams`: with
// `waiters`, the change streams are offered through it.
std::vector<std::unique_ptr<SoapService>> createServices(const ServiceConfig &config, Clock &clock,
                                                         ChangeWaiters *waiters = nullptr,
                                                         ActivityMarks *marks = nullptr,
                                                         StreamsHook *streams = nullptr);

} // namespace exchange
