// The "Historia poziomu" window and the main window's side of it: the small
// buttons that open it from the live tabs, and the hooks by which live mode
// starts, feeds and freezes its history.
#include "exposure/level_history_window.h"

#include <QBuffer>
#include <QDateTime>
#include <QCheckBox>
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
#include <QDoubleSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "exposure/exposure.h"
#include "exposure/level_csv.h"
#include "text/figures.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "process/process.h"
#include "records/records.h"
#include "report/report_window.h"
#include "shell/vt_cmd.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"
#include "status/status_rules.h"
#include "survey/survey_window.h"
#include "text/export_names.h"
#include "usblink/TVt40Port.h"
#include "widgets/level_chart.h"

namespace vt {

namespace {

constexpr const char *kWindowTitle = "Historia poziomu";
constexpr const char *kFrozenTitle = "Historia poziomu – zatrzymany";
constexpr const char *kShortcut = "Ctrl+H";
constexpr const char *kButtonHint = "Historia poziomu (Ctrl+H)";
constexpr const char *kSaveFailedTitle = "Historia poziomu";
constexpr const char *kSaveFailedText = "Nie można zapisać pliku.";
constexpr const char *kReportCaption = "Raport PDF...";
constexpr const char *kReportHint = "Raport z pomiaru (PDF): przebieg widoczny na wykresie albo cała historia";
constexpr const char *kReportTitle = "Raport PDF";
constexpr const char *kReportFailed = "Nie można zapisać raportu.";
constexpr const char *kNoSeconds = "Brak zmierzonych sekund ekspozycji w pokazanym przedziale: raport nie powstał.";
constexpr const char *kShiftRefused = "Te odrzucony";
constexpr const char *kShiftHint =
    "Czas ekspozycji Te (np. długość zmiany), gdy zapis obejmuje tylko jej część: "
    "LEX,8h = LAeq + 10·lg(Te / 8 h). Brak: Te = czas pomiaru. Te nie może być krótszy niż "
    "zmierzona ekspozycja ani dłuższy niż doba.";
constexpr const char *kSurveyCaption = "Pomiar ISO 9612...";
constexpr const char *kSurveyHint =
    "Pomiar według ISO 9612: zadania, próbki (także przedział widoczny na wykresie), niepewność i raport PDF";
constexpr const char *kHistoryStem = "historia_poziomu";
constexpr const char *kReportStem = "raport";
constexpr int kDefaultPictureWidth = 1200, kDefaultPictureHeight = 600;
constexpr int kMaxPictureSide = 4000;
// Beside the status strip's receive lamp, clear of the command buttons.
constexpr int kButtonX = 126, kButtonY = 429, kButtonW = 24, kButtonH = 20;

int64_t (*g_clock)() = nullptr;

QString qs(const char *utf8) { return QString::fromUtf8(utf8); }
QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

// "8 h", "7.5 h".
std::string hoursText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g h", seconds / 3600.0);
    return text;
}

std::string staleText(int64_t silentMs) { return "Brak danych od " + std::to_string(silentMs / 1000) + " s."; }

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

void setLevelHistoryClock(int64_t (*now)()) { g_clock = now; }

int64_t levelHistoryNowMs() { return g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch(); }

ExposureSummaryTexts exposureSummaryTexts(const ExposureSummary &s) {
    using figures::Figure;
    constexpr const char *kNone = "—";
    auto level = [&](double db) {
        return std::isnan(db) ? std::string(kNone) : figures::text(Figure::ExposureLevel, db) + " dB";
    };
    ExposureSummaryTexts t;
    for (int w = 0; w < kWeightings; ++w) t.leq[w] = level(s.leqDb[w]);
    // The daily exposure and the doses are defined for A-weighted levels only.
    t.lexCaption = s.shiftSeconds ? "LEX,8h (Te " + hoursText(*s.shiftSeconds) + "):" : "LEX,8h (Te = czas pomiaru):";
    t.lex8h = s.hasA() ? level(s.lex8hDb) : kNone;
    if (s.hasA() && s.shiftRefused != ShiftProblem::None) t.lex8h = kShiftRefused;
    t.dose = s.hasA() && !std::isnan(s.dailyDosePercent) ? figures::text(Figure::DosePercent, s.dailyDosePercent) + " %"
                                                         : kNone;
    t.osha = s.hasA() ? figures::text(Figure::DosePercent, s.oshaDosePercent) + " %" : kNone;
    t.exposure = s.hasA() ? figures::text(Figure::ExposurePa2h, s.exposurePa2h) + " Pa²h" : kNone;
    // The peaks of each weighting apart: a Z peak never stands for a C peak.
    std::string peaks;
    for (const auto &[name, db] : {std::pair{"LCpk ", s.peakCDb}, std::pair{"LZpk ", s.peakZDb}})
        if (!std::isnan(db)) peaks += (peaks.empty() ? "" : ", ") + std::string(name) + level(db);
    t.peak = peaks.empty() ? kNone : peaks;
    t.overloads = std::to_string(s.overloadSeconds) + " s";
    t.time = figures::duration(s.measuredSeconds) + " zmierzone, " + std::to_string(s.missedSeconds) + " s pominięte";
    if (s.calibrationSeconds) t.time += ", " + std::to_string(s.calibrationSeconds) + " s kalibracji";
    return t;
}

// ---- The window ---------------------------------------------------------------

TLevelHistoryForm::TLevelHistoryForm(QWidget *owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("LevelHistoryForm"));
    setWindowTitle(qs(kWindowTitle));
    setWindowModality(Qt::NonModal);
    resize(960, 600);

