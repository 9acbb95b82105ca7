// The "Historia poziomu" window and the main window's side of it: the small
// buttons that open it from the live tabs, and the hooks by which live mode
// starts, feeds and freezes its history.
#include "exposure/level_history_window.h"

#include <QDateTime>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "exposure/exposure.h"
#include "exposure/level_log.h"
#include "platform/dialogs.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "status/DeviceStatus.h"
#include "status/status_rules.h"
#include "widgets/LevelChart.h"

namespace vt {

namespace {

constexpr const char *kWindowTitle = "Historia poziomu";
constexpr const char *kFrozenTitle = "Historia poziomu – zatrzymany";
constexpr const char *kShortcut = "Ctrl+H";
constexpr const char *kButtonHint = "Historia poziomu (Ctrl+H)";
constexpr const char *kSaveFailedTitle = "Historia poziomu";
constexpr const char *kSaveFailedText = "Nie można zapisać pliku.";
constexpr int kDefaultPictureWidth = 1200, kDefaultPictureHeight = 600;
constexpr int kMaxPictureSide = 4000;
// Beside the status strip's receive lamp, clear of the command buttons.
constexpr int kButtonX = 126, kButtonY = 429, kButtonW = 24, kButtonH = 20;

int64_t (*g_clock)() = nullptr;

QString qs(const char *utf8) { return QString::fromUtf8(utf8); }
QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

// A number truncated toward zero to `decimals` places, as the window's other
// numbers are never rounded up.
std::string truncated(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::trunc(v * scale) / scale);
    return text;
}

std::string levelNumber(double db) {
    const std::string t = levelTextFromDb(float(db));
    return t.substr(t.find_first_not_of(' '));
}

// A small chart drawn for the buttons: no resource files needed.
QIcon chartIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(1, 1, 1, 14);
    p.drawLine(1, 14, 15, 14);
    p.setPen(QPen(QColor(20, 60, 150), 1.5));
    const QPointF line[] = {{2, 11}, {5, 8}, {7, 9}, {9, 4}, {11, 7}, {13, 5}, {15, 6}};
    p.drawPolyline(line, int(std::size(line)));
    p.setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    p.drawLine(2, 3, 15, 3);
    return QIcon(pm);
}

}  // namespace

void SetLevelHistoryClock(int64_t (*now)()) { g_clock = now; }

ExposureSummary exposureSummaryOf(const RunningExposure &e, uint32_t overloadSeconds, uint8_t weighting) {
    static const char *const kLetters[] = {"A", "C", "Z"};
    ExposureSummary s;
    s.laeqCaption = std::string("L") + kLetters[std::min<int>(weighting, 2)] + "eq od startu:";
    s.laeq = levelNumber(e.laeq) + " dB";
    // The daily exposure and dose are defined for A-weighted levels only.
    const bool aWeighted = weighting == 0;
    s.lex8h = aWeighted ? levelNumber(e.lex8h) + " dB" : "—";
    s.dose = aWeighted ? truncated(e.dosePercent, 2) + " %" : "—";
    s.exposure = truncated(e.exposurePa2h, 3) + " Pa²h";
    s.overloads = std::to_string(overloadSeconds) + " s";
    return s;
}

// ---- The window ---------------------------------------------------------------

