/*
 * Holds the trading-session subsystem's Russian user texts as inline functions, each building a
 * QString from a literal when it is called. The groups follow where the texts appear: start-up
 * notices that end the program, reference-data failures, guards for a missing section or session,
 * period and stage state words, view buttons, and the auctioneer's confirmation questions with
 * their box titles. Nothing here keeps state, so a text can be fetched, compared or joined with
 * other text at any point in a session.
 */
#pragma once
// The trading-session subsystem's own texts.

#include <QString>

namespace terminal::sessiontext {

// Start-up
inline QString noSessions() { return QStringLiteral("Не найдены торговые сессии. Программа будет завершена!"); }
// The start-up shows this when several sessions exist and the chooser is closed without "Выбрать";
// it then ends with Terminate.
inline QString sessionNotChosen() { return QStringLiteral("Торговая сессия не выбрана. Программа будет завершена!"); }
// Fatal text of the start-up stage decision for stage 20, for any role but 4; unlike
// sessionFinished it has no closing full stop.
inline QString sessionFinishedAtStart() { return QStringLiteral("Торговая сессия завершена"); }
// The start-up joins this letter-spaced prefix with the session's name for the header's session
// caption; the two trailing spaces keep the name apart from the last letter.
inline QString sessionNamePrefix() { return QStringLiteral("С е с с и я:  "); }

// Reference data failures that end the program
inline QString deliveryConditionsFailed() { return QStringLiteral("Возникла ошибка при получении условий поставки. Пожалуйста, перезапустите программу."); }
// Like the delivery-conditions text, which the window shows when its first reference read fails,
// each of these failures asks for a restart of the program.
inline QString deliveryPeriodsFailed() { return QStringLiteral("Возникла ошибка при получении сроков поставки. Пожалуйста, перезапустите программу."); }
inline QString volumesFailed() { return QStringLiteral("Возникла ошибка при получении объёмов поставки. Пожалуйста, перезапустите программу."); }
inline QString paymentMomentsFailed() { return QStringLiteral("Возникла ошибка при получении моментов оплаты. Пожалуйста, перезапустите программу."); }
inline QString paymentConditionsFailed() { return QStringLiteral("Возникла ошибка при получении условий оплаты. Пожалуйста, перезапустите программу."); }

// Context guards
inline QString noSection() { return QStringLiteral("Не выбрана секция"); }
inline QString noSession() { return QStringLiteral("Не выбрана сессия"); }

// Period state
inline QString sessionNotActivated() { return QStringLiteral("Торговая сессия не активирована. Попробуйте подключиться позже"); }
inline QString sessionFinished() { return QStringLiteral("Торговая сессия завершена."); }
inline QString sessionActivated() { return QStringLiteral("Сессия активирована"); }
inline QString sessionNotActive() { return QStringLiteral("СЕССИЯ НЕ АКТИВНА"); }
inline QString lengthChangedByServer() { return QStringLiteral("Продолжительность периода автоматически изменена"); }
// The plain caption the messages tab gets back when the user opens it, replacing the highlighted
// caption a period-state update may have set in red.
inline QString messagesTab() { return QStringLiteral("Сообщения"); }
inline QString periodStopped() { return QStringLiteral("Период остановлен"); }
inline QString periodActive() { return QStringLiteral("Период активен"); }
// Both time texts use the same hh:mm:ss shape the window writes its picker values in, so a zero
// countdown and a picker value look alike.
inline QString zeroTime() { return QStringLiteral("00:00:00"); }
// Fifteen minutes in that same shape, the period length offered before any other is known.
inline QString defaultPeriodTime() { return QStringLiteral("00:15:00"); }

// The header's period-state label is sized from the text "НЕ АКТИВЕН", so these upper-case words
// should not grow past its width.
inline QString stateNotActive() { return QStringLiteral("НЕ АКТИВЕН"); }
inline QString stateStopped() { return QStringLiteral("ОСТАНОВЛЕН"); }
inline QString statePaused() { return QStringLiteral("ПАУЗА"); }
inline QString stateActive() { return QStringLiteral("АКТИВЕН"); }
inline QString stateFinished() { return QStringLiteral("ЗАВЕРШЕН"); }

// View
inline QString btnInfoDeal() { return QStringLiteral("О сделке"); }
inline QString btnInfoDemand() { return QStringLiteral("О заявке"); }
inline QString btnCompareDemands() { return QStringLiteral("Сравнить"); }

// Auctioneer
inline QString periodStateTitle() { return QStringLiteral("Состояние периода"); }
// The escaped quotes put the state names in double quotes inside the question's text.
inline QString askStart() { return QStringLiteral("Стартовать период?"); }
inline QString askPause() { return QStringLiteral("Установить состояние периода \"Пауза\"?"); }
inline QString askStop() { return QStringLiteral("Установить состояние периода \"Остановлен\"?"); }
inline QString askFixDeals() { return QStringLiteral("Вы действительно хотите зафиксировать сделки по всем торгуемым лотам?"); }
inline QString dealsTitle() { return QStringLiteral("Сделки"); }
// The doubled backslash is a C++ escape: the question as shown holds a single backslash between
// the two words, and the box title below does the same.
inline QString askSetPeriod() { return QStringLiteral("Изменить период \\ продолжительность периода?"); }
inline QString setPeriodTitle() { return QStringLiteral("Период \\ продолжительность периода"); }
inline QString lengthInPast() { return QStringLiteral("Нельзя установить данную продолжительность торгового периода"); }
inline QString askTradeTime() { return QStringLiteral("Изменить время подачи заявок?"); }
inline QString tradeTimeTitle() { return QStringLiteral("Время подачи заявок"); }
inline QString askPriceStep() { return QStringLiteral("Изменить шаг цены?"); }
inline QString priceStepTitle() { return QStringLiteral("Шаг цены"); }
inline QString sessionStageTitle() { return QStringLiteral("Состояние сессии"); }
// The three session questions go with the suspend, activate and close buttons of the auctioneer
// panel; each names the step the user is about to take.
inline QString askSuspend() { return QStringLiteral("Вы действительно хотите приостановить сессию?"); }
inline QString askActivate() { return QStringLiteral("Вы действительно хотите активировать сессию?"); }
inline QString askClose() { return QStringLiteral("Вы действительно хотите завершить сессию?"); }

} // namespace terminal::sessiontext