    Chart = new TLevelChart(this);
    StateLabel = new QLabel(this);
    StateLabel->setTextFormat(Qt::PlainText);
    // A long state wraps in the room the buttons leave; it never widens the window.
    StateLabel->setWordWrap(true);
    StateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *summary = new QGridLayout;
    auto addRow = [&](int row, int col, const char *text, QLabel *&value) {
        auto *caption = new QLabel(qs(text), this);
        value = new QLabel(this);
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->addWidget(caption, row, col * 2);
        summary->addWidget(value, row, col * 2 + 1);
        return caption;
    };
    addRow(0, 0, "LAeq od startu:", LeqValue[kWeightingA]);
    addRow(1, 0, "LCeq od startu:", LeqValue[kWeightingC]);
    addRow(2, 0, "LZeq od startu:", LeqValue[kWeightingZ]);
    LexCaption = addRow(0, 1, "LEX,8h:", Lex8hValue);
    addRow(1, 1, "Dawka dzienna (85 dB(A), 8 h):", DoseValue);
    addRow(2, 1, "Dawka OSHA (90 dB(A), 5 dB):", OshaValue);
    addRow(0, 2, "Ekspozycja E (A):", ExposureValue);
    addRow(1, 2, "Maks. szczyt:", PeakValue);
    addRow(2, 2, "Przeciążenia:", OverloadValue);
    addRow(3, 0, "Czas pomiaru:", TimeValue);
    ShiftHours = new QDoubleSpinBox(this);
    ShiftHours->setObjectName(QStringLiteral("ShiftHours"));
    ShiftHours->setRange(0.0, 24.0);
    ShiftHours->setDecimals(2);
    ShiftHours->setSingleStep(0.5);
    ShiftHours->setSpecialValueText(qs("brak"));
    ShiftHours->setSuffix(qs(" h"));
    ShiftHours->setToolTip(qs(kShiftHint));
    summary->addWidget(new QLabel(qs("Czas ekspozycji Te:"), this), 3, 2);
    summary->addWidget(ShiftHours, 3, 3);
    PeakLinesBox = new QCheckBox(qs("Progi szczytowe 135/137/140 dB(C)"), this);
    PeakLinesBox->setToolTip(qs("Wartości progowe szczytowego ciśnienia akustycznego na punktach LCpk"));
    summary->addWidget(PeakLinesBox, 3, 4, 1, 2);
    for (int c : {1, 3, 5}) summary->setColumnStretch(c, 1);

