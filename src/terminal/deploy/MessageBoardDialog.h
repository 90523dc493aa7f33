#pragma once
// The notice board window: the notices in a read-only memo and a Close button.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace terminal {

class MessageBoardDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MessageBoardDialog(QWidget *parent = nullptr);

    void setNotices(const QString &text);

private:
    QPlainTextEdit *memNotices = nullptr;
    QPushButton *btnClose = nullptr;
};

} // namespace terminal
