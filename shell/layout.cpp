// The main window's layout: components built from the design tables, the
// start-up texts, visibility and fonts, tab visibility, and the wiring of each
// component's events to its handler.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QDateTime>
#include <functional>
#include <iterator>
#include <memory>

#include "calibration/calibration_records.h"
#include "shell/layout_tables.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "widgets/input_guards.h"
#include "widgets/JvLED.h"
#include "widgets/JvWaitingGradient.h"
#include "widgets/up_down.h"

namespace vt {

using namespace layout;

namespace {

// Marks the window's own components (not the inner widgets Qt builds for them).
constexpr char kComponentProperty[] = "vtComponent";
// Labels whose height follows their font, as the design's auto-sized labels do.
constexpr char kFitHeightProperty[] = "vtFitHeight";

constexpr int kLabelRightMargin = 4;
constexpr int kMaroonRed = 128;  // maroon: half-bright red

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Widgets listed by the start-up steps.
using Get = QWidget *(*)(const Form &);
#define VT_W(component) [](const Form &f) -> QWidget * { return f.component; }

// Shown and hidden by ApplyStartVisibility.
constexpr Get kShownAtStart[] = {VT_W(Label70), VT_W(ProgressBar1), VT_W(Memo1),      VT_W(Label50),
                                 VT_W(Label11), VT_W(Label55),      VT_W(JvSpinEdit1)};
constexpr Get kHiddenAtStart[] = {VT_W(Label56), VT_W(Label57), VT_W(Label58), VT_W(Label59), VT_W(Label60),
                                  VT_W(Label65), VT_W(Label62), VT_W(Label63), VT_W(Label64), VT_W(Label61),
                                  VT_W(Label66), VT_W(Label67), VT_W(Label68)};
// The live-view selectors: only in service mode.
constexpr Get kServiceSelectors[] = {VT_W(ComboBox13), VT_W(ComboBox14), VT_W(ComboBox15)};

// Fields whose value the mouse wheel changes only while they have the focus.
constexpr Get kWheelOnlyWithFocus[] = {VT_W(ComboBox1),       VT_W(ComboBox2),       VT_W(ComboBox3),
                                       VT_W(ComboBox4),       VT_W(ComboBox6),       VT_W(ComboBox7),
                                       VT_W(ComboBox8),       VT_W(ComboBox9),       VT_W(ComboBox10),
                                       VT_W(ComboBox11),      VT_W(ComboBox12),      VT_W(Edit7),
                                       VT_W(UpDown7),         VT_W(DateTimePicker3), VT_W(DateTimePicker2),
                                       VT_W(DateTimePicker4), VT_W(DateTimePicker5), VT_W(ComboBox13),
                                       VT_W(ComboBox14),      VT_W(ComboBox15),      VT_W(JvSpinEdit1)};

// Fonts of the live levels; every other component gets the window's default font.
// Label68's design asks for the ANSI character set: Qt fonts have none to choose.
struct FontRow {
    std::span<const Get> components;
    int pointSize;
};
constexpr Get kLevelSmall[] = {VT_W(Label16)};
constexpr Get kLevelValues[] = {VT_W(Label1),  VT_W(Label2),  VT_W(Label55), VT_W(Label56), VT_W(Label59),
                                VT_W(Label60), VT_W(Label63), VT_W(Label64), VT_W(Label67), VT_W(Label68)};
constexpr Get kLevelLetters[] = {VT_W(Label4), VT_W(Label50), VT_W(Label57), VT_W(Label61), VT_W(Label65)};
constexpr Get kLevelSubscripts[] = {VT_W(Label5), VT_W(Label11), VT_W(Label58), VT_W(Label62), VT_W(Label66)};
constexpr Get kLrefInput[] = {VT_W(JvSpinEdit1)};
constexpr FontRow kLevelFonts[] = {
    {kLevelSmall, 14}, {kLevelValues, 28}, {kLevelLetters, 24}, {kLevelSubscripts, 16}, {kLrefInput, 26},
};
#undef VT_W

// Where a font of the design is not installed, Qt tries these in turn; the
// first is the design's own font under its later name.
void registerFontSubstitutes() {
    if (QFont::substitutes(kDefaultFontFamily).isEmpty())
        QFont::insertSubstitutions(kDefaultFontFamily, {"Microsoft Sans Serif", "Tahoma", "Liberation Sans", "Arial",
                                                        "DejaVu Sans Condensed"});
    if (QFont::substitutes(kLevelFontFamily).isEmpty())
        QFont::insertSubstitutions(kLevelFontFamily, {"DejaVu Sans", "Bitstream Vera Sans"});
}

// Calls `onKey` for every key press of the watched widget; the key still
// reaches the widget.
class KeyTap : public QObject {
public:
    KeyTap(QObject *owner, std::function<void(QKeyEvent *)> onKey) : QObject(owner), onKey_(std::move(onKey)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) onKey_(static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    std::function<void(QKeyEvent *)> onKey_;
};

// The character a key press types (8 Backspace, 13 Enter, 32 Space), 0 for none.
int typedChar(const QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Backspace: return kCharBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kCharEnter;
    case Qt::Key_Space: return kCharSpace;
    default: return e->text().isEmpty() ? 0 : e->text().at(0).unicode();
    }
}

// Tabs with less padding, so that all five captions fit the window's width
// as they do in the design's toolkit.
class CompactTabStyle : public QProxyStyle {
public:
    static constexpr int kTrimPadding = 8;  // pixels, both sides together

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? qMax(0, value - kTrimPadding) : value;
    }
};

template <class W>
W *component(W *w, const char *name, QRect place) {
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty(kComponentProperty, true);
    w->setGeometry(place);
    return w;
}

void fitHeight(QWidget *w) { w->resize(w->width(), w->fontMetrics().height()); }

void setBold(QWidget *w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// Emptied and filled again with no item selected; the list keeps showing its
// text (the first item when it showed nothing yet).
void refillItems(QComboBox *box, std::span<const char *const> items) {
    const QSignalBlocker quiet(box);
    QString shown = box->currentText();
    if (shown.isEmpty() && !items.empty()) shown = text(items.front());
    box->clear();
    for (const char *item : items) box->addItem(text(item));
    box->setCurrentIndex(-1);
    box->setEditText(shown);
}

// The numeric short date of a Polish system; the year in four digits, as a
// two-digit year would be read back in the wrong century.
constexpr char kShortDateFormat[] = "dd.MM.yyyy";
QLocale polish() { return QLocale(QLocale::Polish, QLocale::Poland); }

}  // namespace

// ---- Building ----------------------------------------------------------------

void TVtConfMainForm::BuildLayout() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kWindowHeight);

    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);
    PageControl1 = component(new QTabWidget(Client), "PageControl1", {0, 0, kClientWidth, kClientHeight});
    Label78 = component(new QLabel(Client), "Label78", kLinkLinePlace);
    Label78->setWordWrap(true);
    Label78->setTextFormat(Qt::PlainText);
    Label78->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *tabStyle = new CompactTabStyle;
    tabStyle->setParent(PageControl1);
    PageControl1->tabBar()->setStyle(tabStyle);
    for (const TabRow &t : kTabs) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(t.sheet.name));
        sheet->setProperty(kComponentProperty, true);
        this->*t.sheet.member = sheet;
        PageControl1->addTab(sheet, text(t.caption));
    }
    const auto in = [this](In parent) -> QWidget * {
        switch (parent) {
        case In::Client: return Client;
        case In::Tab0: return TabSheet1;
        case In::Tab1: return TabSheet2;
        case In::Tab2: return TabSheet3;
        case In::Tab3: return TabSheet4;
        case In::Tab4: return TabSheet5;
        case In::GB4: return GroupBox4;
        case In::GB2: return GroupBox2;
        case In::GB1: return GroupBox1;
        case In::GB3: return GroupBox3;
        case In::GB7: return GroupBox7;
        case In::GB5: return GroupBox5;
        case In::GB6: return GroupBox6;
        case In::GB8: return GroupBox8;
        case In::GB9: return GroupBox9;
        }
        return nullptr;
    };

    for (const GroupRow &g : kGroups)
        this->*g.member.member = component(new QGroupBox(text(g.caption), in(g.parent)), g.member.name,
                                           {g.x, g.y, g.w, g.h});

    // Status strips, the same on every tab.
    const QColor offState = palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor offActivity = palette().color(QPalette::ToolTipBase);
    const auto led = [](QWidget *parent, const char *name, int x, const char *hint) {
        auto *l = component(new TJvLED(parent), name, {x, kStripLedY, TJvLED::kDefaultSize, TJvLED::kDefaultSize});
        l->setToolTip(text(hint));
        return l;
    };
    for (int tab = 0; tab < kTabCount; ++tab) {
        const StripRow &s = kStrips[tab];
        QWidget *sheet = this->*kTabs[tab].sheet.member;
        TJvLED *state = led(sheet, s.state.name, kStripStateX, kStripStateHint);
        state->setColorOn(Qt::red);
        state->setColorOff(offState);
        auto *elapsed = component(new QLabel(text(kElapsedZero), sheet), s.elapsed.name,
                                  {kStripElapsedX, kStripElapsedY, kStripElapsedW, kStripElapsedH});
        setBold(elapsed);
        TJvLED *tx = led(sheet, s.tx.name, kStripTxX, kStripTxHint);
        TJvLED *rx = led(sheet, s.rx.name, kStripRxX, kStripRxHint);
        tx->setColorOff(offActivity);
        rx->setColorOff(offActivity);
        this->*s.state.member = state;
        this->*s.elapsed.member = elapsed;
        this->*s.tx.member = tx;
        this->*s.rx.member = rx;
        Strips[tab] = {state, elapsed, tx, rx};
    }

    for (const LabelRow &l : kLabels) {
        const int w = l.w ? l.w : kGroupWidth - l.x - kLabelRightMargin;
        auto *label = component(new QLabel(text(l.text), in(l.parent)), l.member.name, {l.x, l.y, w, l.h});
        label->setAlignment((l.flags & AlignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        if (l.flags & Bold) setBold(label);
        if (l.flags & HiddenAtStart) label->hide();
        if (!l.h) {
            label->setProperty(kFitHeightProperty, true);
            fitHeight(label);
        }
        this->*l.member.member = label;
    }
    Label70->setToolTip(text(kBatteryText));

    for (const LinkRow &l : kLinks) {
        auto *label = component(new QLabel(in(l.parent)), l.member.name,
                                {l.x, l.y, l.w ? l.w : kGroupWidth - l.x - kLabelRightMargin, l.h});
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(text(l.href), text(l.text)));
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        if (!l.h) {
            label->setProperty(kFitHeightProperty, true);
            fitHeight(label);
        }
        this->*l.member.member = label;
    }

    for (const OverloadRow &o : kOverloads) {
        auto *lamp = component(new TJvLED(GroupBox5), o.led.name,
                               {o.ledX, o.ledY, TJvLED::kDefaultSize, TJvLED::kDefaultSize});
        lamp->setColorOn(Qt::red);
        lamp->setToolTip(text(kOverloadHintPrefix) + text(o.text));
        lamp->hide();
        auto *label = component(new QLabel(text(kOverloadLabelPrefix) + text(o.text), GroupBox5), o.label.name,
                                {o.labelX, o.labelY, kGroupWidth - o.labelX - kLabelRightMargin, 0});
        setBold(label);
        label->setProperty(kFitHeightProperty, true);
        fitHeight(label);
        label->hide();
        this->*o.led.member = lamp;
        this->*o.label.member = label;
    }

    for (const ComboRow &c : kCombos) {
        auto *box = component(new QComboBox(in(c.parent)), c.member.name, {c.x, c.y, c.w, c.h});
        if (c.settingsList) {
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            refillItems(box, c.items);
        } else {
            for (const char *item : c.items) box->addItem(text(item));
            box->setCurrentIndex(0);
        }
        this->*c.member.member = box;
    }
    // The level value is right-aligned and keeps its right edge; its box reaches
    // left to the level selector, so that "140 dB" in the large font is not cut.
    {
        const int right = Label16->geometry().right();
        const int left = ComboBox12->geometry().right() + 1 + kGap;
        Label16->setGeometry(left, Label16->y(), right - left + 1, Label16->height());
    }

    for (const ButtonRow &b : kButtons) {
        auto *button = component(new QPushButton(text(b.caption), in(b.parent)), b.member.name, {b.x, b.y, b.w, b.h});
        button->setEnabled(false);
        // Enter on a focused button presses it, as Space does.
        button->setAutoDefault(true);
        this->*b.member.member = button;
    }

    // Tab 0: measurement duration, start time, trigger levels.
    Edit7 = component(new QLineEdit(QStringLiteral("0"), GroupBox4), "Edit7", kEdit7Place);
    UpDown7 = component(new TUpDown(GroupBox4), "UpDown7", kUpDown7Place);
    UpDown7->setAssociate(Edit7);
    UpDown7->setRange(kDaysMin, kDaysMax);
    UpDown7->setWrap(false);
    DateTimePicker3 = component(new QTimeEdit(QTime(kDurationHour, 0, 0), GroupBox4), "DateTimePicker3",
                                kDateTimePicker3Place);
    DateTimePicker2 = component(new QTimeEdit(QTime(kStartHour, 0, 0), GroupBox4), "DateTimePicker2",
                                kDateTimePicker2Place);
    for (QTimeEdit *picker : {DateTimePicker3, DateTimePicker2}) picker->setDisplayFormat(text(kTimeFormat));
    ScrollBar1 = component(new QScrollBar(Qt::Horizontal, GroupBox3), "ScrollBar1", kScrollBar1Place);
    ScrollBar1->setRange(kLevelMin, kLevelMax);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(1);  // no page size: the thumb keeps its smallest length
    ScrollBar1->setValue(kLevelMin);

    // Tab 1: the device clock, kept on the computer's date and time.
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker4 = component(new QDateEdit(now.date(), GroupBox7), "DateTimePicker4", kDateTimePicker4Place);
    DateTimePicker4->setLocale(polish());  // also the drop-down calendar
    DateTimePicker4->setDisplayFormat(QString::fromLatin1(kShortDateFormat));
    DateTimePicker4->setCalendarPopup(true);
    DateTimePicker5 = component(new QTimeEdit(now.time(), GroupBox7), "DateTimePicker5", kDateTimePicker5Place);
    DateTimePicker5->setDisplayFormat(text(kTimeFormat));

    // Tab 2: Lref input, instructions, battery.
    JvSpinEdit1 = component(new QDoubleSpinBox(GroupBox5), "JvSpinEdit1", kJvSpinEdit1Place);
    JvSpinEdit1->setDecimals(kLrefDecimals);
    JvSpinEdit1->setRange(kLrefMin, kLrefMax);
    JvSpinEdit1->setSingleStep(kLrefStep);
    JvSpinEdit1->setValue(kLrefStart);
    JvSpinEdit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setBold(JvSpinEdit1);
    Memo1 = component(new QPlainTextEdit(GroupBox5), "Memo1", kMemo1Place);
    Memo1->setReadOnly(true);
    // Shorter than the design's, for the check's controls below it; the check's
    // lines follow the calibration's and are scrolled to.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBold(Memo1);
    {
        QPalette p = Memo1->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));  // the menu background
        Memo1->setPalette(p);
    }
    ProgressBar1 = component(new QProgressBar(GroupBox5), "ProgressBar1", kProgressBar1Place);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setToolTip(text(kBatteryText));

    // Tab 3: busy bar of the formatting.
    JvWaitingGradient1 = component(new TJvWaitingGradient(GroupBox6), "JvWaitingGradient1", kJvWaitingGradient1Place);
    JvWaitingGradient1->setGradientWidth(TJvWaitingGradient::kDefaultGradientWidth);
    JvWaitingGradient1->setEndColor(QColor(kMaroonRed, 0, 0));
    JvWaitingGradient1->setInterval(TJvWaitingGradient::kDefaultIntervalMs);
    JvWaitingGradient1->hide();

    // Tab 4: results grid; the heading row is the horizontal header.
    const int columns = int(std::size(kGridColumnWidths));
    StringGrid1 = component(new QTableWidget(kGridDataRowsAtStart, columns, TabSheet5), "StringGrid1",
                            kStringGrid1Place);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    QHeaderView *heading = StringGrid1->horizontalHeader();
    heading->setSectionResizeMode(QHeaderView::Fixed);
    heading->setSectionsClickable(false);
    heading->setHighlightSections(false);
    heading->setFixedHeight(kGridRowHeight);
    heading->setMinimumSectionSize(1);
    for (int c = 0; c < columns; ++c) StringGrid1->setColumnWidth(c, kGridColumnWidths[c]);
    StringGrid1->setShowGrid(true);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGrid1->setWordWrap(false);
    StringGrid1->setCornerButtonEnabled(false);
    StringGrid1->setCurrentCell(0, 0);
    StringGrid1->selectRow(0);

    // Plain labels take no mouse input, so a label reaching past its text
    // never covers a control; labels with a hint or a link keep it.
    for (QLabel *label : findChildren<QLabel *>())
        if (label->toolTip().isEmpty() && !label->openExternalLinks())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    PageControl1Gate = new TInputGate(PageControl1);
    auto *wheel = new TWheelGuard(this);
    wheel->guardTabBar(PageControl1->tabBar());
    for (Get get : kWheelOnlyWithFocus) wheel->guardField(get(*this));

    ConnectEvents();
}

