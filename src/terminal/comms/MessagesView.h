#pragma once
// "Сообщения": the frame of page 5. The auctioneer (role 4) picks a trader, a firm or
// everybody and may insert templates; every other role that may write writes to the
// auctioneer. Received messages of the session fill one grid.

#include "MessageBook.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QTableWidget;
class QTextEdit;

namespace terminal {

class PanelButton;
class ServiceGateway;
struct SessionContext;
struct TradingState;

class MessagesView : public QWidget
{
    Q_OBJECT
public:
    // `state.iLastMsgId` follows FLastMessageID for the period-state poll.
    MessagesView(QWidget *owner, int role, ServiceGateway &tradeIntf, const SessionContext &ctx, TradingState &state,
              const QString &softwareId);

    void GetAllTradersMsg(bool refreshLists);
    void GetMessages();
    void GetTemplates();
    // The traders' activity into FTraders (nothing calls it yet).
    void GetTradersActivity();
    // What the refresh tick runs while page 5 is shown.
    void refresh();

    const MessageBook &book() const { return m_book; }
    qint64 FCurTrader() const { return m_curTrader; }
    QString FSoftwareID() const { return m_softwareId; }

    void btSendClick();
    void btnRefreshClick() { GetAllTradersMsg(true); }
    void cbFirmsChange();
    void sgMessagesDblClick();
    void miCopyTextClick();
    void chooseTemplate(int index);
    void sortGrid(QTableWidget *grid, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutByRole();
    void SetTraders(const QVector<wire::ResponseRecord> &records, bool refreshLists);
    void fillTraderGrid();
    void SetMessages(const QVector<wire::ResponseRecord> &records);
    void showNewMessages();
    void updateSize();

    int m_role;
    qint64 m_curTrader = 0;
    int m_orderColMsg = -1;
    int m_orderColTr = -1;
    int m_orderDivisionMsg = 1;
    int m_orderDivisionTr = 1;
    ServiceGateway &m_gateway;
    const SessionContext &m_ctx;
    TradingState &m_state;
    QString m_softwareId;
    MessageBook m_book;

    QTextEdit *m_edit = nullptr;
    QLabel *m_size = nullptr;
    PanelButton *m_send = nullptr;
    QCheckBox *m_sendAll = nullptr;
    QWidget *m_tradersPanel = nullptr;
    QComboBox *m_firms = nullptr;
    QTableWidget *m_traders = nullptr;
    QTableWidget *m_messages = nullptr;
    QMenu *m_templates = nullptr;
    QMenu *m_messageMenu = nullptr;
};

} // namespace terminal
