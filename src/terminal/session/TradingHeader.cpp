/*
 * Builds the trading window's fixed-height header: a left part with labels placed by coordinates
 * over a painted logo, and a right column of title buttons, captioned value groups and a hidden
 * suspension notice. bind publishes the labels under WindowControl keys so that patches from the
 * session logic reach them; only the exchange clock is set directly through setExchangeTime. The
 * header watches resizes of its left part to keep the session caption inside it, and turns double
 * clicks into its doubleClicked signal.
 */
#include "TradingHeader.h"

#include "common/ui/ControlTable.h"
#include "common/ui/FitLabel.h"

#include "common/ui/PanelButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace terminal {

namespace {

// Room for the 89-pixel logo with 4 pixels above and below it: 4 + 89 + 4 = 97.
constexpr int kHeaderHeight = 97;

// The label is parented at once, so its parent owns it and deletes it with itself.
QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A header group: a small caption and a sunken value.
QFrame *group(QWidget *parent, const QString &name, const QString &caption, QLabel *value)
{
    auto *g = new QFrame(parent);
    g->setObjectName(name);
    g->setFrameShape(QFrame::StyledPanel);
    // The selector names the frame by its object name, so the border and background stay on this
    // frame and do not reach the labels inside it, which are frames too.
    g->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #8a8a8a; border-radius: 2px; background: #b4b4b4; }").arg(name));
    auto *v = new QVBoxLayout(g);
    v->setContentsMargins(6, 2, 6, 3);
    v->setSpacing(1);
    auto *c = new QLabel(caption, g);
    c->setStyleSheet(QStringLiteral("color: #303030;"));
    v->addWidget(c);
    // The value label was made with another parent; taking it into the group lets the group's
    // layout place it and the group delete it.
    value->setParent(g);
    value->setStyleSheet(QStringLiteral("color: #101010; font-weight: bold;"));
    QFont f = value->font();
    // The font is set on the label itself, so the value keeps its 14 bold pixels whatever font the
    // application uses.
    f.setPixelSize(14);
    f.setBold(true);
    value->setFont(f);
    v->addWidget(value);
    return g;
}

} // namespace

QPixmap TradingHeader::logo(int size)
{
    // A log's cut end with its growth rings over a dark square.
    QPixmap pm(size, size);
    // The pixmap starts transparent, so the space outside the rounded square shows what lies
    // behind the label.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x4a, 0x2e));
    // The square is inset by one pixel and its corners round by 12% of the size.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), size * 0.12, size * 0.12);
    // The centre sits a little below the middle; at size 89 it lies at (44.5, 46.28) with R =
    // 32.04.
    const QPointF c(size * 0.5, size * 0.52);
    const double R = size * 0.36;
    p.setBrush(QColor(0x7a, 0x4e, 0x22)); // bark
    // The bark ring is the sapwood disc widened by 4% of the size across and 3.5% up and down,
    // drawn first so the sapwood covers its inside.
    p.drawEllipse(c, R + size * 0.04, R + size * 0.035);
    p.setBrush(QColor(0xe6, 0xc2, 0x86)); // sapwood
    p.drawEllipse(c, R, R * 0.96);
    p.setBrush(Qt::NoBrush);
    // Pen widths grow with the size but never fall under one pixel; at size 89 the ring pen is
    // about 1.48 pixels.
    p.setPen(QPen(QColor(0xa8, 0x74, 0x3a), qMax(1.0, size / 60.0)));
    // Each ring shrinks by a fifth of R (k = 0.8, 0.6, 0.4, 0.2) and steps right and up with i, so
    // the inner rings crowd toward the upper right; at size 89 the fourth is about 4.3 pixels
    // right and 2.8 up.
    for (int i = 1; i <= 4; ++i) {
        const double k = 1.0 - i * 0.2;
        p.drawEllipse(QPointF(c.x() + size * 0.012 * i, c.y() - size * 0.008 * i), R * k, R * 0.95 * k);
    }
    p.setBrush(QColor(0x8a, 0x55, 0x22));
    p.setPen(Qt::NoPen);
    // The small dark disc marks the heart at the same off-centre point the crack starts from.
    p.drawEllipse(QPointF(c.x() + size * 0.06, c.y() - size * 0.04), size * 0.035, size * 0.035);
    // A crack from the heart, as a felled log shows.
    p.setPen(QPen(QColor(0x5c, 0x38, 0x16), qMax(1.0, size / 45.0)));
    // The crack runs from the heart toward the upper right, ending at three quarters of R across
    // and a little over half of R up.
    p.drawLine(QPointF(c.x() + size * 0.06, c.y() - size * 0.04), QPointF(c.x() + R * 0.75, c.y() - R * 0.55));
    return pm;
}

