// The calibration history window.
#include "calibration/calibration_history_window.h"

#include <QBrush>
#include <QColor>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "calibration/calibration_records.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "records/check_rules.h"
#include "records/history.h"
#include "text/export_names.h"
#include "text/plurals.h"

namespace vt {

namespace {

QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

constexpr const char *kTitle = "Historia kalibracji";
constexpr PolishForms kEntryForms{"wpis", "wpisy", "wpisów"};
// One table of the columns: heading and the text of an event's cell.
struct Column {
    const char *heading;
    std::string (*text)(const records::CalibrationEvent &, const std::optional<double> &drift);
};
std::string device(const std::string &serial) { return serial.empty() ? "Wszystkie dozymetry" : "Dozymetr " + serial; }
std::string gain(const std::optional<uint32_t> &g) { return records::gainOr(g, "-"); }
std::string gains(const records::CalibrationEvent &e) {
    const std::string before = gain(e.gainBefore), after = gain(e.gainAfter);
    return before == after ? after : before + " → " + after;
}
// Narrow enough that every column shows at the window's size: units under
// the headings, both gains in one column, the reason wrapped.
const Column kColumns[] = {
    {"Czas", [](const records::CalibrationEvent &e, const auto &) { return shownMinute(e.at); }},
    {"Rodzaj",
     [](const records::CalibrationEvent &e, const auto &) {
         return std::string(e.kind == records::EventKind::Calibration ? "kalibracja" : "sprawdzenie");
     }},
    {"Lref\n[dB]",
     [](const records::CalibrationEvent &e, const auto &) {
         return e.damage.empty() ? records::numberOr("%.2f", e.lrefDb, "") : std::string("-");
     }},
    {"Poziom\n[dB]",
     [](const records::CalibrationEvent &e, const auto &) { return records::numberOr("%.2f", e.levelBeforeDb, "-"); }},
    {"Odchyłka\n[dB]",
     [](const records::CalibrationEvent &e, const auto &) { return records::numberOr("%+.2f", e.deviationDb, "-"); }},
    {"Wynik",
     [](const records::CalibrationEvent &e, const auto &) {
         if (!e.damage.empty()) return std::string("uszkodzony wpis");
         if (e.kind == records::EventKind::Check) return std::string(e.accepted ? "zaliczone" : "niezaliczone");
         return std::string(e.accepted ? "przyjęta" : "odrzucona");
     }},
    {"Przyczyna", [](const records::CalibrationEvent &e, const auto &) { return reasonTextPl(e.reason); }},
    {"Dryf\n[dB]",
     [](const records::CalibrationEvent &, const std::optional<double> &drift) {
         return records::numberOr("%+.2f", drift, "") + (records::driftFlagged(drift) ? " DRYF" : "");
     }},
    {"Wzmocnienie", [](const records::CalibrationEvent &e, const auto &) { return gains(e); }},
};
// Who recorded an event: the row's hint (the CSV has it in columns).
std::string recordedBy(const records::CalibrationEvent &e) {
    return "Zapisał: " + e.by.program + " " + e.by.version + (e.by.user.empty() ? "" : ", użytkownik " + e.by.user) +
           (e.by.workstation.empty() ? "" : ", stanowisko " + e.by.workstation);
}
constexpr int kReasonColumn = 6;
constexpr int kReasonWidth = 140;

}  // namespace

TCalibrationHistoryForm::TCalibrationHistoryForm(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("CalibrationHistoryForm"));
    setWindowTitle(qs(kTitle));
    resize(760, 360);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Grid = new QTableWidget(0, int(std::size(kColumns)), this);
    QStringList headings;
    for (const Column &c : kColumns) headings << qs(c.heading);
    Grid->setHorizontalHeaderLabels(headings);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->setVisible(false);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setWordWrap(true);
    Button1 = new QPushButton(QStringLiteral("Eksportuj CSV"), this);
    Button2 = new QPushButton(QStringLiteral("Zamknij"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addWidget(Label1);
    layout->addWidget(Grid);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::close);
}

void TCalibrationHistoryForm::Load(records::RecordStore *store, const std::string &serial, const std::string &problem) {
    events_.clear();
    serial_ = serial;
    std::string head = device(serial);
    if (store) {
        records::EventQuery q;
        if (!serial.empty()) q.serial = serial;
        if (store->events(events_, q)) {
            head += " — " + countPl(events_.size(), kEntryForms) + ", plik " + store->location();
        } else {
            head += " — " + store->error();
        }
    } else {
        head += " — historia niedostępna: " + problem;
    }
    Fill(head);
}

void TCalibrationHistoryForm::AwaitDepartment(const std::string &shown) {
    Label1->setText(qs(head_ + "; trwa pobieranie historii działu z " + shown + " …"));
}

void TCalibrationHistoryForm::LoadDepartment(const records::DepartmentWorker::History &h, const std::string &shown) {
    if (!h.fromDepartment) {
        // The reason is libpq's, long and technical: on hover.
        Label1->setText(qs(head_ + ". Baza działu niedostępna: historia tylko z tego komputera."));
        Label1->setToolTip(qs(h.note));
        return;
    }
    events_ = h.events;
    Fill(device(serial_) + " — " + countPl(events_.size(), kEntryForms) + " ze wszystkich stanowisk, baza działu " +
         shown);
}

void TCalibrationHistoryForm::Fill(const std::string &head) {
    head_ = head;
    Label1->setToolTip(QString());
    drifts_ = records::checkDrifts(events_);
    Label1->setText(qs(head));
    // Newest first.
    const int rows = int(events_.size());
    Grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const std::size_t i = events_.size() - 1 - std::size_t(r);
        const bool flagged = records::driftFlagged(drifts_[i]);
        const bool failed = !events_[i].accepted;
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            auto *item = new QTableWidgetItem(qs(kColumns[c].text(events_[i], drifts_[i])));
            if (flagged)
                item->setBackground(QBrush(QColor(255, 214, 153)));
            else if (failed)
                item->setBackground(QBrush(QColor(255, 235, 235)));
            std::string hint = recordedBy(events_[i]);
            if (flagged) hint += "\n" + std::string(kDriftDoubtPl);
            if (!events_[i].damage.empty()) hint += "\nUszkodzony wpis: " + events_[i].damage;
            item->setToolTip(qs(hint));
            Grid->setItem(r, c, item);
        }
    }
    Grid->resizeColumnsToContents();
    Grid->setColumnWidth(kReasonColumn, std::min(Grid->columnWidth(kReasonColumn), kReasonWidth));
    Grid->resizeRowsToContents();
    FitWidth();
    Button1->setEnabled(!events_.empty());
}

void TCalibrationHistoryForm::FitWidth() {
    // Every column on screen: the window grows to the table's width (within
    // the screen), and never shrinks below the size the user gave it.
    int table = Grid->frameWidth() * 2 + Grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < Grid->columnCount(); ++c) table += Grid->columnWidth(c);
    const QMargins m = layout()->contentsMargins();
    int wanted = table + m.left() + m.right();
    if (const QScreen *s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
    if (wanted > width()) resize(wanted, height());
}

void TCalibrationHistoryForm::ExportCsv() {
    const std::string date = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const auto path = platform::dialogs().saveFileName(
        this, {exportFileName("historia_kalibracji", serial_, date, "csv"), "Pliki *.csv|*.csv", {}});
    if (!path) return;
    if (!platform::replaceFile(*path, records::eventsCsv(events_, drifts_)))
        platform::dialogs().messageBox(this, kTitle, "Nie można zapisać pliku " + *path + ".", platform::MsgIcon::Error,
                                       platform::MsgButtons::Ok);
}

}  // namespace vt
