/*
 * Builds the delivery-basis frame and drives its two service calls. GetBasises stores the demand,
 * currency and threshold flag, relabels the sort rows from the template captions, resets the
 * headers and asks GetGoodsBasis for the bases. FillBasises refills the grid and m_rows together,
 * so grid row i and m_rows[i] describe the same basis, and then selects a row. A selection by
 * click, by keyboard or by FillBasises reaches sgBasisesSelectCell, which asks GetGoodsBasisInfo
 * about that basis; ShowBasisInfo then writes its condition, cost and per-sort prices. m_basisId
 * carries the chosen basis across reloads.
 */
#include "DeliveryBases.h"

#include "common/ui/ControlTable.h"

#include "CardWidgets.h"
#include "TemplateCaptions.h"
#include "common/DisplayFormat.h"
#include "common/Misc.h"
#include "common/ui/PageKit.h"
#include "common/ui/PanelButton.h"
#include "service/ServiceGateway.h"

#include "Money.h"
#include "WireText.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

using namespace card;

namespace {
// Default captions of the six sort rows, by slot index; ApplySortCaptions falls back to them when
// the template has no text for a slot.
const char *const kSortCaptions[] = {"Сорт Отбор", "Сорт 1/A", "Сорт 2/B", "Сорт 3/C", "Сорт 4/D", "Без сорта"};
// Room kept for bases; a demand with more shows the first ones.
constexpr int kMaxBasisRows = 99;
} // namespace

DeliveryBases::DeliveryBases(QWidget *parent, ServiceGateway &gateway, const ReferenceLists &lists,
                                 const QStringList &templateCaptions)
    : QWidget(parent),
      m_gateway(gateway),
      m_lists(lists),
      m_templateCaptions(templateCaptions)
{
    setObjectName(QStringLiteral("DeliveryBases"));
    // The shell gives this widget its layout with the header and scroll area; the body must be
    // filled before finish(sh) at the end of the constructor.
    const Shell sh = shell(this, QStringLiteral("Базисы поставки"),
                           {"pnTop", "lblBasisesTitle", "pnClose", "sbBasises", "pnBasisesBody"});
    m_close = sh.hide;
    connect(sh.hide, &QAbstractButton::clicked, this, &DeliveryBases::closeClicked);
    QVBoxLayout *v = sh.layout;
    QWidget *body = sh.body;

    m_grid = pagekit::makeGrid(QStringLiteral("sgBasises"), 2, body);
    m_grid->setMinimumHeight(120);
    // The basis takes three quarters, "Основной" the rest less 6 pixels.
    pagekit::keepColumnShares(m_grid, {75, 0}, 6);
    m_grid->setMaximumHeight(180);
    // A click reloads the info even for the row that is already current.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { sgBasisesSelectCell(row); });
    // Covers keyboard moves; a change within the same row and the -1 row of an emptied grid send
    // no request.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous && row >= 0)
            sgBasisesSelectCell(row);
    });
    v->addWidget(m_grid);

    auto *info = new QLabel(QStringLiteral("Информация по базису поставки"), body);
    info->setObjectName(QStringLiteral("lblBasisInfo"));
    info->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(info);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    // Each row holds the caption's objectName, the caption text and the value's objectName;
    // values[] lists, in the same order, the member each value label is stored in.
    const char *const rows[][3] = {{"lblDeliveryCondition", "Условия поставки", "lblDeliveryConditionValue"},
                                   {"lblPrice", "Стоимость (с уч. НДС)", "lblPriceValue"},
                                   {"lblCurrency", "Валюта", "lblCurrencyValue"}};
    QLabel **const values[] = {&m_deliveryCondition, &m_price, &m_currency};
    for (int r = 0; r < 3; ++r) {
        fields->addWidget(caption(QLatin1String(rows[r][0]), QString::fromUtf8(rows[r][1]), body), r, 0);
        *values[r] = value(QLatin1String(rows[r][2]), body);
        fields->addWidget(*values[r], r, 1);
    }
    fields->setColumnStretch(1, 1);
    v->addLayout(fields);

    auto *sorts = new QGridLayout;
    sorts->setHorizontalSpacing(10);
    const char *const heads[][2] = {
        {"lblStartPriceHead", "Стартовая цена"}, {"lblCurPriceHead", "Текущая цена"}, {"lblLimitPrice", "Пороговая цена"}};
    for (int c = 0; c < 3; ++c) {
        QLabel *h = caption(QLatin1String(heads[c][0]), QString::fromUtf8(heads[c][1]), body);
        h->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        sorts->addWidget(h, 0, c + 1);
        // Only the threshold head is kept, since it is the last one the loop assigns; InitHeaders
        // shows or hides it together with the threshold column.
        m_limitHead = h; // the last head
    }
    // Row 0 of this layout holds the headings, so sort slot i goes into row i+1; value names get
    // the slot number appended, e.g. lblCurPrice and 2 give lblCurPrice2.
    for (int i = 0; i < 6; ++i) {
        m_sortCaption[i] = caption(slotName("lblSort", i), QString::fromUtf8(kSortCaptions[i]), body);
        sorts->addWidget(m_sortCaption[i], i + 1, 0);
        QLabel **const cells[] = {&m_startPrice[i], &m_curPrice[i], &m_limitPrice[i]};
        const char *const stems[] = {"lblStartPrice", "lblCurPrice", "lblLimitPrice"};
        for (int c = 0; c < 3; ++c) {
            *cells[c] = value(slotName(stems[c], i), body, Qt::AlignRight | Qt::AlignVCenter);
            sorts->addWidget(*cells[c], i + 1, c + 1);
        }
    }
    for (int c = 1; c <= 3; ++c)
        sorts->setColumnStretch(c, 1);
    v->addLayout(sorts);
    v->addStretch(1);
    finish(sh);

    // m_rows gets kMaxBasisRows + 1 entries up front, so FillBasises writes by row index without
    // growing it. InitHeaders runs here with m_showLimitPrice still false, so the threshold column
    // starts hidden.
    m_rows.resize(kMaxBasisRows + 1);
    InitHeaders();
}

