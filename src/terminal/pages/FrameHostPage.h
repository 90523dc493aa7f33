#pragma once
// Pages 4 (deposit) and 5 (messages): each holds one frame created at run time that
// fills the page.

#include "common/ui/ListPage.h"

namespace terminal {

class FrameHostPage : public ListPage
{
    Q_OBJECT
public:
    FrameHostPage(const QString &name, QWidget *parent = nullptr);

    // Puts the frame on the page (the page owns it); replaces an earlier one.
    void setFrame(QWidget *frame);
    QWidget *frame() const { return m_frame; }

private:
    QWidget *m_frame = nullptr;
};

} // namespace terminal