    FollowButton = new QPushButton(qs("Bieżące"), this);
    FollowButton->setToolTip(qs("Wróć do przewijania z bieżącymi wartościami (End)"));
    PictureWidth = new QSpinBox(this);
    PictureHeight = new QSpinBox(this);
    for (QSpinBox *b : {PictureWidth, PictureHeight}) b->setRange(100, kMaxPictureSide);
    PictureWidth->setValue(kDefaultPictureWidth);
    PictureHeight->setValue(kDefaultPictureHeight);
    PictureButton = new QPushButton(qs("Zapisz wykres PNG..."), this);
    DataButton = new QPushButton(qs("Zapisz dane CSV..."), this);
    ReportButton = new QPushButton(qs(kReportCaption), this);
    ReportButton->setObjectName(QStringLiteral("ReportButton"));
    ReportButton->setToolTip(qs(kReportHint));
    SurveyButton = new QPushButton(qs(kSurveyCaption), this);
    SurveyButton->setObjectName(QStringLiteral("SurveyButton"));
    SurveyButton->setToolTip(qs(kSurveyHint));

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
    buttons->addWidget(ReportButton);
    buttons->addWidget(SurveyButton);

    auto *column = new QVBoxLayout(this);
    column->addWidget(Chart, 1);
    column->addLayout(summary);
    column->addLayout(buttons);

    StaleTimer = new QTimer(this);
    StaleTimer->setInterval(500);
    connect(StaleTimer, &QTimer::timeout, this, [this] { CheckStale(); });
    connect(FollowButton, &QPushButton::clicked, this, [this] { Chart->followNewest(); });
    connect(PictureButton, &QPushButton::clicked, this, [this] { SavePictureClick(); });
    connect(DataButton, &QPushButton::clicked, this, [this] { SaveDataClick(); });
    connect(ReportButton, &QPushButton::clicked, this, [this] { SaveReportClick(); });
    connect(SurveyButton, &QPushButton::clicked, this, [this] { SurveyClick(); });
    connect(ShiftHours, &QDoubleSpinBox::valueChanged, this, [this] { ShowSummary(); });
    connect(PeakLinesBox, &QCheckBox::toggled, this, [this](bool on) { Chart->setPeakLines(on); });
    Chart->onViewChanged = [this] { ShowState(); };
    ShowSummary();
    ShowState();
}

std::optional<double> TLevelHistoryForm::ShiftSeconds() const {
    if (!(ShiftHours->value() > 0.0)) return std::nullopt;
    return ShiftHours->value() * 3600.0;
}

void TLevelHistoryForm::StartSession(const std::string &serial) {
    history_ = &histories_.of(serial);
    // Time outside live mode is a gap, not missed seconds.
    history_->recorder.newRun(false);
    recording_ = true;
    frozen_ = false;
    stale_ = false;
    lastSecondMs_ = levelHistoryNowMs();
    Chart->setHistory(history_);
    Chart->setFrozen(false);
    Chart->setStale(std::nullopt);
    Chart->followNewest();
    StaleTimer->start();
    ShowSummary();
    ShowState();
}

void TLevelHistoryForm::AddSecond(const SecondRecord &second) {
    if (!recording_ || !history_) return;
    lastSecondMs_ = second.timeMs;
    if (stale_) {
        stale_ = false;
        Chart->setStale(std::nullopt);
        ShowState();
    }
    if (history_->addStatus(second) == 0) return;
    Chart->secondAdded();
    ShowSummary();
}

void TLevelHistoryForm::BreakSegment() {
    if (history_ && recording_) history_->recorder.newSegment();
}

void TLevelHistoryForm::Freeze() {
    StaleTimer->stop();
    stale_ = false;
    Chart->setStale(std::nullopt);
    if (!recording_) return;
    recording_ = false;
    frozen_ = true;
    Chart->setFrozen(true);
    ShowState();
}

bool TLevelHistoryForm::CheckStale() {
    if (!recording_) return false;
    const int64_t silentMs = levelHistoryNowMs() - lastSecondMs_;
    if (silentMs < kStaleAfterMs) return false;
    const bool was = stale_;
    stale_ = true;
    Chart->setStale(silentMs);
    if (!was || isVisible()) ShowState();
    if (!was && onStale) onStale();
    return true;
}

