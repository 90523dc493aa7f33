#pragma once
// Reference lists: currencies and cross courses, market types, the caller's clients and
// branches, captions, delivery and payment terms, finance sources. Each list is read in
// the order the terminal shows it; nullopt on a storage error.

#include <QString>
#include <QVector>

#include <optional>

namespace exchange {

class Database;

struct CurrencyRow
{
    int code = 0;
    QString nameEng;
    int decimals = 2;
    int national = 0;
    int preferred = 0;
    QString name;
};

struct CrossCourseRow
{
    QString from; // name_eng
    QString to;
    double countIn = 0;
    double countOut = 0;
};

struct NamedCode
{
    QString code;
    QString name;
};

struct NamedId
{
    qint64 id = 0;
    QString name;
};

struct ClientRow
{
    qint64 id = 0;
    QString name;
    int resident = 0;
};

struct BranchRow
{
    qint64 clientId = 0;
    qint64 id = 0;
    QString nameShort;
};

struct FormCaptionRow
{
    int templateId = 0;
    QString key;
    QString caption;
};

struct DeliveryPeriodRow
{
    qint64 id = 0;
    QString term;
    int longTerm = 0;
    QString period;
};

struct PaymentMomentRow
{
    qint64 id = 0;
    QString name;
    int typeDay = 0;
};

struct PaymentConditionRow
{
    qint64 id = 0;
    qint64 volumeId = 0;
    int paymentType = 0;
    qint64 prepaymentMomentId = 0; // 0: none
    qint64 delayMomentId = 0;      // 0: none
};

class ReferenceStore
{
public:
    explicit ReferenceStore(Database &db) : m_db(db) {}

    std::optional<QVector<CurrencyRow>> currencies();
    // The session's own currencies, `preferred` as the session has it.
    std::optional<QVector<CurrencyRow>> sessionCurrencies(int sessionId);
    std::optional<QVector<CrossCourseRow>> crossCourses(int sessionId);
    std::optional<QVector<NamedCode>> marketTypes(int sessionId);
    // Clients of the firm, its own client first.
    std::optional<QVector<ClientRow>> clients(qint64 firmId);
    std::optional<QVector<BranchRow>> branches(qint64 firmId);
    // Grid keys and their captions.
    std::optional<QVector<NamedCode>> gridCaptions();
    std::optional<QVector<FormCaptionRow>> formCaptions();
    // Terms (name) and ids of the delivery conditions.
    std::optional<QVector<NamedId>> deliveryConditions();
    std::optional<QVector<DeliveryPeriodRow>> deliveryPeriods();
    std::optional<QVector<NamedId>> volumes();
    std::optional<QVector<PaymentMomentRow>> paymentMoments();
    std::optional<QVector<PaymentConditionRow>> paymentConditions();
    std::optional<QVector<NamedId>> financeSources();

private:
    Database &m_db;
};

} // namespace exchange
