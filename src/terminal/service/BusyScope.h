#pragma once
// One user action of the trading window (a click handler) holds the window busy from
// its start to its end: its exchange calls, the boxes it opens and the list reload
// after it. While it is held the gateway reports busy, so timer ticks skip (the next
// tick retries) and another action that starts meanwhile ignores itself. The action's
// own calls still go out.

namespace terminal {

class ServiceGateway;

class BusyScope
{
public:
    explicit BusyScope(ServiceGateway &gateway);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

    // False when the window was busy already: the action that made the scope must not run.
    bool held() const { return m_held; }

private:
    ServiceGateway &m_gateway;
    bool m_held = false;
};

} // namespace terminal