void TLevelHistoryForm::ShowSummary() {
    const ExposureSummary s = history_ ? history_->tally.summary(ShiftSeconds()) : ExposureSummary{};
    const ExposureSummaryTexts t = exposureSummaryTexts(s);
    for (int w = 0; w < kWeightings; ++w) LeqValue[w]->setText(qs(t.leq[w]));
    LexCaption->setText(qs(t.lexCaption));
    Lex8hValue->setText(qs(t.lex8h));
    // A Te the measurement does not fit in says why, where LEX,8h would stand.
    const std::string refusal = shiftProblemTextPl(s.shiftRefused, ShiftSeconds().value_or(0), s.measuredSeconds);
    Lex8hValue->setToolTip(qs(refusal));
    ShiftHours->setToolTip(qs(refusal.empty() ? kShiftHint : refusal));
    QPalette pal = Lex8hValue->palette();
    pal.setColor(QPalette::WindowText, refusal.empty() ? palette().color(QPalette::WindowText) : QColor(200, 0, 0));
    Lex8hValue->setPalette(pal);
    DoseValue->setText(qs(t.dose));
    OshaValue->setText(qs(t.osha));
    ExposureValue->setText(qs(t.exposure));
    PeakValue->setText(qs(t.peak));
    OverloadValue->setText(qs(t.overloads));
    TimeValue->setText(qs(t.time));
}

void TLevelHistoryForm::ShowState() {
    const std::string serial = history_ ? history_->serial : std::string();
    const std::string title = std::string(frozen_ ? kFrozenTitle : kWindowTitle) +
                              (serial.empty() ? "" : " – " + serial);
    setWindowTitle(qs(title));
    const bool alarm = frozen_ || stale_;
    QPalette pal = StateLabel->palette();
    pal.setColor(QPalette::WindowText, alarm ? QColor(200, 0, 0) : palette().color(QPalette::WindowText));
    StateLabel->setPalette(pal);
    QFont f = StateLabel->font();
    f.setBold(alarm);
    StateLabel->setFont(f);
    if (frozen_)
        StateLabel->setText(qs("Zatrzymany: tryb pomiaru na żywo zakończony."));
    else if (stale_)
        StateLabel->setText(qs(staleText(levelHistoryNowMs() - lastSecondMs_)));
    else if (recording_)
        StateLabel->setText(qs(Chart->view().follow ? "Na żywo." : "Na żywo; przewijanie wstrzymane."));
    else
        StateLabel->setText(qs("Brak sesji pomiaru na żywo."));
    FollowButton->setEnabled(!Chart->view().follow);
}

bool TLevelHistoryForm::SavePicture(const std::string &path, QSize size) const {
    if (size.isEmpty()) return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!Chart->picture(size).save(&buffer, "PNG")) return false;
    return platform::replaceFile(path, std::string_view(png.constData(), std::size_t(png.size())));
}

LevelLogSource TLevelHistoryForm::logSource(const std::string &program) const {
    return {program, history_ ? history_->serial : std::string(), history_ ? history_->firmware : std::string(),
            LevelOffsetDb, CalibrationGain};
}

std::optional<double> TLevelHistoryForm::AllowedShiftSeconds() const {
    const std::optional<double> te = ShiftSeconds();
    if (!te || !history_) return te;
    return history_->tally.summary(te).shiftRefused == ShiftProblem::None ? te : std::nullopt;
}

std::string TLevelHistoryForm::DataText(std::size_t from, std::size_t to) const {
    const LevelRing *ring = history_ ? &history_->seconds : nullptr;
    to = ring ? std::min(to, ring->size()) : 0;
    const std::time_t start = std::time_t((ring && from < to ? (*ring)[from].timeMs : levelHistoryNowMs()) / 1000);
    // A Te the history does not fit in is not written: the file's figures go without it.
    LevelCsvMetadata meta = levelCsvMetadata(logSource("vtconf"), start, AllowedShiftSeconds());
    if (ring && from < to) noteInstrument(meta, (*ring)[from]);
    // Every condition used, in order of first use.
    for (std::size_t i = from; i < to; ++i) noteConditions(meta, (*ring)[i].weighting, (*ring)[i].timeConstant);
    LevelCsvWriter writer;
    std::string out = writer.begin(meta);
    for (std::size_t i = from; i < to; ++i) out += writer.line((*ring)[i]);
    return out;
}

