// The live view of the "Kalibracja" tab: starting live mode, the three windows
// and their selectors, and the value labels filled after each status reply.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include "calibration/calibration_rules.h"
#include "calibration/live_ops.h"
#include "platform/platform.h"
#include "protocol/command_exchange.h"
#include "protocol/settings_rules.h"
#include "process/process.h"
#include "shell/vt_cmd.h"
#include "text/window_texts.h"
#include "status/DeviceStatus.h"
#include "widgets/JvLED.h"

namespace vt {

namespace {

constexpr const char *kStartCaption = "Start";
constexpr const char *kResetCaption = "Resetuj";
constexpr const char *kAppendCaption = "Zapisz wyn.";

QString qs(const std::string &utf8) { return QString::fromStdString(utf8); }

void setText(QLabel *label, const std::optional<std::string> &text) {
    if (text) label->setText(qs(*text));
}

int selected(const QComboBox *box) { return box->currentIndex() < 0 ? 0 : box->currentIndex(); }

// Tells the window when a selector's list opens and closes. Qt has no
// drop-down signal; the list's popup window shows and hides.
class DropDownWatch : public QObject {
public:
    DropDownWatch(TVtConfMainForm &form, QComboBox *box, void (TVtConfMainForm::*dropDown)())
        : QObject(box), form_(form), dropDown_(dropDown) {
        box->view()->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            changesAtOpen_ = form_.LiveSelectorChanges;
            (form_.*dropDown_)();
        } else if (event->type() == QEvent::Hide) {
            // The choice (if any) is reported after the list has closed.
            const unsigned changes = changesAtOpen_;
            QTimer::singleShot(0, &form_, [form = &form_, changes] { form->LiveSelectorClosed(changes); });
        }
        return false;
    }

private:
    TVtConfMainForm &form_;
    void (TVtConfMainForm::*dropDown_)();
    unsigned changesAtOpen_ = 0;
};

}  // namespace

void TVtConfMainForm::ConnectLiveView() {
    new DropDownWatch(*this, ComboBox15, &TVtConfMainForm::ComboBox15DropDown);
    new DropDownWatch(*this, ComboBox13, &TVtConfMainForm::ComboBox13DropDown);
    new DropDownWatch(*this, ComboBox14, &TVtConfMainForm::ComboBox14DropDown);
}

void TVtConfMainForm::blankLiveLabels() {
    for (QLabel *l : {Label1, Label56, Label59, Label63}) l->setText(kLevelPlaceholder);
    Label67->setText(kExposurePlaceholder);
}

void TVtConfMainForm::EnterLiveMode() {
    ComboBox13->setEnabled(false);
    ComboBox14->setEnabled(false);
    ProgressBar1->setValue(0);
    StatusBuffer.clear();
    Button2->setEnabled(false);
    Button2->setText(kStartCaption);
    Button3->setEnabled(false);
    Button3->setText(kAppendCaption);
    blankLiveLabels();

    if (WorkerBusy()) {
        TabEntryRetry = true;
        return;
    }
    platform::processPendingMessages();
    RestoreAfterLive();
    platform::processPendingMessages();
    if (!portLinkOpen(Port)) return;

    for (QComboBox *box : {ComboBox15, ComboBox13, ComboBox14}) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(0);
    }
    // Set before the layout, so that it is window 1's even when another
    // window was shown in the last live mode.
    LiveWindow = LiveWindow1;
    ShowLiveWindow();
    RestorePending = true;

    SettingsScratch = liveModeSettings(Settings, 0, 0, CurrentClock());
    // A failed exchange has taken the link down; live mode is then not on.
    LiveModeOn = startLiveModeWith(*Port, SettingsScratch) == Ok && portLinkOpen(Port);
}

