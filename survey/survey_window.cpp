// The "Pomiar ISO 9612" window.
#include "survey/survey_window.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "exposure/level_csv.h"
#include "exposure/level_history_window.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "process/process.h"
#include "records/records.h"
#include "report/survey_pdf.h"
#include "shell/vt_cmd.h"
#include "status/device_text.h"
#include "survey/sample_level.h"
#include "survey/survey_file.h"
#include "survey/survey_form.h"
#include "survey/survey_result.h"
#include "text/durations.h"
#include "text/export_names.h"
#include "text/patterns.h"

namespace vt {

namespace {

// Used both as the window title and as the title of every message box that Warn and EnsurePath
// show.
constexpr const char *kTitle = "Pomiar ISO 9612";
constexpr const char *kSurveyFilter = "Pomiary ISO 9612 *.json|*.json";
constexpr const char *kLogFilter = "Pliki CSV *.csv|*.csv";
constexpr const char *kPdfFilter = "Dokumenty PDF *.pdf|*.pdf";
constexpr const char *kUnsaved = "Pomiar niezapisany.";
constexpr const char *kChooseTask = "Wybierz zadanie, do którego należą próbki (albo dodaj zadanie).";
// Shown by AddRangeClick when the history chart's visible range gives from >= to, so no sample
// file is written.
constexpr const char *kNoRange =
    "Brak zmierzonych sekund ekspozycji w przedziale widocznym na wykresie historii: próbka nie powstała.";
// Shown by EnsurePath before it opens the save dialog, because a range log is written into the
// survey file's folder.
constexpr const char *kSaveFirst =
    "Przedział historii zostanie zapisany jako plik CSV obok pliku pomiaru. Wskaż najpierw, gdzie zapisać pomiar.";
constexpr const char *kRangeFailed = "Nie można zapisać pliku próbki obok pliku pomiaru.";
// %1 is the refused file and %2 is the reason the log reader gave; fillPattern fills them in that
// order.
constexpr const char *kLogRefused = "Plik %1 nie został dodany: %2";
constexpr const char *kSaveFailed = "Nie można zapisać pliku pomiaru.";
constexpr const char *kOpenFailed = "Nie można otworzyć pomiaru: %1";
constexpr const char *kReportRefused = "Raportu nie sporządzono: %1";
constexpr const char *kReportFailed = "Nie można zapisać raportu.";
// %1 is the survey or sample file that surveyFileAt found at the chosen report path.
constexpr const char *kReportOverInput =
    "Raport nie może zastąpić pliku pomiaru ani zapisu jego próbki (%1): wybierz inną nazwę.";
// Default file-name stem; exportFileName adds the device serial, today's ISO date and the
// extension.
constexpr const char *kSurveyStem = "pomiar_iso9612";
constexpr const char *kReportStem = "raport_iso9612";
// A range saved beside the survey takes the first free name of this many.
constexpr int kRangeNameAttempts = 100;

// Converts UTF-8 to and from Qt strings. Every Polish literal above goes through qs, so its
// diacritics survive.
QString qs(const char *utf8) { return QString::fromUtf8(utf8); }
QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }
std::string text(const QLineEdit *e) { return e->text().toStdString(); }
std::string text(const QPlainTextEdit *e) { return e->toPlainText().toStdString(); }
// Parent folder of a path as UTF-8. Once the survey has a path, every file dialog starts here
// instead of StartDirectory.
std::string folderOf(const std::string &path) { return platform::utf8Of(platform::pathOf(path).parent_path()); }

}  // namespace