TradingHeader::TradingHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panHeader"));
    // The header never grows or shrinks in height, so the window's layout gives all extra height
    // to the pages.
    setFixedHeight(kHeaderHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xa0, 0xa0, 0xa0));
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);

    // Left: fixed positions of the form.
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("panHeaderLeft"));
    auto *img = label(left, QStringLiteral("imgLogo"), QString());
    img->setPixmap(logo(89));
    // The left part has no layout, so this label and every label after it keep exactly the
    // position they are moved to.
    img->setGeometry(4, 4, 89, 89);
    QFont name = font();
    name.setPixelSize(16);
    name.setBold(true);
    // Created first, the grey copy lies under the white one, which sits one pixel right and three
    // down, so the grey shows only as an edge above and to the left.
    auto *shade = m_exchangeNameShade = label(left, QStringLiteral("NRVXLabelShade"), QStringLiteral("Норвекс"));
    shade->setFont(name);
    shade->setStyleSheet(QStringLiteral("color: #454545; background: transparent;"));
    shade->move(119, 8);
    shade->adjustSize();
    auto *main = m_exchangeName = label(left, QStringLiteral("NRVXLabel"), QStringLiteral("Норвекс"));
    main->setFont(name);
    main->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    main->move(120, 11);
    main->adjustSize();

    // The session's name never runs under the clock groups: it stays within the left part
    // and is drawn smaller there when it is long.
    auto *session = m_session = new FitLabel(left);
    session->setObjectName(QStringLiteral("lbSessionName"));
    session->setText(QStringLiteral("С е с с и я:  "));
    // The filter on the left part feeds eventFilter, which caps the session caption's width at
    // each resize of that part.
    left->installEventFilter(this);
    session->setStyleSheet(QStringLiteral("font-weight: bold; color: #202020;"));
    session->move(120, 30);
    // Hidden until a patch from the start-up makes it visible with the session's name.
    session->hide();
    auto *version = m_version = label(left, QStringLiteral("lbPVersion"), QStringLiteral("В е р с и я - "));
    version->setStyleSheet(QStringLiteral("color: #202020;"));
    version->move(120, 50);
    // Hidden until the window's set-up writes the program version after this prefix and shows it.
    version->hide();
    int k = 0;
    for (const auto &[n, t] : {std::pair{"lbCaptionSaler", "П р о д а в е ц"}, std::pair{"lbCaptionBuyer", "П о к у п а т е л ь"},
                               std::pair{"lbCaptionViewer", "Н а б л ю д а т е л ь"}}) {
        // The loop fills m_kinds in the order seller, buyer, viewer, which bind relies on for its
        // keys; the names are Latin-1 and the captions UTF-8 literals.
        auto *kind = m_kinds[k++] = label(left, QString::fromLatin1(n), QString::fromUtf8(t));
        kind->setStyleSheet(QStringLiteral("font-weight: bold; color: #1d3a6b;"));
        // All three kind captions share the point (120, 70), so showing more than one at a time
        // makes them overlap.
        kind->move(120, 70);
        kind->hide();
    }
    // The left part never gets narrower than x 120 plus the longest kind caption and 8 pixels,
    // measured in the header's own font rather than the captions' bold style.
    left->setMinimumWidth(120 + fontMetrics().horizontalAdvance(QStringLiteral("Н а б л ю д а т е л ь")) + 8);
    // Stretch 1 against the right column's 0 gives all spare width to the left part.
    row->addWidget(left, 1);

    // Right: the window's buttons above the clock and period groups, the suspension
    // notice under them.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 2, 0, 3);
    right->setSpacing(3);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addStretch(1);
    m_minimize = new PanelButton(QStringLiteral("_"), PanelButton::Hover::TitleBar, this);
    m_minimize->setObjectName(QStringLiteral("btnMinimize"));
    // Without focus a click on the title buttons does not take keyboard focus from the page being
    // worked in.
    m_minimize->setFixedSize(24, 18);
    m_minimize->setFocusPolicy(Qt::NoFocus);
    m_close = new PanelButton(QStringLiteral("X"), PanelButton::Hover::TitleBar, this);
    // The object name matches the window's RzPanel2Click slot, which closes the window.
    m_close->setObjectName(QStringLiteral("RzPanel2"));
    m_close->setFixedSize(24, 18);
    m_close->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_minimize);
    buttons->addWidget(m_close);
    right->addLayout(buttons);

    auto *groups = new QHBoxLayout;
    groups->setSpacing(6);
    groups->addStretch(1);
    groups->addWidget(group(this, QStringLiteral("gbExchangeTime"), QStringLiteral("Биржевое время"),
                            m_exchangeTime = label(this, QStringLiteral("lbExchangeTime"), QStringLiteral("00:00:00"))));
    // Long period names ("Корректировка заявок продавцов") are drawn smaller, not cut.
    auto *periodName = m_periodName = new FitLabel(this);
    periodName->setObjectName(QStringLiteral("lbNamePeriod"));
    periodName->setText(QStringLiteral("..."));
    // The name group is at least 120 and at most 230 pixels wide; a longer name is drawn smaller
    // inside that range.
    periodName->setMinimumWidth(120);
    periodName->setMaximumWidth(230);
    groups->addWidget(group(this, QStringLiteral("gbNamePeriod"), QStringLiteral("Период"), periodName));
    auto *state = m_periodState = label(this, QStringLiteral("lbPeriodState"), QStringLiteral("..."));
    // The widest state word measured in the header's font is scaled by 14/11 toward the value's
    // 14-pixel font, plus 6; an advance of 55, for example, gives 70 + 6 = 76 pixels.
    state->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("НЕ АКТИВЕН")) * 14 / 11 + 6);
    groups->addWidget(group(this, QStringLiteral("gbPeriodState"), QStringLiteral("Состояние периода"), state));
    // The whole group is kept, not just its value, so the session logic can hide the remaining
    // time with its caption.
    m_remainingGroup = group(this, QStringLiteral("gbRemainTime"), QStringLiteral("Осталось "),
                             m_remaining = label(this, QStringLiteral("lbRemaindTime"), QStringLiteral("00:00:00")));
    groups->addWidget(m_remainingGroup);
    right->addLayout(groups);

    auto *suspend = m_suspended = new QLabel(QStringLiteral("СЕССИЯ ПРИОСТАНОВЛЕНА"), this);
    suspend->setObjectName(QStringLiteral("RzGrSuspend"));
    suspend->setAlignment(Qt::AlignCenter);
    suspend->setStyleSheet(QStringLiteral("QLabel { background: #b22222; color: white; font-weight: bold;"
                                          " border: 1px solid #6e1010; padding: 1px 8px; }"));
    // Hidden until a patch for SuspendedNotice shows it.
    suspend->hide();
    auto *suspendRow = new QHBoxLayout;
    suspendRow->addStretch(1);
    suspendRow->addWidget(suspend);
    right->addLayout(suspendRow);
    // The trailing stretch keeps the button, group and notice rows at the top when the header has
    // height to spare.
    right->addStretch(1);
    row->addLayout(right, 0);
}