void TVtConfMainForm::ConnectEvents() {
    // Tab change by the user; programmatic changes block the tab control's signals.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });

    for (const ButtonRow &b : kButtons)
        connect(this->*b.member.member, &QPushButton::clicked, this, [this, click = b.click] { (this->*click)(); });
    Button3->installEventFilter(new KeyTap(Button3, [this](QKeyEvent *e) {
        // A disabled button takes no keys, also when it still holds the focus.
        if (!Button3->isEnabled()) return;
        if (const int c = typedChar(e)) Button3KeyPress(c);
    }));
    StringGrid1->installEventFilter(new KeyTap(StringGrid1, [this](QKeyEvent *e) {
        if (const int c = typedChar(e)) StringGrid1KeyPress(c);
    }));

    // activated is raised only by the user's choice (from the list, or typed
    // and confirmed); filling and selecting items from code never raises it.
    for (const ComboRow &c : kCombos) {
        QComboBox *box = this->*c.member.member;
        connect(box, &QComboBox::activated, this, [this, change = c.change] { (this->*change)(); });
        // Typing into a settings list selects the item that text names, and
        // counts as a change; a text that names none goes back when the typing
        // is over (settings_editor.cpp).
        if (box->isEditable()) {
            connect(box->lineEdit(), &QLineEdit::textEdited, this,
                    [this, box, change = c.change](const QString &typed) {
                        ListTyped(box, typed);
                        (this->*change)();
                    });
            connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { SettleTypedList(box); });
        }
    }
    // ComboBox14 opens its list as soon as it is typed into.
    ComboBox14->installEventFilter(new KeyTap(ComboBox14, [this](QKeyEvent *e) {
        if (!e->text().isEmpty() && e->text().at(0).isPrint()) ComboBox14->showPopup();
    }));

    // textEdited is the user's typing only; the up-down's step is the user's edit too.
    connect(Edit7, &QLineEdit::textEdited, this, [this] { Edit7Change(); });
    connect(UpDown7, &TUpDown::positionChanged, this, [this] { Edit7Change(); });

    // Time pickers have no user-only signal: code that sets them blocks their
    // signals (QSignalBlocker), and a handler that corrects its own picker (the
    // duration rounding) is not run again by that correction.
    const auto onUserTime = [this](QTimeEdit *picker, Handler change) {
        auto running = std::make_shared<bool>(false);
        connect(picker, &QTimeEdit::timeChanged, this, [this, change, running] {
            if (*running) return;
            *running = true;
            (this->*change)();
            *running = false;
        });
    };
    onUserTime(DateTimePicker2, &Form::DateTimePicker2Change);
    onUserTime(DateTimePicker3, &Form::DateTimePicker3Change);

    // actionTriggered is raised only by the user, but before the value follows
    // the thumb: the value is moved to the new position first, so the handler
    // reads the position the user chose. An action that moves nothing (an arrow
    // at the end of the range) is no change.
    connect(ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) {
        const int position = ScrollBar1->sliderPosition();
        if (position == ScrollBar1->value()) return;
        ScrollBar1->setValue(position);
        ScrollBar1Change(action);
    });
}

