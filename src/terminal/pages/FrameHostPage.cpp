/*
 * Keeps one frame in a margin-free vertical layout; setFrame deletes the previous frame first, and
 * a null frame leaves the page empty.
 */
#include "FrameHostPage.h"

#include <QVBoxLayout>

namespace terminal {

FrameHostPage::FrameHostPage(const QString &name, QWidget *parent) : ListPage(parent)
{
    setObjectName(name);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

void FrameHostPage::setFrame(QWidget *frame)
{
    delete m_frame;
    m_frame = frame;
    if (frame)
        layout()->addWidget(frame);
}

} // namespace terminal