// Order matters: the flag is stored before InitHeaders reads it, and the captions and headers are
// set before LoadBasises fills the grid and selects a row.
void DeliveryBases::GetBasises(int demandId, const QString &templateId, const QString &currencyCode,
                                 bool showLimitPrices)
{
    m_demandId = demandId;
    m_currencyCode = currencyCode;
    m_showLimitPrice = showLimitPrices;
    ApplySortCaptions(templateId);
    InitHeaders();
    LoadBasises();
}

void DeliveryBases::ApplySortCaptions(const QString &templateId)
{
    // Captions come keyed by control name (lblFieldSort0..5); a slot the template does not name
    // keeps its default text.
    const QHash<QString, QString> captions = ApplyTemplateCaptions(m_templateCaptions, templateId, QString());
    for (int i = 0; i < 6; ++i)
        m_sortCaption[i]->setText(captions.value(slotName("lblFieldSort", i), QString::fromUtf8(kSortCaptions[i])));
}

void DeliveryBases::InitHeaders()
{
    pagekit::setHeaderCaptions(m_grid, {QStringLiteral("Базис поставки"), QStringLiteral("Основной")});
    m_limitHead->setVisible(m_showLimitPrice);
    for (QLabel *l : m_limitPrice)
        l->setVisible(m_showLimitPrice);
}

void DeliveryBases::LoadBasises()
{
    wire::RequestWriter w;
    w.add(QStringLiteral("ID_DEMAND"), m_demandId);
    // A refused or failed call shows nothing, and the grid keeps its previous rows.
    const TradeCall c = m_gateway.call(QStringLiteral("GetGoodsBasis"), w, ContextGuard::None,
                                       OnRefusal::Silent);
    if (c.ok())
        FillBasises(c.Response);
}

