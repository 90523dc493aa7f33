#pragma once
// What a rule answers: its typed result, or a refusal with the code and text the
// trader sees. A refusal changes nothing.

#include "Refusals.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace exchange {

struct Refusal
{
    int code = refusal::General;
    QString text;
    // A finer reason for the exchange's figures where the code says too little
    // ("price", "deposit"); null: the code's name.
    const char *reason = nullptr;

    static Refusal of(int code, const char *utf8) { return {code, QString::fromUtf8(utf8)}; }
    Refusal because(const char *why) const
    {
        Refusal r = *this;
        r.reason = why;
        return r;
    }
};

// A change that went through, with the text the terminal shows (may be empty).
struct Done
{
    QString message;
};

template <class T>
class [[nodiscard]] Outcome
{
public:
    Outcome(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Outcome(Refusal refusal) : m_v(std::in_place_index<1>, std::move(refusal)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<0>(m_v); }
    T &value() { return std::get<0>(m_v); }
    const T *operator->() const { return &std::get<0>(m_v); }
    T *operator->() { return &std::get<0>(m_v); }
    const T &operator*() const { return std::get<0>(m_v); }
    const Refusal &refusal() const { return std::get<1>(m_v); }

private:
    std::variant<T, Refusal> m_v;
};

// A check that passes (nullopt) or the refusal to answer with.
using Check = std::optional<Refusal>;

// A refusal decided inside a transaction, carried out of it: `return tx.refuse(...)`
// rolls the transaction back.
struct TxOutcome
{
    std::optional<Refusal> refusal;
    bool refuse(Refusal r)
    {
        refusal = std::move(r);
        return false;
    }
};

} // namespace exchange