TLevelHistoryForm::TLevelHistoryForm(QWidget *owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("LevelHistoryForm"));
    setWindowTitle(qs(kWindowTitle));
    setWindowModality(Qt::NonModal);
    resize(900, 560);

    Chart = new TLevelChart(this);
    Chart->setHistory(&history_);
    StateLabel = new QLabel(this);
    StateLabel->setTextFormat(Qt::PlainText);

    auto *summary = new QGridLayout;
    auto addRow = [&](int row, int col, QLabel *&caption, const char *text, QLabel *&value) {
        caption = new QLabel(qs(text), this);
        value = new QLabel(this);
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->addWidget(caption, row, col * 2);
        summary->addWidget(value, row, col * 2 + 1);
    };
    QLabel *lexCaption = nullptr, *doseCaption = nullptr, *exposureCaption = nullptr, *overloadCaption = nullptr;
    addRow(0, 0, LaeqCaption, "LAeq od startu:", LaeqValue);
    addRow(1, 0, lexCaption, "LEX,8h:", Lex8hValue);
    addRow(0, 1, doseCaption, "Dawka dzienna (85 dB(A), 8 h):", DoseValue);
    addRow(1, 1, exposureCaption, "Ekspozycja:", ExposureValue);
    addRow(0, 2, overloadCaption, "Przeciążenia:", OverloadValue);
    summary->setColumnStretch(1, 1);
    summary->setColumnStretch(3, 1);
    summary->setColumnStretch(5, 1);

    FollowButton = new QPushButton(qs("Bieżące"), this);
    FollowButton->setToolTip(qs("Wróć do przewijania z bieżącymi wartościami (End)"));
    PictureWidth = new QSpinBox(this);
    PictureHeight = new QSpinBox(this);
    for (QSpinBox *b : {PictureWidth, PictureHeight}) b->setRange(100, kMaxPictureSide);
    PictureWidth->setValue(kDefaultPictureWidth);
    PictureHeight->setValue(kDefaultPictureHeight);
    PictureButton = new QPushButton(qs("Zapisz wykres PNG..."), this);
    DataButton = new QPushButton(qs("Zapisz dane CSV..."), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(StateLabel, 1);
    buttons->addWidget(FollowButton);
    buttons->addSpacing(12);
    buttons->addWidget(new QLabel(qs("Rozmiar PNG:"), this));
    buttons->addWidget(PictureWidth);
    buttons->addWidget(new QLabel(qs("×"), this));
    buttons->addWidget(PictureHeight);
    buttons->addWidget(PictureButton);
    buttons->addWidget(DataButton);

    auto *column = new QVBoxLayout(this);
    column->addWidget(Chart, 1);
    column->addLayout(summary);
    column->addLayout(buttons);

    connect(FollowButton, &QPushButton::clicked, this, [this] { Chart->followNewest(); });
    connect(PictureButton, &QPushButton::clicked, this, [this] { SavePictureClick(); });
    connect(DataButton, &QPushButton::clicked, this, [this] { SaveDataClick(); });
    Chart->onViewChanged = [this] { ShowState(); };
    ShowSummary();
    ShowState();
}

void TLevelHistoryForm::StartSession() {
    history_.clear();
    recording_ = true;
    frozen_ = false;
    Chart->setFrozen(false);
    Chart->followNewest();
    ShowSummary();
    ShowState();
}

void TLevelHistoryForm::AddPoint(const LevelPoint &p) {
    if (!recording_) return;
    history_.add(p);
    Chart->pointAdded();
    ShowSummary();
}

void TLevelHistoryForm::Freeze() {
    if (!recording_) return;
    recording_ = false;
    frozen_ = true;
    Chart->setFrozen(true);
    ShowState();
}

void TLevelHistoryForm::ShowSummary() {
    const bool any = !history_.points.empty();
    const LevelPoint newest = any ? history_.points.newest() : LevelPoint{};
    RunningExposure none;
    none.laeq = none.lex8h = kNoLevel;
    const ExposureSummary s =
        exposureSummaryOf(any ? newest.exposure : none, history_.overloadSeconds, newest.weighting);
    LaeqCaption->setText(qs(s.laeqCaption));
    LaeqValue->setText(qs(s.laeq));
    Lex8hValue->setText(qs(s.lex8h));
    DoseValue->setText(qs(s.dose));
    ExposureValue->setText(qs(s.exposure));
    OverloadValue->setText(qs(s.overloads));
}

void TLevelHistoryForm::ShowState() {
    setWindowTitle(qs(frozen_ ? kFrozenTitle : kWindowTitle));
    QPalette pal = StateLabel->palette();
    pal.setColor(QPalette::WindowText, frozen_ ? QColor(200, 0, 0) : palette().color(QPalette::WindowText));
    StateLabel->setPalette(pal);
    QFont f = StateLabel->font();
    f.setBold(frozen_);
    StateLabel->setFont(f);
    if (frozen_)
        StateLabel->setText(qs("Zatrzymany: tryb pomiaru na żywo zakończony."));
    else if (recording_)
        StateLabel->setText(qs(Chart->view().follow ? "Na żywo." : "Na żywo; przewijanie wstrzymane."));
    else
        StateLabel->setText(qs("Brak sesji pomiaru na żywo."));
    FollowButton->setEnabled(!Chart->view().follow);
}

