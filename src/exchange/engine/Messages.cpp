/*
 * Carries out the message rules declared in Messages.h over a MessageStore opened on the session
 * database. send checks the caller's role, the session's stage, the text and the recipient, then
 * counts the sender's messages before one transaction stores the message and, for auctioneers, its
 * audit entry. receive and newCount read through a MessageReader built from the caller, and
 * receive marks what it returns as read. Each failing store call becomes a refusal::Storage
 * refusal, and send writes nothing until all its checks have passed.
 */
#include "Messages.h"

#include "Clock.h"
#include "TradeLimits.h"
#include "store/AuditStore.h"
#include "store/Database.h"

namespace exchange {

namespace {

// Store failures get the Storage code, which sets them apart from a rule's refusal.
Refusal storage(const char *text)
{
    return Refusal::of(refusal::Storage, text);
}

} // namespace

MessageReader Messages::readerOf(const Principal &who)
{
    // Only the trader id, the firm id and whether the caller is staff reach the store; the role
    // itself is not passed.
    return {who.traderId, who.firmId, who.isStaff()};
}

Outcome<Done> Messages::send(Guard &g, const SessionRef &ref, const MessageTarget &to, const QString &text)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    const Principal &who = g.who();
    // The auctioneer writes to traders; everybody else who may write, to the auctioneer.
    if (!who.isAuctioneer() && !who.isFirmTrader())
        return Refusal::of(refusal::WrongRole, "Отправка сообщений вам недоступна");
    if (s->stage == stage::Finished || s->stage == stage::Closed)
        return Refusal::of(refusal::WrongStage, "Торговая сессия завершена");
    // The text is trimmed before both checks, so a text of blanks counts as empty and the length
    // limit applies to what is stored.
    const QString body = text.trimmed();
    if (body.isEmpty())
        return Refusal::of(refusal::BadRequest, "Текст сообщения пуст");
    if (body.size() > limits::kStoredText)
        return Refusal::of(refusal::BadRequest, "Слишком длинный текст сообщения");

    MessageStore store(g.sessions().database());
    NewMessage m;
    m.sessionId = s->id;
    m.senderTraderId = who.traderId;
    // Only role 4 writes as the auctioneer; a role 3 auctioneer passes the role check but takes
    // the trader branch below, so it may only write to recipient::Auctioneer.
    m.fromId = who.runsSession() ? recipient::Auctioneer : who.traderId;
    m.text = body;
    m.nowMs = m_clock.nowMs();
    if (!who.runsSession()) {
        if (to.toId != recipient::Auctioneer)
            return Refusal::of(refusal::WrongRole, "Сообщения можно отправлять только маклеру");
        m.toId = recipient::Auctioneer;
    } else if (to.toId == recipient::All) {
        m.toId = recipient::All;
    } else if (to.toId == 0 && to.firmId > 0) {
        // A firm the store does not confirm is refused as not found.
        if (!store.firmWithTraders(to.firmId))
            return Refusal::of(refusal::NotFound, "Фирма получателя не найдена");
        m.toId = recipient::Firm;
        m.toFirmId = to.firmId;
    } else if (to.toId > 0) {
        // A trader of a firm, or the other auctioneer role: never the sender's own role 4.
        const auto t = store.trader(to.toId);
        if (!t || !(t->role == 3 || t->role == 5 || t->role == 6))
            return Refusal::of(refusal::NotFound, "Получатель сообщения не найден");
        m.toId = to.toId;
    } else {
        return Refusal::of(refusal::BadRequest, "Не выбран получатель сообщения");
    }

    // The count is read before the transaction. With a limit of 50, the 50th message is stored and
    // the 51st is refused.
    const auto sent = store.sentBy(s->id, who.traderId);
    if (!sent)
        return storage("Не удалось отправить сообщение");
    if (*sent >= limits::kMessagesPerSender)
        return Refusal::of(refusal::General, "Превышено число сообщений за торговую сессию");
    // The staff's messages are on the audit trail (the text cut short there); traders'
    // own messages to the auctioneer are not staff actions.
    Database &db = g.sessions().database();
    // A false from the lambda rolls the transaction back, so the insert and the auctioneer's audit
    // entry succeed or fail together.
    const bool ok = db.transaction([&] {
        const auto id = store.insert(m);
        if (!id)
            return false;
        // Firm traders (roles 5 and 6) stop here: only roles 3 and 4 get an audit entry.
        if (!who.isAuctioneer())
            return true;
        // The audit keeps at most the first 200 characters, while the stored message keeps the
        // whole trimmed text.
        QVariantMap after{{QStringLiteral("to"), m.toId}, {QStringLiteral("text"), body.left(200)}};
        if (m.toFirmId > 0)
            after.insert(QStringLiteral("firm"), m.toFirmId);
        return g.audit(s->id, QStringLiteral("message.send"), QStringLiteral("message:%1").arg(*id), {},
                       AuditStore::json(after));
    });
    if (!ok)
        return storage("Не удалось отправить сообщение");
    return Done{QString::fromUtf8("Сообщение отправлено")};
}

Outcome<ReceivedMessages> Messages::receive(Guard &g, const SessionRef &ref, qint64 afterId)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    MessageStore store(g.sessions().database());
    const MessageReader reader = readerOf(g.who());
    // Most polls find nothing new and write nothing; the marks are idempotent.
    const auto rows = store.visible(s->id, reader, qMax<qint64>(0, afterId), limits::kMessageBatch);
    if (!rows)
        return storage("Не удалось получить сообщения");
    if (!rows->isEmpty()) {
        QVector<qint64> ids;
        for (const MessageRow &m : *rows)
            ids << m.id;
        // If marking fails the whole call fails, and the rows already read are dropped rather than
        // returned unmarked.
        if (!g.sessions().database().transaction([&] { return store.markRead(ids, reader.traderId, m_clock.nowMs()); }))
            return storage("Не удалось получить сообщения");
    }
    return ReceivedMessages{*rows};
}

Outcome<int> Messages::newCount(Guard &g, int sessionId, qint64 afterId)
{
    // This call takes a session id and does not look the session up, so it refuses nothing on the
    // session's account.
    const auto n = MessageStore(g.sessions().database()).unread(sessionId, readerOf(g.who()), qMax<qint64>(0, afterId));
    if (!n)
        return storage("Не удалось прочитать сообщения");
    return *n;
}

Outcome<QVector<Correspondent>> Messages::correspondents(Guard &g, const SessionRef &ref)
{
    const auto s = g.session(ref);
    if (!s)
        return s.refusal();
    const Principal &who = g.who();
    // Callers who are neither staff nor firm traders get an empty list, not a refusal.
    if (!who.isStaff() && !who.isFirmTrader())
        return QVector<Correspondent>();
    // Staff pass 0 in place of a firm id; firm traders pass their own firm's id.
    const auto all = MessageStore(g.sessions().database()).correspondents(who.isStaff() ? 0 : who.firmId);
    if (!all)
        return storage("Не удалось прочитать список трейдеров");
    return *all;
}

Outcome<QStringList> Messages::templates(Guard &g, int softId)
{
    // A refusal from the auctioneer check is returned as it stands. Only after the check passes
    // are at most kTemplates templates read for softId.
    if (auto no = g.auctioneer())
        return *no;
    const auto all = MessageStore(g.sessions().database()).templates(softId, limits::kTemplates);
    if (!all)
        return storage("Не удалось прочитать шаблоны сообщений");
    return *all;
}

} // namespace exchange
