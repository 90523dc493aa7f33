/*
 * Shows a demand's shippers in read-only grids, with the current row's per-sort values and a
 * total; some actions also show the counter demand's shippers. Editing actions let the user
 * exclude or restore shippers one at a time. The dialog works on copies: m_shippers is edited,
 * m_base keeps the opening states for the change check and for restoring on cancel, and m_alter is
 * only shown. All list logic goes through ShippersRules, and grid row r shows list entry r + 1.
 * EditShippers copies the edited list back only on save.
 */
#include "ShippersView.h"

#include "ShippersRules.h"
#include "service/MessageBox.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

namespace {

const QColor kHeaderText(0xF9, 0xD8, 0x73); // $73D8F9 (BGR)

// The lowest byte becomes red; e.g. 0x8000 gives green 0x80 and 0 for the others.
QColor fromBgr(int c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QTableWidget *shipperGrid(QWidget *parent, const QString &name)
{
    // Rows are selected whole and one at a time, and cells are never edited; the name column
    // stretches over the width the fixed columns leave.
    auto *g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setColumnCount(4);
    g->setHorizontalHeaderLabels({QStringLiteral("№ п\\п"), QStringLiteral("Наименование"),
                                  QStringLiteral("Местонахождение"), QStringLiteral("Объём")});
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(true);
    g->verticalHeader()->hide();
    g->setColumnWidth(0, 50);
    g->setColumnWidth(2, 250);
    g->setColumnWidth(3, 80);
    g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    g->horizontalHeader()->setStyleSheet(QStringLiteral("color: %1;").arg(kHeaderText.name()));
    return g;
}

QTableWidget *sortGrid(QWidget *parent, const QString &name)
{
    // One row of six cells, one per slot of ShipperInfo::Values. The height is fixed to the header
    // plus one row.
    auto *g = new QTableWidget(1, 6, parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels({QStringLiteral("Сорт отбор"), QStringLiteral("Сорт 1/A"), QStringLiteral("Сорт 2/B"),
                                  QStringLiteral("Сорт 3/C"), QStringLiteral("Сорт 4/D"), QStringLiteral("Без сорта")});
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    for (int c = 0; c < 6; ++c)
        g->setColumnWidth(c, 80);
    g->horizontalHeader()->setStyleSheet(QStringLiteral("color: %1;").arg(kHeaderText.name()));
    g->setFixedHeight(g->horizontalHeader()->sizeHint().height() + g->verticalHeader()->defaultSectionSize() + 4);
    return g;
}

QPushButton *sideButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Grey with white text; lighter with dark text while hovered or focused.
    b->setStyleSheet(QStringLiteral("QPushButton { background: #909090; color: white; }"
                                    "QPushButton:hover, QPushButton:focus { background: #D4D4D4; color: #454545; }"));
    return b;
}

} // namespace

ShippersView::ShippersView(QWidget *parent, int action, const ShipperList &shippers, const ShipperList &alter)
    : QDialog(parent), m_action(action), m_shippers(ShippersRules::copyShippers(shippers)),
      m_base(ShippersRules::copyShippers(shippers)), m_alter(alter)
{
    ShippersRules::markCommonShippers(m_shippers, m_alter);
    build();
    FillGrids();
}

ShippersView::~ShippersView() = default;

void ShippersView::build()
{
    setObjectName(QStringLiteral("FShippers"));
    setWindowTitle(QStringLiteral("Грузоотправители"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *top = new QHBoxLayout(this);
    auto *lists = new QVBoxLayout;
    m_grid = shipperGrid(this, QStringLiteral("sgShippers"));
    m_sortValues = sortGrid(this, QStringLiteral("sgShipperSortValues"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("lblShippersValue"));
    lists->addWidget(m_grid, 1);
    lists->addWidget(m_sortValues);
    lists->addWidget(m_total);

    m_alterPane = new QWidget(this);
    m_alterPane->setObjectName(QStringLiteral("pnAlter"));
    auto *alter = new QVBoxLayout(m_alterPane);
    alter->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QLabel(QStringLiteral("Грузоотправители встречной заявки"), m_alterPane);
    splitter->setObjectName(QStringLiteral("pnSplitter"));
    m_gridAlter = shipperGrid(m_alterPane, QStringLiteral("sgShippersAlter"));
    m_sortValuesAlter = sortGrid(m_alterPane, QStringLiteral("sgShipperSortValuesAlter"));
    m_totalAlter = new QLabel(m_alterPane);
    m_totalAlter->setObjectName(QStringLiteral("lblAlterShippersValue"));
    alter->addWidget(splitter);
    alter->addWidget(m_gridAlter, 1);
    alter->addWidget(m_sortValuesAlter);
    alter->addWidget(m_totalAlter);
    lists->addWidget(m_alterPane, 1);
    top->addLayout(lists, 1);

    auto *side = new QVBoxLayout;
    // The caption starts from entry 1, which showEvent selects first.
    m_actionButton = sideButton(this, QStringLiteral("btnAction"), ShippersRules::actionCaption(m_shippers, 1));
    m_save = sideButton(this, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    // Stays disabled until a toggle makes the states differ from m_base.
    m_save->setEnabled(false);
    m_close = sideButton(this, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    side->addWidget(m_actionButton);
    side->addWidget(m_save);
    side->addWidget(m_close);
    side->addStretch(1);
    top->addLayout(side);

    // The first argument is the new row. It is -1 when the selection is lost, which maps to entry
    // 0 and gives blank sort values and the removal caption.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { selectShipper(row); });
    connect(m_gridAlter, &QTableWidget::currentCellChanged, this,
            [this](int row) { ShowSortValues(m_sortValuesAlter, m_alter, row + 1); });
    connect(m_actionButton, &QPushButton::clicked, this, [this] { btnActionClick(); });
    connect(m_save, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // QDialog already turns Escape into "Cancel".
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Main-list rows are bold and struck out when excluded. Colours come from the entry's Color, as
// set by markCommonShippers.
void ShippersView::paintRow(QTableWidget *grid, const ShipperList &list, int row, bool main)
{
    const ShipperInfo &s = list.at(row + 1);
    for (int c = 0; c < 4; ++c) {
        QTableWidgetItem *item = grid->item(row, c);
        QFont font = item->font();
        if (main) {
            font.setBold(true);
            font.setStrikeOut(s.State == 1);
        }
        item->setFont(font);
        if (main || !list.isEmpty())
            item->setForeground(fromBgr(s.Color));
    }
}

void ShippersView::fillShipperGrid(QTableWidget *grid, const ShipperList &list, bool main)
{
    // Signals are blocked so setting items does not fire currentCellChanged midway. Entry 0 gives
    // no row, so a list of n entries shows n - 1 rows.
    const QSignalBlocker block(grid);
    const int rows = qMax(0, list.size() - 1);
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const ShipperInfo &s = list.at(r + 1);
        const QString texts[4] = {QString::number(r + 1), s.Name, s.Location, ShippersRules::volumeText(s.Volume)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(c == 0 || c == 3 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
        paintRow(grid, list, r, main);
    }
    grid->resizeRowsToContents();
}

void ShippersView::FillGrids()
{
    // Non-editing actions hide Сохранить and the action button, which leaves a view-only dialog.
    const bool editing = ShippersRules::isEditingAction(m_action);
    m_actionButton->setVisible(editing);
    m_save->setVisible(editing);
    fillShipperGrid(m_grid, m_shippers, true);
    m_total->setText(ShippersRules::totalText(m_shippers));
    if (ShippersRules::showsAlter(m_action)) {
        fillShipperGrid(m_gridAlter, m_alter, false);
        m_totalAlter->setText(ShippersRules::totalText(m_alter));
        // The window is taller when the counter list is shown and shorter when its pane is hidden.
        resize(888, 604);
    } else {
        m_alterPane->hide();
        resize(888, 340);
    }
    // Saving is possible only for editing actions and only after a change.
    m_save->setEnabled(editing && ShippersRules::isChanged(m_shippers, m_base));
}

void ShippersView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Selecting cell (0,1) fires currentCellChanged, which fills the sort values and the caption
    // for the first shipper.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, 1);
    if (!m_alterPane->isHidden() && m_gridAlter->rowCount() > 0)
        m_gridAlter->setCurrentCell(0, 1);
}

void ShippersView::ShowSortValues(QTableWidget *grid, const ShipperList &list, int row)
{
    for (int c = 0; c < 6; ++c) {
        // Row 0 or a row past the end fills the six cells with empty text.
        const QString text = row > 0 && row < list.size() ? ShippersRules::sortValueText(list.at(row).Values[size_t(c)])
                                                          : QString();
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        grid->setItem(0, c, item);
    }
}

void ShippersView::UpdateActionButton(int row)
{
    m_actionButton->setText(ShippersRules::actionCaption(m_shippers, row));
    // isVisibleTo judges the button against this dialog, so it stays disabled for non-editing
    // actions even before the dialog is shown.
    m_save->setEnabled(m_save->isVisibleTo(this) && ShippersRules::isChanged(m_shippers, m_base));
}

// Grid rows are 0-based; list entries start at 1.
void ShippersView::selectShipper(int row)
{
    UpdateActionButton(row + 1);
    ShowSortValues(m_sortValues, m_shippers, row + 1);
}

void ShippersView::btnActionClick()
{
    // Nothing is toggled without a current row. Only the toggled row is repainted and the total
    // refreshed; the sort grid shows the row's Values whatever its state, so it needs no refresh.
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    ShippersRules::toggle(m_shippers, row + 1);
    m_total->setText(ShippersRules::totalText(m_shippers));
    paintRow(m_grid, m_shippers, row, true);
    UpdateActionButton(row + 1);
}

void ShippersView::btnSaveClick()
{
    // A list with every shipper excluded is not saved, and the dialog stays open.
    if (!ShippersRules::hasIncluded(m_shippers)) {
        MessageBox::information(this, QStringLiteral("Нельзя убрать всех грузоотправителей"));
        return;
    }
    accept();
}

bool ShippersView::EditShippers(QWidget *parent, int action, ShipperList &shippers, const ShipperList &alter)
{
    // On save, the caller's list becomes the edited copy, whose entry 0 is empty. On cancel, only
    // the states are taken back from the base copy, and the other fields of shippers stay as they
    // were.
    ShippersView dialog(parent, action, shippers, alter);
    if (dialog.exec() == QDialog::Accepted) {
        shippers = dialog.shippers();
        return true;
    }
    ShippersRules::restoreStates(shippers, dialog.shippersBase());
    return false;
}

} // namespace terminal