bool TLevelHistoryForm::SaveData(const std::string &path) const {
    // Whole or not at all, as every other export: a failed write keeps the old file.
    return platform::replaceFile(path, DataText(0, history_ ? history_->seconds.size() : 0));
}

std::string TLevelHistoryForm::SuggestedName(const char *stem, const char *extension, std::size_t from) const {
    // The dosimeter and the date of the first second the file holds.
    const LevelRing *ring = history_ ? &history_->seconds : nullptr;
    const int64_t ms = ring && from < ring->size() ? (*ring)[from].timeMs : levelHistoryNowMs();
    const std::string date = QDateTime::fromMSecsSinceEpoch(ms).date().toString(Qt::ISODate).toStdString();
    return exportFileName(stem, history_ ? shownSerial(history_->serial) : std::string(), date, extension);
}

void TLevelHistoryForm::SavePictureClick() {
    const auto path = platform::dialogs().saveFileName(this, {SuggestedName(kHistoryStem, "png", ShownFrom()),
                                                              "Obrazy PNG *.png|*.png", StartDirectory});
    if (!path) return;
    if (!SavePicture(*path, QSize(PictureWidth->value(), PictureHeight->value())))
        platform::dialogs().messageBox(this, kSaveFailedTitle, kSaveFailedText, platform::MsgIcon::Warning,
                                       platform::MsgButtons::Ok);
}

void TLevelHistoryForm::SaveDataClick() {
    const auto path = platform::dialogs().saveFileName(this, {SuggestedName(kHistoryStem, "csv", 0),
                                                              "Pliki CSV *.csv|*.csv", StartDirectory});
    if (!path) return;
    if (!SaveData(*path))
        platform::dialogs().messageBox(this, kSaveFailedTitle, kSaveFailedText, platform::MsgIcon::Warning,
                                       platform::MsgButtons::Ok);
}

std::size_t TLevelHistoryForm::ShownFrom() const {
    const ChartView &view = Chart->view();
    return history_ && !view.follow ? history_->seconds.lowerBound(view.fromMs()) : 0;
}

std::pair<std::size_t, std::size_t> TLevelHistoryForm::SelectedRange() const {
    if (!history_) return {0, 0};
    // The whole history while the chart follows it; the shown range once the
    // user scrolled or zoomed to a part of it.
    const ChartView &view = Chart->view();
    const std::size_t from = ShownFrom();
    const std::size_t to = view.follow ? history_->seconds.size() : history_->seconds.lowerBound(view.endMs);
    // Only exposure seconds make the measurement: the checks and calibration
    // runs bracket it. Of the whole history, the longest stretch between
    // them; of a range the user chose, its exposure seconds.
    return view.follow ? measurementRange(history_->seconds, from, to) : exposureRange(history_->seconds, from, to);
}

TLevelHistoryForm::ReportResult TLevelHistoryForm::SaveReport(const std::string &path, std::string &error) const {
    const auto [from, to] = SelectedRange();
    if (from >= to) {
        error = kNoSeconds;
        return ReportResult::Refused;
    }
    if (const std::optional<double> te = ShiftSeconds()) {
        const ExposureSummary s = summarizeRange(history_->seconds, from, to, te);
        if (s.shiftRefused != ShiftProblem::None) {
            error = shiftProblemTextPl(s.shiftRefused, *te, s.measuredSeconds);
            return ReportResult::Refused;
        }
    }
    report::HistoryReport r{history_->seconds,
                            from,
                            to,
                            logSource(std::string("VtConf ") + programVersion()),
                            ShiftSeconds(),
                            records::recordsPath(TVtConfMainForm::RecordsOption),
                            {},
                            records::timestampAt(history_->seconds[from].timeMs - 1000).offsetSeconds};
    const auto *owner = dynamic_cast<const TVtConfMainForm *>(parentWidget());
    if (owner && owner->Port && owner->Port->SerialText == history_->serial)
        r.connectedDescription = owner->Port->DeviceDescription;
    return report::saveHistoryReport(r, path, error) ? ReportResult::Written : ReportResult::Failed;
}