void TVtConfMainForm::ShowLiveWindow() {
    const int window = liveWindowOf(LiveWindow);
    const bool one = window == LiveWindow1, two = window == LiveWindow2, three = window == LiveWindow3;

    for (QWidget *w : std::initializer_list<QWidget *>{Label70, ProgressBar1, Memo1, JvSpinEdit1}) w->setVisible(one);
    if (GroupBox10) GroupBox10->setVisible(one);
    if (one)
        for (QComboBox *box : {ComboBox13, ComboBox14}) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(0);
        }
    ComboBox13->setEnabled(!one);
    ComboBox14->setEnabled(!one);
    for (QLabel *l : {Label50, Label11, Label55}) l->setVisible(true);
    // Row 2's value, rows 3 and 4, and row 5's letter and unit.
    for (QLabel *l :
         {Label56, Label57, Label58, Label59, Label60, Label65, Label62, Label63, Label64, Label61, Label68})
        l->setVisible(!one);
    Label66->setVisible(three || (two && ServiceMode));
    Label67->setVisible(three);
    Label75->setVisible(two);
    Label76->setVisible(two);
    JvLED16->setVisible(two);
    JvLED17->setVisible(two);

    if (one) {
        Button2->setText(kStartCaption);
    } else {
        Button2->setText(kResetCaption);
        Button2->setEnabled(portLinkOpen(Port));
    }
    Button3->setEnabled(false);

    const LiveCaptions c = liveCaptions(window, selected(ComboBox13), selected(ComboBox14));
    Label5->setText(qs(c.level));
    Label11->setText(qs(c.second));
    setText(Label58, c.maximum);
    setText(Label62, c.peak);
    setText(Label61, c.rowFive);
    setText(Label66, c.rowFiveSub);
    setText(Label68, c.unit);
}

void TVtConfMainForm::SendLiveMode() {
    if (!portLinkOpen(Port)) return;
    SettingsScratch = liveModeSettings(Settings, uint8_t(selected(ComboBox13)), uint8_t(selected(ComboBox14)),
                                       CurrentClock());
    writeSettingsRecord(*Port, SettingsScratch);
}

void TVtConfMainForm::RenderLiveLevels() {
    const LiveValues v = liveValues(StatusBuffer, LiveWindow, LevelOffset);
    const bool calibrationTab = ActiveTab() == TabCalibration;
    if (liveWindowOf(LiveWindow) != LiveWindow1) {
        Label1->setText(qs(v.level));
        setText(Label56, v.minimum);
        setText(Label59, v.maximum);
        setText(Label63, v.peak);
        setText(Label67, v.exposure);
        if (v.overloadSecond) JvLED16->setStatus(*v.overloadSecond);
        if (v.overloadTotal) JvLED17->setStatus(*v.overloadTotal);
        return;
    }
    const bool show = !CalibrationRunning && v.levelIsValue;
    Label1->setText(show ? qs(v.level) : QString(kLevelPlaceholder));
    ShowCheckProgress();
    if (calibrationTab) {
        Button2->setEnabled(show);
        Button3->setEnabled(show && ServiceMode);
        if (Button6) Button6->setEnabled(show);
    }
}

void TVtConfMainForm::ComboBox15Change() {
    ++LiveSelectorChanges;
    MeterResultsTimer1->stop();
    LiveWindow = ComboBox15->currentIndex();
    LevelHistoryBreak();
    const int window = liveWindowOf(LiveWindow);
    if (window == LiveWindow1 && portLinkOpen(Port)) {
        SettingsScratch = liveModeSettings(Settings, 0, 0, CurrentClock());
        startLiveModeWith(*Port, SettingsScratch);
    }
    ShowLiveWindow();
    if (window == LiveWindow3) Label67->setText(qs(auxTotalText(StatusBuffer.auxTotal(), StatusBuffer.seconds())));
    MeterResultsTimer1->start();
}

void TVtConfMainForm::ComboBox13Change() {
    ++LiveSelectorChanges;
    MeterResultsTimer1->stop();
    LevelHistoryBreak();
    ShowLiveWindow();
    SendLiveMode();
    MeterResultsTimer1->start();
}

void TVtConfMainForm::ComboBox14Change() { ComboBox13Change(); }

void TVtConfMainForm::ComboBox13DropDown() { MeterResultsTimer1->stop(); }
void TVtConfMainForm::ComboBox14DropDown() { MeterResultsTimer1->stop(); }
void TVtConfMainForm::ComboBox15DropDown() { MeterResultsTimer1->stop(); }

void TVtConfMainForm::LiveSelectorClosed(unsigned changesAtDropDown) {
    // A change handler has started the poll again itself.
    if (LiveSelectorChanges != changesAtDropDown) return;
    if (isLiveTab(ActiveTab()) && portLinkOpen(Port) && !CalibrationRunning) MeterResultsTimer1->start();
}

}  // namespace vt
