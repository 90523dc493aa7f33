#include "TMessageBoard.h"

#include "MessageBoardNotices.h"
#include "MessageBoardTexts.h"
#include "TfmMessageBoard.h"
#include "TfmMessageBoardBackground.h"
#include "service/NetworkWorker.h"

namespace terminal {

TMessageBoard::TMessageBoard(QObject *parent) : QObject(parent), Caption(messageboardtext::defaultCaption()) {}

TMessageBoard::~TMessageBoard() = default;

QString TMessageBoard::About()
{
    return messageboardtext::about();
}

bool TMessageBoard::Execute()
{
    FErrorMessage.clear();
    if (URL.isEmpty()) {
        FErrorMessage = messageboardtext::noUrl();
        return false;
    }
    if (SoftwareID.isEmpty()) {
        FErrorMessage = messageboardtext::noSoftwareId();
        return false;
    }
    NetworkWorker *worker = m_worker;
    if (!worker) {
        if (!m_ownWorker)
            m_ownWorker = std::make_unique<NetworkWorker>();
        worker = m_ownWorker.get();
    }

    MessageBoardInput in;
    in.SoftwareID = SoftwareID;
    in.URL = URL;
    in.Proxy = Proxy;
    in.ProxyUserName = ProxyUserName;
    in.ProxyPassword = ProxyPassword;
    in.CaFile = CaFile;

    QString response;
    {
        TfmMessageBoardBackground waiting(*worker, in);
        if (waiting.exec() != QDialog::Accepted)
            return false;
        response = waiting.response();
    }
    const QString notices = MessageBoardNotices(response);
    if (notices.isEmpty())
        return false;
    TfmMessageBoard board;
    board.setWindowTitle(Caption);
    board.setNotices(notices);
    board.exec();
    return false;
}

} // namespace terminal