void TLevelHistoryForm::SaveReportClick() {
    const auto path = platform::dialogs().saveFileName(this, {SuggestedName(kReportStem, "pdf", ShownFrom()),
                                                              "Dokumenty PDF *.pdf|*.pdf", StartDirectory});
    if (!path) return;
    std::string error;
    const ReportResult r = SaveReport(*path, error);
    if (r != ReportResult::Written)
        platform::dialogs().messageBox(this, kReportTitle,
                                       r == ReportResult::Refused ? error : std::string(kReportFailed) + "\n" + error,
                                       platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

void TLevelHistoryForm::SurveyClick() {
    if (!SurveyForm) SurveyForm = new TSurveyForm(this);
    SurveyForm->show();
    SurveyForm->raise();
    SurveyForm->activateWindow();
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
        return b;
    };
    SpeedButton1 = button(TabSheet3, "SpeedButton1");
    SpeedButton2 = button(TabSheet5, "SpeedButton2");
    // The history outlives live mode: the key opens it from every tab.
    auto *key = new QShortcut(QKeySequence(QString::fromLatin1(kShortcut)), this);
    key->setObjectName(QStringLiteral("LevelHistoryShortcut"));
    key->setContext(Qt::ApplicationShortcut);
    connect(key, &QShortcut::activated, this, [this] { LevelHistoryOpen(); });
}

TLevelHistoryForm *TVtConfMainForm::LevelHistory() {
    if (!LevelHistoryForm) {
        LevelHistoryForm = new TLevelHistoryForm(this);
        // A silent device: its last levels are no longer the present ones.
        LevelHistoryForm->onStale = [this] { blankLiveLabels(); };
    }
    return LevelHistoryForm;
}

void TVtConfMainForm::LevelHistoryOpen() {
    TLevelHistoryForm *form = LevelHistory();
    form->show();
    form->raise();
    form->activateWindow();
}

void TVtConfMainForm::LevelHistoryStart() {
    TLevelHistoryForm *form = LevelHistory();
    form->LevelOffsetDb = LevelOffset;
    form->CalibrationGain = float(Settings.calibrationGain());
    const std::string serial = Port ? std::string(Port->SerialText) : std::string();
    // The firmware read at connect names the instrument in the history's files.
    if (!DeviceFirmware.empty()) form->NoteFirmware(serial, DeviceFirmware);
    form->StartSession(serial);
}

void TVtConfMainForm::LevelHistoryAddSecond() {
    if (!LevelHistoryForm || !LevelHistoryForm->Recording()) return;
    SecondRecord r = measuredSecondOf(StatusBuffer, LevelOffset, levelHistoryNowMs());
    // No selection counts as the first item (A, Fast), as the live view takes it.
    r.weighting = uint8_t(std::clamp(ComboBox13->currentIndex(), 0, 2));
    r.timeConstant = uint8_t(std::clamp(ComboBox14->currentIndex(), 0, 2));
    // While a check or a calibration run is under way the microphone hears
    // the calibrator, with the gain live mode was given (1 during a run).
    r.kind = CalibrationRunning ? SecondKind::Calibration : SecondKind::Exposure;
    r.calibrationGain = float(SettingsScratch.calibrationGain());
    r.serial = serialTextOf(Port ? std::string(Port->SerialText) : std::string());
    LevelHistoryForm->AddSecond(r);
}

void TVtConfMainForm::LevelHistoryBreak() {
    if (LevelHistoryForm) LevelHistoryForm->BreakSegment();
}

void TVtConfMainForm::LevelHistoryFreeze() {
    if (LevelHistoryForm) LevelHistoryForm->Freeze();
}

}  // namespace vt