bool TLevelHistoryForm::SavePicture(const std::string &path, QSize size) const {
    if (size.isEmpty()) return false;
    return Chart->picture(size).save(qs(path), "PNG");
}

bool TLevelHistoryForm::SaveData(const std::string &path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << levelLogHeader() << '\n';
    const LevelRing &ring = history_.points;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const LevelPoint &p = ring[i];
        const std::time_t t = std::time_t(p.timeMs / 1000);
        out << levelLogLine(isoLocalTime(t), p.level, p.exposure) << '\n';
    }
    out.flush();
    return bool(out);
}

void TLevelHistoryForm::SavePictureClick() {
    const auto path = platform::dialogs().saveFileName(
        this, {"historia_poziomu.png", "Obrazy PNG *.png|*.png", StartDirectory});
    if (!path) return;
    if (!SavePicture(*path, QSize(PictureWidth->value(), PictureHeight->value())))
        platform::dialogs().messageBox(this, kSaveFailedTitle, kSaveFailedText, platform::MsgIcon::Warning,
                                       platform::MsgButtons::Ok);
}

void TLevelHistoryForm::SaveDataClick() {
    const auto path = platform::dialogs().saveFileName(
        this, {"historia_poziomu.csv", "Pliki CSV *.csv|*.csv", StartDirectory});
    if (!path) return;
    if (!SaveData(*path))
        platform::dialogs().messageBox(this, kSaveFailedTitle, kSaveFailedText, platform::MsgIcon::Warning,
                                       platform::MsgButtons::Ok);
}

// ---- The main window's side ----------------------------------------------------

void TVtConfMainForm::CreateLevelHistoryControls() {
    const auto button = [this](QWidget *sheet, const char *name) {
        auto *b = new QToolButton(sheet);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(kButtonX, kButtonY, kButtonW, kButtonH);
        b->setIcon(chartIcon());
        b->setToolTip(qs(kButtonHint));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this] { LevelHistoryOpen(); });
        // One shortcut per live tab: only the shown tab's answers it.
        auto *key = new QShortcut(QKeySequence(QString::fromLatin1(kShortcut)), sheet);
        key->setObjectName(QString::fromLatin1(name) + QStringLiteral("Shortcut"));
        connect(key, &QShortcut::activated, b, &QToolButton::click);
        return b;
    };
    SpeedButton1 = button(TabSheet3, "SpeedButton1");
    SpeedButton2 = button(TabSheet5, "SpeedButton2");
}

void TVtConfMainForm::LevelHistoryOpen() {
    if (!LevelHistoryForm) LevelHistoryForm = new TLevelHistoryForm(this);
    LevelHistoryForm->show();
    LevelHistoryForm->raise();
    LevelHistoryForm->activateWindow();
}

void TVtConfMainForm::LevelHistoryStart() {
    if (!LevelHistoryForm) LevelHistoryForm = new TLevelHistoryForm(this);
    LevelHistoryForm->StartSession();
}

void TVtConfMainForm::LevelHistoryAddPoint() {
    if (!LevelHistoryForm || !LevelHistoryForm->Recording()) return;
    LevelPoint p;
    p.timeMs = g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch();
    p.level = levelSecondOf(StatusBuffer, LevelOffset);
    p.exposure = runningExposureOf(StatusBuffer, LevelOffset);
    // No selection counts as the first item (A, Fast), as the live view takes it.
    p.weighting = uint8_t(std::clamp(ComboBox13->currentIndex(), 0, 2));
    p.timeConstant = uint8_t(std::clamp(ComboBox14->currentIndex(), 0, 2));
    LevelHistoryForm->AddPoint(p);
}

void TVtConfMainForm::LevelHistoryFreeze() {
    if (LevelHistoryForm) LevelHistoryForm->Freeze();
}

}  // namespace vt
