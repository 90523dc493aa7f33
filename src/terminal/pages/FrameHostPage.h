#pragma once
// Pages 4 (deposit) and 5 (messages): each holds one frame created at run time that
// fills the page.

#include "common/ui/ListPage.h"

#include <functional>

namespace terminal {

class FrameHostPage : public ListPage
{
    Q_OBJECT
public:
    FrameHostPage(const QString &name, QWidget *parent = nullptr);

    // Puts the frame on the page (the page owns it); replaces an earlier one.
    void setFrame(QWidget *frame);
    QWidget *frame() const { return m_frame; }

    // What reloadList runs (the page's loader, set once it exists).
    void setReload(std::function<void()> reload) { m_reload = std::move(reload); }
    void reloadList() override
    {
        if (m_reload)
            m_reload();
    }

private:
    std::function<void()> m_reload;
    QWidget *m_frame = nullptr;
};

} // namespace terminal
