// The calibration history window.
#include "calibration/calibration_history_window.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "records/check_rules.h"
#include "records/history.h"

namespace vt {

namespace {

QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

constexpr const char *kTitle = "Historia kalibracji";
// One table of the columns: heading and the text of an event's cell.
struct Column {
    const char *heading;
    std::string (*text)(const records::CalibrationEvent &, const std::optional<double> &drift);
};
std::string device(const std::string &serial) { return serial.empty() ? "Wszystkie dozymetry" : "Dozymetr " + serial; }
std::string localTime(const records::Timestamp &t) {
    std::string iso = records::isoText(t);
    iso[10] = ' ';
    return iso.substr(0, 19);
}
const Column kColumns[] = {
    {"Czas", [](const records::CalibrationEvent &e, const auto &) { return localTime(e.at); }},
    {"Rodzaj",
     [](const records::CalibrationEvent &e, const auto &) {
         return std::string(e.kind == records::EventKind::Calibration ? "kalibracja" : "sprawdzenie");
     }},
    {"Lref [dB]",
     [](const records::CalibrationEvent &e, const auto &) {
         return e.damage.empty() ? records::numberOr("%.2f", e.lrefDb, "") : std::string("-");
     }},
    {"Poziom [dB]",
     [](const records::CalibrationEvent &e, const auto &) { return records::numberOr("%.2f", e.levelBeforeDb, "-"); }},
    {"Odchyłka [dB]",
     [](const records::CalibrationEvent &e, const auto &) { return records::numberOr("%+.2f", e.deviationDb, "-"); }},
    {"Wzm. przed", [](const records::CalibrationEvent &e, const auto &) { return records::gainOr(e.gainBefore, "-"); }},
    {"Wzm. po", [](const records::CalibrationEvent &e, const auto &) { return records::gainOr(e.gainAfter, "-"); }},
    {"Wynik",
     [](const records::CalibrationEvent &e, const auto &) {
         if (!e.damage.empty()) return std::string("uszkodzony wpis");
         if (e.kind == records::EventKind::Check) return std::string(e.accepted ? "zaliczone" : "niezaliczone");
         return std::string(e.accepted ? "przyjęta" : "odrzucona");
     }},
    {"Dryf [dB]",
     [](const records::CalibrationEvent &, const std::optional<double> &drift) {
         return records::numberOr("%+.2f", drift, "") + (records::driftFlagged(drift) ? " DRYF" : "");
     }},
    {"Program", [](const records::CalibrationEvent &e, const auto &) { return e.by.program + " " + e.by.version; }},
    {"Użytkownik", [](const records::CalibrationEvent &e, const auto &) { return e.by.user; }},
};

}  // namespace

TCalibrationHistoryForm::TCalibrationHistoryForm(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("CalibrationHistoryForm"));
    setWindowTitle(qs(kTitle));
    resize(820, 360);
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
            head += " — " + std::to_string(events_.size()) + " wpisów, plik " + store->location();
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
    Fill(device(serial_) + " — " + std::to_string(events_.size()) + " wpisów ze wszystkich stanowisk, baza działu " +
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
            if (flagged)
                item->setToolTip(QStringLiteral("ISO 9612: wyniki pomiarów między tymi sprawdzeniami są wątpliwe"));
            if (!events_[i].damage.empty()) item->setToolTip(qs("Uszkodzony wpis: " + events_[i].damage));
            Grid->setItem(r, c, item);
        }
    }
    Grid->resizeColumnsToContents();
    Button1->setEnabled(!events_.empty());
}

void TCalibrationHistoryForm::ExportCsv() {
    const auto path = platform::dialogs().saveFileName(this, {"historia-kalibracji.csv", "Pliki *.csv|*.csv", {}});
    if (!path) return;
    if (!platform::replaceFile(*path, records::eventsCsv(events_, drifts_)))
        platform::dialogs().messageBox(this, kTitle, "Nie można zapisać pliku " + *path + ".", platform::MsgIcon::Error,
                                       platform::MsgButtons::Ok);
}

}  // namespace vt
