/*
 * Runs the notice board once per Execute call. It checks that URL and SoftwareID are set and
 * copies the connection settings into a MessageBoardInput. It then waits modally in
 * MessageBoardWaitDialog while the notices are fetched on a NetworkWorker, turns the response into
 * board text with MessageBoardNotices and shows it in MessageBoardDialog.
 */
#include "MessageBoard.h"

#include "MessageBoardNotices.h"
#include "MessageBoardTexts.h"
#include "MessageBoardDialog.h"
#include "MessageBoardWaitDialog.h"
#include "service/NetworkWorker.h"

namespace terminal {

MessageBoard::MessageBoard(QObject *parent) : QObject(parent), Caption(messageboardtext::defaultCaption()) {}

MessageBoard::~MessageBoard() = default;

QString MessageBoard::About()
{
    return messageboardtext::about();
}

bool MessageBoard::Execute()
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
    // An injected worker wins; otherwise one is created on first need and kept in m_ownWorker for
    // later calls.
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

    // The inner scope destroys the waiting window, and the fetch it owns, before the board opens.
    QString response;
    {
        MessageBoardWaitDialog waiting(*worker, in);
        if (waiting.exec() != QDialog::Accepted)
            return false;
        response = waiting.response();
    }
    const QString notices = MessageBoardNotices(response);
    if (notices.isEmpty())
        return false;
    MessageBoardDialog board;
    board.setWindowTitle(Caption);
    board.setNotices(notices);
    board.exec();
    return false;
}

} // namespace terminal