// ---- Start-up texts, visibility, fonts ---------------------------------------

void TVtConfMainForm::ApplyStartTexts() {
    setWindowTitle(text(kSearchingCaption));

    QStringList help;
    for (const char *line : kCalibrationHelp) help << text(line);
    for (const std::string &line : checkInstructionLinesPl()) help << QString::fromStdString(line);
    Memo1->clear();
    Memo1->setPlainText(help.join(QLatin1Char('\n')));

    Label70->setText(text(kBatteryText));
    Label70->setToolTip(text(kBatteryText));

    for (int i = 0; i < kTabCount; ++i) PageControl1->setTabText(i, text(kTabs[i].caption));
    for (const ButtonRow &b : kButtons) (this->*b.member.member)->setText(text(b.caption));
    for (const StatusStrip &s : Strips) {
        s.State->setToolTip(text(kStripStateHint));
        s.Tx->setToolTip(text(kStripTxHint));
        s.Rx->setToolTip(text(kStripRxHint));
    }
    for (const GroupRow &g : kGroups)
        if (g.startText) (this->*g.member.member)->setTitle(text(g.caption));
    for (const LabelRow &l : kLabels)
        if (l.flags & StartText) (this->*l.member.member)->setText(text(l.text));
    for (const OverloadRow &o : kOverloads) {
        (this->*o.label.member)->setText(text(kOverloadLabelPrefix) + text(o.text));
        (this->*o.led.member)->setToolTip(text(kOverloadHintPrefix) + text(o.text));
    }
    for (const ComboRow &c : kCombos)
        if (c.settingsList) refillItems(this->*c.member.member, c.items);
}

