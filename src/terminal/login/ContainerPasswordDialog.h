#pragma once
// The key container's own password prompt: shown when a container does not open
// without one, as a key provider would ask. What is typed goes to that one opening
// and is kept nowhere.

#include <QDialog>

#include <optional>

class QLineEdit;

namespace terminal {

class ContainerPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ContainerPasswordDialog(const QString &containerName, QWidget *parent = nullptr);
    ~ContainerPasswordDialog() override;

    QString password() const;

    // Shows the prompt modally over the active window; nullopt when declined.
    static std::optional<QString> ask(const QString &containerName);

private:
    QLineEdit *m_password = nullptr;
};

} // namespace terminal