void DeliveryBases::FillBasises(const QString &response)
{
    // Before the refill, the basis under a current, non-empty row becomes the one to reselect;
    // with no such row, m_basisId keeps its earlier value.
    const int current = m_grid->currentRow();
    if (current >= 0 && m_grid->item(current, 0) && !m_grid->item(current, 0)->text().isEmpty()
        && current < int(m_rows.size()))
        m_basisId = m_rows[size_t(current)].iGood;
    const QVector<wire::ResponseRecord> records = wire::readRecords(response);
    const int count = qMin(int(records.size()), kMaxBasisRows);
    // Blocking the grid's signals keeps setRowCount, setItem and setCurrentCell from firing
    // currentCellChanged, so only the explicit sgBasisesSelectCell below requests the info.
    const QSignalBlocker block(m_grid);
    m_grid->setRowCount(count);
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        const wire::ResponseRecord &r = records.at(i);
        // A record without ID_GOOD_BASIS gets id -1; a PR_BASIC above 0 marks the main basis with
        // a plus.
        const int id = r.intValue(QStringLiteral("ID_GOOD_BASIS"), -1);
        const bool basic = r.intValue(QStringLiteral("PR_BASIC"), 0) > 0;
        m_grid->setItem(i, 0, new QTableWidgetItem(r.value(QStringLiteral("DELIVERY_CONDITIONS")).trimmed()));
        auto *mark = new QTableWidgetItem(basic ? QStringLiteral("+") : QString());
        mark->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(i, 1, mark);
        m_rows[size_t(i)] = {id, basic};
        if (id == m_basisId)
            chosen = i;
    }
    // With no basis chosen yet, the first row's basis becomes the remembered one.
    if (m_basisId == -1 && count > 0)
        m_basisId = m_rows[0].iGood;
    // The basis chosen before stays chosen; else the same row number.
    const int row = chosen >= 0 ? chosen : qBound(-1, current < 0 ? 0 : current, count - 1);
    if (row >= 0) {
        m_grid->setCurrentCell(row, 0);
        sgBasisesSelectCell(row);
    }
}

void DeliveryBases::sgBasisesSelectCell(int row)
{
    // A row outside the grid or m_rows is ignored, so it sends no request.
    if (row < 0 || row >= m_grid->rowCount() || row >= int(m_rows.size()))
        return;
    LoadBasisInfo(row);
}

void DeliveryBases::LoadBasisInfo(int row)
{
    wire::RequestWriter w;
    // The threshold flag goes as 1 or 0; IN_DELIVERY_CONDITIONS is sent as 0.
    w.add(QStringLiteral("ID_DEMAND"), m_demandId)
        .add(QStringLiteral("ID_GOOD_BASIS"), m_rows[size_t(row)].iGood)
        .add(QStringLiteral("SHOW_LIMIT_PRICES"), m_showLimitPrice ? 1 : 0)
        .add(QStringLiteral("IN_DELIVERY_CONDITIONS"), 0);
    // CODE_VAL_OUT is sent only when a currency code was given.
    if (!m_currencyCode.isEmpty())
        w.add(QStringLiteral("CODE_VAL_OUT"), m_currencyCode);
    const TradeCall c = m_gateway.call(QStringLiteral("GetGoodsBasisInfo"), w, ContextGuard::None, OnRefusal::Silent);
    if (c.ok())
        ShowBasisInfo(c.Response);
}

void DeliveryBases::ShowBasisInfo(const QString &response)
{
    const wire::ResponseRecord r = wire::readOneList(response);
    // The sort prices come in VALUTA and are converted to VALUTA_OUT for display. The basis cost
    // PRICE_BASIS is read directly in VALUTA_OUT.
    const QString in = r.value(QStringLiteral("VALUTA"));
    const QString out = r.value(QStringLiteral("VALUTA_OUT"));
    // A value that failed to read or to convert shows as "-".
    auto amount = [&](const std::optional<wire::Money> &v) {
        return v ? MoneyDisplayText(m_lists, out, *v) : QStringLiteral("-");
    };
    m_deliveryCondition->setText(r.value(QStringLiteral("DELIVERY_CONDITIONS")));
    m_currency->setText(out);
    m_price->setText(amount(ReadMoney(m_lists, out, r.value(QStringLiteral("PRICE_BASIS")))));
    for (int i = 0; i < 6; ++i) {
        const std::pair<const char *, QLabel *> fields[] = {
            {"START_PRICE", m_startPrice[i]}, {"CUR_PRICE", m_curPrice[i]}, {"LIMIT_PRICE", m_limitPrice[i]}};
        for (const auto &f : fields)
            f.second->setText(amount(ConvertMoney(m_lists, in, out, ReadMoney(m_lists, in, r.value(slotName(f.first, i))))));
    }
}

void DeliveryBases::bindControls(ControlTable &table) const
{
    // The three columns of six value labels go to the table under ExtraSortSlot.
    table.addSlots(WindowControl::ExtraSortSlot, 1, {m_startPrice, m_curPrice, m_limitPrice});
}

} // namespace terminal