void TVtConfMainForm::ApplyStartVisibility() {
    for (Get get : kShownAtStart) get(*this)->show();
    for (Get get : kHiddenAtStart) get(*this)->hide();
    for (Get get : kServiceSelectors) get(*this)->setVisible(ServiceMode != 0);
    ShowTab(TabResults, ServiceMode != 0);
}

void TVtConfMainForm::ApplyFonts() {
    registerFontSubstitutes();
    const QFont standard(text(kDefaultFontFamily), kDefaultFontPt);
    setFont(standard);
    const auto restyle = [](QWidget *w, QFont f) {
        f.setBold(w->font().bold());
        w->setFont(f);
    };
    // The scroll bar, the up-down, the lamps, the battery bar and the busy bar keep their own fonts.
    const auto keepsOwnFont = [](QWidget *w) {
        return qobject_cast<QScrollBar *>(w) || qobject_cast<QProgressBar *>(w) || qobject_cast<TUpDown *>(w) ||
               dynamic_cast<TJvLED *>(w) || dynamic_cast<TJvWaitingGradient *>(w);
    };
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property(kComponentProperty).toBool() && !keepsOwnFont(w)) restyle(w, standard);

    for (const FontRow &fonts : kLevelFonts) {
        for (Get get : fonts.components) {
            QWidget *w = get(*this);
            restyle(w, QFont(text(kLevelFontFamily), fonts.pointSize));
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, Qt::black);
            p.setColor(QPalette::Text, Qt::black);
            w->setPalette(p);
        }
    }

    // Auto-sized heights follow the fonts; the Lref input grows to show its digits.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property(kFitHeightProperty).toBool()) fitHeight(w);
    JvSpinEdit1->resize(JvSpinEdit1->width(), qMax(JvSpinEdit1->height(), JvSpinEdit1->sizeHint().height()));
}

// ---- Tabs --------------------------------------------------------------------

void TVtConfMainForm::ShowTab(int index, bool visible) {
    if (!PageControl1 || index < 0 || index >= PageControl1->count()) return;
    // Hiding the active tab moves the selection; that is not the user's change.
    const QSignalBlocker quiet(PageControl1);
    PageControl1->setTabVisible(index, visible);
}

bool TVtConfMainForm::TabShown(int index) const {
    return PageControl1 && index >= 0 && index < PageControl1->count() && PageControl1->isTabVisible(index);
}

int TVtConfMainForm::ActiveTab() const {
    if (!PageControl1) return -1;
    const int index = PageControl1->currentIndex();
    return TabShown(index) ? index : -1;
}

void TVtConfMainForm::EnablePageControl(bool on) {
    if (PageControl1Gate) PageControl1Gate->setInputEnabled(on);
}

bool TVtConfMainForm::PageControlEnabled() const { return PageControl1Gate && PageControl1Gate->inputEnabled(); }

void TVtConfMainForm::SetActiveTab(int index) {
    if (!PageControl1 || index < 0 || index >= PageControl1->count()) return;
    const QSignalBlocker quiet(PageControl1);
    PageControl1->setCurrentIndex(index);
}

}  // namespace vt
