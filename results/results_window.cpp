// The results table on the "Pomiar" tab: the grid drawn from the table,
// recording and deleting rows, and the export to a text file.
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "results/ResultsTable.h"
#include "shell/vt_cmd.h"

namespace vt {

namespace {

constexpr const char *kExportProposedName = "wyniki.txt";
constexpr const char *kExportFilter = "Pliki *.txt|*.txt";
constexpr const char *kExportFailedTitle = "Błąd zapisu";
constexpr const char *kExportFailedText = "Nie udało się zapisać wyników do pliku:\n";
constexpr int kCellTextInset = 2;  // pixels right of and below the cell's corner

// Draws every data cell from the results table (StringGrid1DrawCell); the
// grid's own items are not shown.
class ResultsCellPainter : public QStyledItemDelegate {
public:
    ResultsCellPainter(TVtConfMainForm &form, QObject *parent) : QStyledItemDelegate(parent), form_(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        cell.text.clear();
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);  // background and selection
        painter->save();
        painter->setPen(
            cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        form_.StringGrid1DrawCell(painter, index.column(), index.row() + 1, cell.rect);
        painter->restore();
    }

private:
    TVtConfMainForm &form_;
};

}  // namespace

void TVtConfMainForm::SetUpResultsGrid() {
    if (!StringGrid1) return;
    for (int c = 0; c < kResultsColumns; ++c)
        StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kResultsHeadings[c])));
    StringGrid1->setItemDelegate(new ResultsCellPainter(*this, StringGrid1));
}

void TVtConfMainForm::StringGrid1DrawCell(QPainter *canvas, int col, int row, const QRect &rect) {
    if (row < 1) return;  // the heading row shows its captions itself
    const std::string text = resultsCellText(ResultsTable, std::size_t(row - 1), col);
    canvas->drawText(rect.adjusted(kCellTextInset, kCellTextInset, 0, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(text));
}

void TVtConfMainForm::StringGrid1KeyPress(int key) {
    if (key == kCharBackspace) DeleteResultsRow();
}

void TVtConfMainForm::AppendResultsRow() {
    Button3->setEnabled(false);
    ResultsTable.push_back(placeholderResultsRow());
    const int row = StringGrid1->rowCount();
    StringGrid1->setRowCount(row + 1);
    StringGrid1->selectRow(row);
}

void TVtConfMainForm::DeleteResultsRow() {
    if (ResultsTable.size() < 2) return;
    const int row = StringGrid1->currentRow();
    if (row < 0 || std::size_t(row) >= ResultsTable.size()) return;
    ResultsTable.erase(ResultsTable.begin() + row);
    StringGrid1->removeRow(row);
    StringGrid1->selectRow(std::min(row, StringGrid1->rowCount() - 1));
    StringGrid1->viewport()->update();
}

void TVtConfMainForm::ExportResults() {
    const auto path = platform::dialogs().saveFileName(this, {kExportProposedName, kExportFilter, {}});
    if (!path) return;
    // Written beside the chosen file and renamed onto it: a failed export
    // leaves an older file as it was and no part of the new one.
    if (platform::replaceFile(*path, resultsExportBytes(ResultsTable))) return;
    platform::dialogs().messageBox(this, kExportFailedTitle, kExportFailedText + *path, platform::MsgIcon::Error,
                                   platform::MsgButtons::Ok);
}

}  // namespace vt