// Builds all the widgets and connects their signals, then calls ShowFields so the widgets show the
// default survey_. history_ supplies the chart range, the level ring and the device serial that
// this window uses later.
TSurveyForm::TSurveyForm(TLevelHistoryForm *history) : QDialog(history, Qt::Window), history_(history) {
    setObjectName(QStringLiteral("SurveyForm"));
    setWindowTitle(qs(kTitle));
    setModal(false);
    resize(980, 720);

    // Each line edit gets an object name and an optional Polish placeholder.
    auto line = [this](const char *name, const char *placeholder = nullptr) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (placeholder) e->setPlaceholderText(qs(placeholder));
        return e;
    };
    auto box = [this](std::initializer_list<const char *> items) {
        auto *b = new QComboBox(this);
        for (const char *item : items) b->addItem(qs(item));
        return b;
    };
    auto note = [this](const char *placeholder) {
        auto *e = new QPlainTextEdit(this);
        e->setPlaceholderText(qs(placeholder));
        e->setTabChangesFocus(true);
        e->setMaximumHeight(54);
        return e;
    };

    // In the order of Strategy and of InstrumentClass.
    StrategyBox = box({"oparta na zadaniach (pkt 9)", "oparta na stanowisku pracy (pkt 10)", "całodzienna (pkt 11)"});
    InstrumentBox = box({"dozymetr, IEC 61252", "miernik poziomu dźwięku klasy 1, IEC 61672-1",
                         "miernik poziomu dźwięku klasy 2, IEC 61672-1"});
    // Index 0 stands for "no class given". ReadFields stores it as an empty string, and ShowFields
    // maps an empty or unknown class back to 0, so the class names start at index 1.
    CalibratorClassBox = box({"nie podano"});
    for (const char *c : survey::kCalibratorClasses) CalibratorClassBox->addItem(qs(c));
    TeEdit = line("TeEdit", "np. 8h, 7h30m; puste: suma czasów zadań");
    CompanyEdit = line("CompanyEdit");
    WorkplaceEdit = line("WorkplaceEdit");
    JobEdit = line("JobEdit");
    WorkersEdit = line("WorkersEdit", "nazwiska rozdzielone przecinkami");
    MeasuredByEdit = line("MeasuredByEdit");
    NominalDayEdit = line("NominalDayEdit", "co obejmuje typowy dzień pracy");
    GroupSizeBox = new QSpinBox(this);
    // 0 shows the special text "nie podano"; ReadFields turns 0 into an absent group size and
    // ShowFields turns an absent one into 0.
    GroupSizeBox->setRange(0, 100000);
    GroupSizeBox->setSpecialValueText(qs("nie podano"));
    MicrophoneEdit = line("MicrophoneEdit", "np. ramię, 10 cm od ucha");
    InstrumentDateEdit = line("InstrumentDateEdit", "RRRR-MM-DD");
    CalibratorTypeEdit = line("CalibratorTypeEdit");
    CalibratorSerialEdit = line("CalibratorSerialEdit");
    CalibratorDateEdit = line("CalibratorDateEdit", "RRRR-MM-DD");
    ConditionsEdit = note("warunki pracy w czasie pomiaru");
    SourcesEdit = note("źródła hałasu");
    EventsEdit = note("zdarzenia nietypowe, fałszywe wkłady (np. uderzenia w mikrofon)");

    auto *who = new QGroupBox(qs("Pomiar"), this);
    auto *whoForm = new QFormLayout(who);
    whoForm->addRow(qs("Strategia:"), StrategyBox);
    whoForm->addRow(qs("Czas ekspozycji Te:"), TeEdit);
    whoForm->addRow(qs("Firma:"), CompanyEdit);
    whoForm->addRow(qs("Miejsce pracy:"), WorkplaceEdit);
    whoForm->addRow(qs("Stanowisko:"), JobEdit);
    whoForm->addRow(qs("Pracownicy:"), WorkersEdit);
    whoForm->addRow(qs("Liczebność grupy:"), GroupSizeBox);
    whoForm->addRow(qs("Pomiar wykonał(a):"), MeasuredByEdit);
    whoForm->addRow(qs("Dzień nominalny:"), NominalDayEdit);

    auto *instrument = new QGroupBox(qs("Przyrząd i kalibrator"), this);
    auto *instrumentForm = new QFormLayout(instrument);
    instrumentForm->addRow(qs("Rodzaj przyrządu:"), InstrumentBox);
    instrumentForm->addRow(qs("Położenie mikrofonu:"), MicrophoneEdit);
    instrumentForm->addRow(qs("Wzorcowanie przyrządu:"), InstrumentDateEdit);
    instrumentForm->addRow(qs("Kalibrator, typ:"), CalibratorTypeEdit);
    instrumentForm->addRow(qs("Numer seryjny kalibratora:"), CalibratorSerialEdit);
    instrumentForm->addRow(qs("Klasa kalibratora (IEC 60942):"), CalibratorClassBox);
    instrumentForm->addRow(qs("Wzorcowanie kalibratora:"), CalibratorDateEdit);
    instrumentForm->addRow(qs("Warunki pracy:"), ConditionsEdit);
    instrumentForm->addRow(qs("Źródła hałasu:"), SourcesEdit);
    instrumentForm->addRow(qs("Zdarzenia nietypowe:"), EventsEdit);

    auto *samples = new QGroupBox(qs("Zadania i próbki"), this);
    SampleTree = new QTreeWidget(samples);
    SampleTree->setObjectName(QStringLiteral("SampleTree"));
    SampleTree->setColumnCount(1);
    SampleTree->setHeaderHidden(true);
    TaskNameEdit = line("TaskNameEdit", "nazwa zadania");
    TaskDurationEdit = line("TaskDurationEdit", "Tm, np. 2h");
    TaskUncertaintyEdit = line("TaskUncertaintyEdit", "u1b, np. 15m");
    AddTaskButton = new QPushButton(qs("Dodaj zadanie"), samples);
    ChangeTaskButton = new QPushButton(qs("Zmień zadanie"), samples);
    RemoveButton = new QPushButton(qs("Usuń"), samples);
    AddRangeButton = new QPushButton(qs("Dodaj przedział z wykresu historii"), samples);
    AddRangeButton->setToolTip(
        qs("Próbka z przedziału widocznego na wykresie historii (po przewinięciu lub "
           "powiększeniu), zapisana jako plik CSV obok pliku pomiaru"));
    AddFilesButton = new QPushButton(qs("Dodaj próbki z plików CSV..."), samples);
    auto *taskRow = new QHBoxLayout;
    taskRow->addWidget(new QLabel(qs("Zadanie:"), samples));
    taskRow->addWidget(TaskNameEdit, 3);
    taskRow->addWidget(new QLabel(qs("Tm:"), samples));
    taskRow->addWidget(TaskDurationEdit, 1);
    taskRow->addWidget(new QLabel(qs("u1b:"), samples));
    taskRow->addWidget(TaskUncertaintyEdit, 1);
    taskRow->addWidget(AddTaskButton);
    taskRow->addWidget(ChangeTaskButton);
    auto *sampleRow = new QHBoxLayout;
    sampleRow->addWidget(AddRangeButton);
    sampleRow->addWidget(AddFilesButton);
    sampleRow->addStretch(1);
    sampleRow->addWidget(RemoveButton);
    auto *samplesColumn = new QVBoxLayout(samples);
    samplesColumn->addWidget(SampleTree, 1);
    samplesColumn->addLayout(taskRow);
    samplesColumn->addLayout(sampleRow);

    PathLabel = new QLabel(this);
    PathLabel->setTextFormat(Qt::PlainText);
    OpenButton = new QPushButton(qs("Otwórz pomiar..."), this);
    SaveButton = new QPushButton(qs("Zapisz pomiar..."), this);
    ReportButton = new QPushButton(qs("Raport PDF..."), this);
    auto *close = new QPushButton(qs("Zamknij"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(PathLabel, 1);
    for (QPushButton *b : {OpenButton, SaveButton, ReportButton, close}) bottom->addWidget(b);

    auto *grid = new QGridLayout;
    grid->addWidget(who, 0, 0);
    grid->addWidget(instrument, 0, 1);
    grid->addWidget(samples, 1, 0, 1, 2);
    grid->setRowStretch(1, 1);
    auto *column = new QVBoxLayout(this);
    column->addLayout(grid, 1);
    column->addLayout(bottom);

    // The buttons call the handlers below. Only the strategy box writes into survey_ at once;
    // every other field reaches survey_ only through ReadFields.
    connect(AddTaskButton, &QPushButton::clicked, this, [this] { AddTaskClick(); });
    connect(ChangeTaskButton, &QPushButton::clicked, this, [this] { ChangeTaskClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(AddRangeButton, &QPushButton::clicked, this, [this] { AddRangeClick(); });
    connect(AddFilesButton, &QPushButton::clicked, this, [this] { AddFilesClick(); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { OpenClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(ReportButton, &QPushButton::clicked, this, [this] { ReportClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(SampleTree, &QTreeWidget::itemSelectionChanged, this, [this] { ShowTaskFields(); });
    // The strategy goes straight into survey_ because ShowList, SelectedTask, SampleList and
    // RemoveClick all choose between the task tree and the flat sample list by survey_.strategy.
    // Without this, the tree would keep the old layout.
    connect(StrategyBox, &QComboBox::currentIndexChanged, this, [this](int strategy) {
        survey_.strategy = survey::Strategy(strategy);
        ShowList();
    });
    ShowFields();
}

// Modal warning with a single OK button; the handlers below return through it with "return
// Warn(...)".
void TSurveyForm::Warn(const std::string &message) {
    platform::dialogs().messageBox(this, kTitle, message, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

// ---- fields and list ------------------------------------------------------------

void TSurveyForm::ShowFields() {
    // Copies every field of survey_ into the widgets, the inverse of ReadFields. It runs after
    // construction and after a survey is opened.
    const survey::Survey &s = survey_;
    StrategyBox->setCurrentIndex(int(s.strategy));
    TeEdit->setText(s.teS ? qs(durationText(*s.teS)) : QString());
    CompanyEdit->setText(qs(s.company));
    WorkplaceEdit->setText(qs(s.workplace));
    JobEdit->setText(qs(s.job));
    WorkersEdit->setText(qs(survey::workersField(s.workers)));
    // An absent group size becomes 0, which the spin box shows as "nie podano".
    GroupSizeBox->setValue(s.groupSize.value_or(0));
    MeasuredByEdit->setText(qs(s.measuredBy));
    NominalDayEdit->setText(qs(s.nominalDay));
    InstrumentBox->setCurrentIndex(int(s.instrument.instrumentClass));
    MicrophoneEdit->setText(qs(s.instrument.microphonePosition));
    InstrumentDateEdit->setText(qs(s.instrument.lastVerification));
    CalibratorTypeEdit->setText(qs(s.calibrator.type));
    CalibratorSerialEdit->setText(qs(s.calibrator.serial));
    const int classIndex = CalibratorClassBox->findText(qs(s.calibrator.iec60942Class));
    // A class from a file that is not in the list falls back to index 0, so a survey saved again
    // writes it as empty.
    CalibratorClassBox->setCurrentIndex(s.calibrator.iec60942Class.empty() || classIndex < 0 ? 0 : classIndex);
    CalibratorDateEdit->setText(qs(s.calibrator.lastVerification));
    ConditionsEdit->setPlainText(qs(s.conditions));
    SourcesEdit->setPlainText(qs(s.noiseSources));
    EventsEdit->setPlainText(qs(s.events));
    // A long text read from a file shows its beginning, not its end.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) edit->setCursorPosition(0);
    ShowList();
}

// Validates Te and both verification dates first. Any failure sets error and returns false before
// survey_ changes, so a bad field never half-updates the survey. The Te check receives whether the
// strategy is task-based, taken from survey_, which the strategy box keeps current.
bool TSurveyForm::ReadFields(std::string &error) {
    survey::Survey &s = survey_;
    std::optional<uint64_t> te;
    if (!survey::durationFromField(text(TeEdit), "Czas ekspozycji Te", s.strategy == survey::Strategy::Task, te,
                                   error) ||
        !survey::dateFromField(text(InstrumentDateEdit), "Wzorcowanie przyrządu", error) ||
        !survey::dateFromField(text(CalibratorDateEdit), "Wzorcowanie kalibratora", error))
        return false;
    s.strategy = survey::Strategy(StrategyBox->currentIndex());
    s.teS = te;
    s.company = text(CompanyEdit);
    s.workplace = text(WorkplaceEdit);
    s.job = text(JobEdit);
    s.workers = survey::workersFromField(text(WorkersEdit));
    s.groupSize = GroupSizeBox->value() > 0 ? std::optional<int>(GroupSizeBox->value()) : std::nullopt;
    s.measuredBy = text(MeasuredByEdit);
    s.nominalDay = text(NominalDayEdit);
    s.instrument.instrumentClass = survey::InstrumentClass(InstrumentBox->currentIndex());
    s.instrument.microphonePosition = text(MicrophoneEdit);
    // Dates are stored with surrounding whitespace trimmed; the other text fields are stored as
    // typed.
    s.instrument.lastVerification = QString::fromStdString(text(InstrumentDateEdit)).trimmed().toStdString();
    s.calibrator.type = text(CalibratorTypeEdit);
    s.calibrator.serial = text(CalibratorSerialEdit);
    s.calibrator.iec60942Class = CalibratorClassBox->currentIndex() > 0
                                     ? CalibratorClassBox->currentText().toStdString()
                                     : std::string();
    s.calibrator.lastVerification = QString::fromStdString(text(CalibratorDateEdit)).trimmed().toStdString();
    s.conditions = text(ConditionsEdit);
    s.noiseSources = text(SourcesEdit);
    s.events = text(EventsEdit);
    return true;
}

// Rebuilds the tree from survey_. The selected task's index is read before clear() and restored
// afterwards, so adding, changing or saving keeps the same task current. Under the task strategy,
// top-level rows are tasks in survey_.tasks order with their samples as children; otherwise every
// row is a sample from survey_.samples.
void TSurveyForm::ShowList() {
    const int selected = SelectedTask();
    SampleTree->clear();
    const bool tasked = survey_.strategy == survey::Strategy::Task;
    auto addSamples = [this](QTreeWidgetItem *parent, const std::vector<survey::Sample> &list) {
        for (const survey::Sample &sample : list) {
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(SampleTree);
            // Each sample row is built by survey::sampleLine, which also receives path_.
            item->setText(0, qs(survey::sampleLine(sample, path_)));
        }
    };
    if (tasked) {
        for (const survey::Task &task : survey_.tasks) {
            auto *item = new QTreeWidgetItem(SampleTree);
            item->setText(0, qs(survey::taskLine(task)));
            addSamples(item, task.samples);
        }
        SampleTree->expandAll();
        if (selected >= 0 && selected < SampleTree->topLevelItemCount())
            SampleTree->setCurrentItem(SampleTree->topLevelItem(selected));
    } else {
        addSamples(nullptr, survey_.samples);
    }
    // The task editors and their buttons only work under the task strategy; otherwise they are
    // disabled.
    for (QWidget *w : std::initializer_list<QWidget *>{TaskNameEdit, TaskDurationEdit, TaskUncertaintyEdit,
                                                       AddTaskButton, ChangeTaskButton})
        w->setEnabled(tasked);
    PathLabel->setText(path_.empty() ? qs(kUnsaved) : qs("Plik pomiaru: " + path_));
}

// Returns -1 unless the strategy is task-based and a row is current. A sample row counts as its
// parent task. The top-level index equals the index into survey_.tasks because ShowList adds the
// tasks in that order.
int TSurveyForm::SelectedTask() const {
    if (survey_.strategy != survey::Strategy::Task) return -1;
    const QTreeWidgetItem *item = SampleTree->currentItem();
    if (!item) return -1;
    if (item->parent()) item = item->parent();
    return SampleTree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
}

// On each selection change, fills the task editors from the selected task. With no task selected,
// it leaves them as they are. A zero uncertainty shows as an empty field.
void TSurveyForm::ShowTaskFields() {
    const int t = SelectedTask();
    if (t < 0 || std::size_t(t) >= survey_.tasks.size()) return;
    const survey::Task &task = survey_.tasks[std::size_t(t)];
    TaskNameEdit->setText(qs(task.name));
    TaskDurationEdit->setText(qs(durationText(task.durationS)));
    TaskUncertaintyEdit->setText(task.durationUncertaintyS ? qs(durationText(task.durationUncertaintyS)) : QString());
}

// Returns the vector that new samples go into: survey_.samples outside the task strategy, or the
// selected task's samples. It returns null, warning only when tell is set, if no task is selected.
// The pointer points into survey_, so it holds only while survey_.tasks is unchanged.
std::vector<survey::Sample> *TSurveyForm::SampleList(bool tell) {
    if (survey_.strategy != survey::Strategy::Task) return &survey_.samples;
    const int t = SelectedTask();
    if (t >= 0 && std::size_t(t) < survey_.tasks.size()) return &survey_.tasks[std::size_t(t)].samples;
    if (tell) Warn(kChooseTask);
    return nullptr;
}

// ---- tasks and samples ----------------------------------------------------------

void TSurveyForm::AddTaskClick() {
    survey::Task task;
    std::string error;
    // taskFromFields reports the first bad field through error; nothing is added then.
    if (!survey::taskFromFields(text(TaskNameEdit), text(TaskDurationEdit), text(TaskUncertaintyEdit), task, error))
        return Warn(error);
    survey_.tasks.push_back(std::move(task));
    ShowList();
    // The new task becomes current, so the samples added next go into it and its fields stay in
    // the editors.
    SampleTree->setCurrentItem(SampleTree->topLevelItem(SampleTree->topLevelItemCount() - 1));
}

void TSurveyForm::ChangeTaskClick() {
    const int t = SelectedTask();
    if (t < 0) return Warn(kChooseTask);
    std::string error;
    // The fields are parsed straight into the selected task; the task's samples are kept.
    if (!survey::taskFromFields(text(TaskNameEdit), text(TaskDurationEdit), text(TaskUncertaintyEdit),
                                survey_.tasks[std::size_t(t)], error))
        return Warn(error);
    ShowList();
}

// Removes the current row from survey_: a task row removes the task and all its samples, a sample
// row removes only that sample. No file that a sample names is deleted here.
void TSurveyForm::RemoveClick() {
    QTreeWidgetItem *item = SampleTree->currentItem();
    if (!item) return;
    const bool tasked = survey_.strategy == survey::Strategy::Task;
    if (tasked && !item->parent()) {
        const int t = SampleTree->indexOfTopLevelItem(item);
        survey_.tasks.erase(survey_.tasks.begin() + t);
    } else if (tasked) {
        // A child row's parent is the selected task, so SelectedTask is at least 0 on this branch.
        std::vector<survey::Sample> &list = survey_.tasks[std::size_t(SelectedTask())].samples;
        list.erase(list.begin() + item->parent()->indexOfChild(item));
    } else {
        survey_.samples.erase(survey_.samples.begin() + SampleTree->indexOfTopLevelItem(item));
    }
    ShowList();
}

// A range log needs a folder. An unsaved survey first tells the user, then runs the full save. The
// result is true only if a path exists afterwards, so a cancelled or failed save stops the caller.
bool TSurveyForm::EnsurePath() {
    if (!path_.empty()) return true;
    platform::dialogs().messageBox(this, kTitle, kSaveFirst, platform::MsgIcon::Information, platform::MsgButtons::Ok);
    SaveClick();
    return !path_.empty();
}

void TSurveyForm::AddRangeClick() {
    // The target is checked before anything else, so without a selected task no range is taken and
    // no save is asked for.
    if (!SampleList(true)) return;
    const auto [from, to] = history_->SelectedRange();
    if (from >= to) return Warn(kNoRange);
    // The task index is kept across EnsurePath, whose save rebuilds the tree, and is selected
    // again below so that SampleList(false) returns this task's vector.
    const int task = SelectedTask();
    if (!EnsurePath()) return;
    // Beside the survey, under a name no file has: a user's file is never written over.
    const LevelRing &ring = history_->History()->seconds;
    const std::string data = history_->DataText(from, to);
    const std::string serial = shownSerial(history_->History()->serial);
    std::string log;
    // Tries names numbered 1 to kRangeNameAttempts. writeNewFile fails on an existing name, and
    // with EEXIST the next number is tried; any other error ends the loop. For example, if
    // attempts 1 and 2 exist, the log gets the name for attempt 3.
    for (int attempt = 1; attempt <= kRangeNameAttempts && log.empty(); ++attempt) {
        const std::string candidate = survey::rangeLogPath(path_, serial, ring[from].timeMs - 1000, attempt);
        // errno is cleared so that a value left over from an earlier call is not taken for EEXIST.
        errno = 0;
        if (platform::writeNewFile(candidate, data))
            log = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (log.empty()) return Warn(kRangeFailed);
    if (task >= 0) SampleTree->setCurrentItem(SampleTree->topLevelItem(task));
    // The sample is the whole new log, with no start or end limit.
    SampleList(false)->push_back(survey::sampleBetween(log, std::nullopt, std::nullopt));
    ShowList();
}

// The target is checked before the file dialog, so files are not chosen with nowhere to put them.
// The dialog allows several files and starts in the survey's folder once one is saved.
void TSurveyForm::AddFilesClick() {
    if (!SampleList(true)) return;
    const std::vector<std::string> files =
        platform::dialogs().openFileNames(this, {kLogFilter, path_.empty() ? StartDirectory : folderOf(path_), true});
    std::vector<survey::Sample> *list = SampleList(false);
    for (const std::string &file : files) {
        // Only a log that gives a sample is added: the reader says why another does not.
        std::string why;
        std::unique_ptr<std::istream> in = survey::openLogFile(file, why);
        survey::SampleLevel level;
        // A file is refused if it cannot be opened or no sample level can be read from it. Each
        // refusal gets its own warning, and the remaining files are still tried.
        if (!in || !survey::sampleLevel(*in, std::nullopt, std::nullopt, level, why)) {
            Warn(fillPattern(kLogRefused, {file, why}));
            continue;
        }
        list->push_back(survey::sampleBetween(file, std::nullopt, std::nullopt));
    }
    // The list is redrawn even when every file was refused or none was chosen.
    ShowList();
}

// ---- files ----------------------------------------------------------------------

bool TSurveyForm::SaveTo(const std::string &path, std::string &error) {
    if (!ReadFields(error)) return false;
    const std::string fileText = survey::surveyFileText(survey_, path);
    // What is written reads back as this survey, or it is not written.
    survey::Survey check;
    if (!survey::readSurvey(fileText, path, check, error)) return false;
    errno = 0;
    if (!platform::replaceFile(path, fileText)) {
        // If replaceFile fails without setting errno, the message uses EIO's text, so it never
        // shows the text for error 0.
        error = std::string(kSaveFailed) + " (" + std::strerror(errno != 0 ? errno : EIO) + ")";
        return false;
    }
    path_ = path;
    ShowList();
    return true;
}

// Loads into a temporary survey, so a file that fails to load leaves the open survey and path_ as
// they were. ShowFields then repaints every widget.
bool TSurveyForm::OpenFrom(const std::string &path, std::string &error) {
    survey::Survey opened;
    if (!survey::loadSurvey(path, opened, error)) return false;
    survey_ = std::move(opened);
    path_ = path;
    ShowFields();
    return true;
}

void TSurveyForm::SaveClick() {
    std::string error;
    // Fields that are wrong are said before a file is asked for.
    if (!ReadFields(error)) return Warn(error);
    const std::string serial = history_->History() ? shownSerial(history_->History()->serial) : std::string();
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // A new survey gets the stem with the serial and today's date; a saved one offers its own file
    // name in its own folder. The serial is empty when the history window has no history.
    const auto path =
        platform::dialogs().saveFileName(this, {path_.empty() ? exportFileName(kSurveyStem, serial, today, "json")
                                                              : platform::utf8Of(platform::pathOf(path_).filename()),
                                                kSurveyFilter, path_.empty() ? StartDirectory : folderOf(path_)});
    if (!path) return;
    if (!SaveTo(*path, error)) Warn(error);
}

void TSurveyForm::OpenClick() {
    // A single survey file is chosen (multiple selection off); only the first name is used.
    const std::vector<std::string> files = platform::dialogs().openFileNames(
        this, {kSurveyFilter, path_.empty() ? StartDirectory : folderOf(path_), false});
    if (files.empty()) return;
    std::string error;
    if (!OpenFrom(files.front(), error)) Warn(fillPattern(kOpenFailed, {error}));
}

// Fields are read first so the report uses what is on screen. The chosen path is refused if it is
// the survey file or one of its sample logs. A refusal and a write failure get different messages,
// and success shows nothing.
void TSurveyForm::ReportClick() {
    std::string error;
    if (!ReadFields(error)) return Warn(error);
    const std::string serial = history_->History() ? shownSerial(history_->History()->serial) : std::string();
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const auto path = platform::dialogs().saveFileName(this,
                                                       {exportFileName(kReportStem, serial, today, "pdf"), kPdfFilter,
                                                        path_.empty() ? StartDirectory : folderOf(path_)});
    if (!path) return;
    if (const std::optional<std::string> input = survey::surveyFileAt(survey_, path_, *path))
        return Warn(fillPattern(kReportOverInput, {*input}));
    // The report gets the survey path, the records file path, the program name with its version,
    // and the Polish language.
    const report::SurveyReportResult r = report::saveSurveyReport(survey_,
                                                                  {path_,
                                                                   records::recordsPath(TVtConfMainForm::RecordsOption),
                                                                   std::string("VtConf ") + programVersion(),
                                                                   report::Language::Polish},
                                                                  *path, error);
    if (r == report::SurveyReportResult::Refused) return Warn(fillPattern(kReportRefused, {error}));
    // A failed write shows the general message with the writer's error on a second line.
    if (r == report::SurveyReportResult::Failed) Warn(std::string(kReportFailed) + "\n" + error);
}

}  // namespace vt
