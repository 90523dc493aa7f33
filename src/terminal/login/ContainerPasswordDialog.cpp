/*
 * Builds a modal password prompt for one key container and hands back the typed text once. ask
 * creates the dialog on the stack over the active window, runs its event loop and reads the line
 * edit before the dialog is destroyed. The destructor then clears the edit, so the text does not
 * stay in the widget after the answer has been taken.
 */
#include "ContainerPasswordDialog.h"

#include "LoginTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace terminal {

ContainerPasswordDialog::ContainerPasswordDialog(const QString &containerName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContainerPasswordDialog"));
    setWindowTitle(logintext::containerPasswordTitle());
    // Only the title and close hints are set, so there are no minimize or maximize buttons, and
    // closing the window rejects the dialog as Cancel does.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(logintext::containerPasswordPrompt(containerName), this);
    text->setObjectName(QStringLiteral("LabelContainerPassword"));
    text->setWordWrap(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EditContainerPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(logintext::cancelButton());
    layout->addWidget(text);
    layout->addWidget(m_password);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(320);
    m_password->setFocus();
}

ContainerPasswordDialog::~ContainerPasswordDialog()
{
    // Clears the field before the child widgets are deleted with the dialog, so the password text
    // does not remain in the edit's buffer.
    m_password->clear();
}

QString ContainerPasswordDialog::password() const
{
    return m_password->text();
}

std::optional<QString> ContainerPasswordDialog::ask(const QString &containerName)
{
    ContainerPasswordDialog dialog(containerName, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // This is read while the dialog still exists. An accepted dialog with an empty field yields an
    // empty string, not nullopt.
    return dialog.password();
}

} // namespace terminal
