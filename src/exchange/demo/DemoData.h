#pragma once
// Demo content for an empty exchange database: section 2 (timber) with two sessions,
// reference data, participants, demo users and generated lots. The lots come from a
// fixed seed, so every fill produces the same lots.
//
// Demo users (password = login; never use these outside a demo):
//   makler (4), broker (3), seller1, seller2 (5), buyer1, buyer2, buyer3 (6),
//   observer (1), regulator (10)
// makler, seller1 and buyer1 also get signing keys (PKCS#12 without a password) from a
// demo certificate authority, for signature login.

#include <QString>

namespace exchange {

class DatabasePool;

namespace demo {
inline constexpr int kSectionId = 2;
inline constexpr int kSessionCount = 2;
inline constexpr int kTradingSessionId = 1;     // activated, period 2 ready to start
inline constexpr int kPendingSessionId = 2;     // not activated yet
inline constexpr int kTradingSessionLots = 120;
// Lots of the address period, numbered after the session's other lots, each offered to
// one buyer; the last one's buyer has not accepted.
inline constexpr int kTradingSessionAddressLots = 8;
inline constexpr int kPendingSessionLots = 12;
inline constexpr int kCurrencyCount = 5;
inline constexpr const char *kUsers[] = {"makler", "broker", "seller1", "seller2", "buyer1",
                                         "buyer2", "buyer3", "observer", "regulator"};
inline constexpr int kUserCount = int(sizeof(kUsers) / sizeof(kUsers[0]));
inline constexpr const char *kKeyUsers[] = {"makler", "seller1", "buyer1"};
// The terminal opens key containers without asking for a password: demo keys have none.
inline constexpr const char *kKeyPassword = "";
} // namespace demo

// Fills an empty database (migrating it first). A database that already holds data is
// left alone: the result is true and `note` says so. `note` also reports what a fill
// added.
bool fillDemoData(DatabasePool &pool, QString *error, QString *note = nullptr);

// Demo signing keys in `dir`: a demo certificate authority in its "ca" folder and
// "<login>.p12" for each of demo::kKeyUsers, bound to that user. Files already there that
// hold a valid certificate of the authority are kept and bound, others are made anew;
// users the database does not have are left out.
bool writeDemoKeys(DatabasePool &pool, const QString &dir, QString *error, QString *note = nullptr);
// The demo authority's certificate (PEM) for keys written to `dir`.
QString demoAuthorityFile(const QString &dir);

} // namespace exchange
