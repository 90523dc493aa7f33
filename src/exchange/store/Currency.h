#pragma once
// A currency as amounts need it, and a session's course between two currencies.

#include <QString>

namespace exchange {

struct CurrencyInfo
{
    int code = 0;
    QString name; // name_eng, the wire's VALUTA
    int decimals = 2;
    bool national = false;
};

// amount_out = countOut × (amount_in / countIn); without a course amounts keep their
// value (only rounded to the target), as the terminal converts.
struct Course
{
    bool known = false;
    double countIn = 1;
    double countOut = 1;
};

} // namespace exchange
