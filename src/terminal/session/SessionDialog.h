#pragma once
// "Выбор торговой сессии": the chooser shown at start-up when the section offers
// more than one session.

#include <QDialog>

class QComboBox;

namespace terminal {

class SessionChoice;

class SessionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SessionDialog(SessionChoice &choice, QWidget *parent = nullptr);

    // Fills cbSessions from the sessions the choice has read (Init).
    void fill();
    QComboBox *cbSessions() const { return m_sessions; }

private slots:
    void btnInputClick();
    void btnExitClick();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SessionChoice &m_choice;
    QComboBox *m_sessions = nullptr;
};

} // namespace terminal