void TradingHeader::bind(ControlTable &table) const
{
    table.add(WindowControl::ExchangeName, m_exchangeName);
    table.add(WindowControl::ExchangeNameShade, m_exchangeNameShade);
    table.add(WindowControl::SessionName, m_session);
    table.add(WindowControl::Version, m_version);
    // The indexes follow the order the constructor's loop filled m_kinds in.
    table.add(WindowControl::SellerCaption, m_kinds[0]);
    table.add(WindowControl::BuyerCaption, m_kinds[1]);
    table.add(WindowControl::ViewerCaption, m_kinds[2]);
    table.add(WindowControl::PeriodName, m_periodName);
    table.add(WindowControl::PeriodState, m_periodState);
    table.add(WindowControl::RemainingTime, m_remaining);
    table.add(WindowControl::RemainingGroup, m_remainingGroup);
    table.add(WindowControl::SuspendedNotice, m_suspended);
}

void TradingHeader::setExchangeTime(const QString &text)
{
    // The exchange time is the one value that bypasses the control table; the clock tick sets it
    // here every second.
    m_exchangeTime->setText(text);
}

void TradingHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The header stands in for the title bar: a double click neither maximises nor restores.
    event->accept();
    emit doubleClicked();
}

bool TradingHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the left part matter: the room is its width minus the caption's x and a
    // 4-pixel margin, never below zero; a width of 400 with the caption at 120 gives 276.
    if (event->type() == QEvent::Resize && watched == m_session->parentWidget()) {
        const int room = qMax(0, m_session->parentWidget()->width() - m_session->x() - 4);
        m_session->setMaximumWidth(room);
        // The caption shrinks to the room but never grows past its own size hint, and its height
        // is kept as it is.
        m_session->resize(qMin(m_session->sizeHint().width(), room), m_session->height());
    }
    // The event is passed on either way, so the left part still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace terminal
