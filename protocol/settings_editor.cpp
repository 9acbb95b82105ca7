// The settings editor of the "Ustawienia" tab: shows a record, compares itself
// with the current record, takes its values into it, and edits the levels.
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QToolTip>
#include <QVariant>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTime>
#include <QTimeEdit>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "protocol/command_exchange.h"
#include "protocol/settings_rules.h"
#include "shell/vt_cmd.h"

namespace vt {

namespace {

// The editor's drop-down lists, one per entry of kEditorListFields, in its order.
using EditorList = QComboBox *TVtConfMainForm::*;
constexpr EditorList kEditorLists[] = {
    &TVtConfMainForm::ComboBox1,   // Weighting
    &TVtConfMainForm::ComboBox2,   // TimeConstant
    &TVtConfMainForm::ComboBox3,   // HistoryInterval
    &TVtConfMainForm::ComboBox4,   // StartMode
    &TVtConfMainForm::ComboBox10,  // LoggerStartTrigger
    &TVtConfMainForm::ComboBox6,   // LoggerStopTrigger
    &TVtConfMainForm::ComboBox11,  // LoggerTriggerSource
    &TVtConfMainForm::ComboBox9,   // MeasStartTrigger
    &TVtConfMainForm::ComboBox7,   // MeasStopTrigger
    &TVtConfMainForm::ComboBox8,   // MeasTriggerSource
};
static_assert(std::size(kEditorLists) == kEditorListCount);

constexpr char kTypedFrom[] = "vtTypedFrom";  // the selection before a list's typing began

std::vector<std::string> itemsOf(const QComboBox *box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

TimeOfDay timeOf(const QTimeEdit *picker) {
    const QTime t = picker->time();
    return {t.hour(), t.minute(), t.second()};
}

// A record time the picker cannot show leaves the picker as it was.
void showTime(QTimeEdit *picker, const TimeOfDay &t) {
    if (!isValidTimeOfDay(t)) return;
    const QSignalBlocker quiet(picker);
    picker->setTime(QTime(t.hour, t.minute, t.second));
}

EditorValues editorValues(const TVtConfMainForm &f) {
    EditorValues v;
    for (std::size_t i = 0; i < kEditorListCount; ++i) v.lists[i] = (f.*kEditorLists[i])->currentIndex();
    v.daysText = f.Edit7->text().toStdString();
    v.duration = timeOf(f.DateTimePicker3);
    v.start = timeOf(f.DateTimePicker2);
    return v;
}

// Scroll bar and Label16 for the selected level of `record`; not an edit.
void showLevel(TVtConfMainForm &f, const DeviceSettings &record) {
    const LevelSelectorItem &item = selectedLevel(f.ComboBox12->currentIndex());
    const int position = levelThumbPosition(item, record);
    {
        const QSignalBlocker quiet(f.ScrollBar1);
        f.ScrollBar1->setMinimum(kLevelMinimum);
        f.ScrollBar1->setMaximum(item.maximum);
        f.ScrollBar1->setValue(position);
    }
    f.Label16->setText(QString::fromStdString(levelPositionText(position)));
}

}  // namespace

void TVtConfMainForm::ShowSettings(const DeviceSettings &record) {
    for (std::size_t i = 0; i < kEditorListCount; ++i) {
        QComboBox *box = this->*kEditorLists[i];
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(listItemFor(record.get(kEditorListFields[i]), box->count()));
    }
    {
        const QSignalBlocker quiet(Edit7);
        Edit7->setText(QString::number(record.get(SettingsField::DurationDays)));
    }
    showTime(DateTimePicker3, recordDuration(record));
    showTime(DateTimePicker2, recordStartTime(record));
    showLevel(*this, record);
    LevelsEdited = false;
}

bool TVtConfMainForm::TakeEditorIntoRecord(DeviceSettings &record) {
    SettleTypedLists();
    const EditorValues values = editorValues(*this);
    if (takeEditorValues(values, record)) return true;
    platform::dialogs().messageBox(this, kConversionErrorTitle, notAWholeNumberText(values.daysText),
                                   platform::MsgIcon::Error, platform::MsgButtons::Ok);
    return false;
}

void TVtConfMainForm::UpdateProgramButton() {
    // A days text that is no number leaves the button as it was; the error is
    // shown only when programming, not on every keystroke or status poll.
    const std::optional<bool> matches = editorMatchesRecord(editorValues(*this), Settings);
    if (!matches) return;
    Button3->setEnabled(programButtonEnabled(*matches, LevelsEdited, portLinkOpen(Port), lastDeviceState));
}

void TVtConfMainForm::ListTyped(QComboBox *box, const QString &typed) {
    // Where a text that names no item goes back to: the selection before the typing began.
    if (!box->property(kTypedFrom).isValid()) box->setProperty(kTypedFrom, box->currentIndex());
    const int index = settledListItem(typed.toStdString(), itemsOf(box), box->property(kTypedFrom).toInt());
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
    box->setEditText(typed);
}

void TVtConfMainForm::SettleTypedList(QComboBox *box) {
    const QVariant from = box->property(kTypedFrom);
    box->setProperty(kTypedFrom, QVariant());
    const int index = box->currentIndex();
    // No item selected shows (and programs) the first, as at start-up.
    const QString shown = box->itemText(index < 0 ? 0 : index);
    const QString typed = box->lineEdit()->text();
    if (!from.isValid() && typed == shown) return;
    {
        const QSignalBlocker quiet(box);
        box->setEditText(shown);
    }
    if (listItemOfText(typed.toStdString(), itemsOf(box)) == kNoItem && !typed.isEmpty())
        QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())),
                           QString::fromStdString(typedTextRejectedPl(typed.toStdString(), shown.toStdString())), box);
}

void TVtConfMainForm::SettleTypedLists() {
    for (EditorList list : kEditorLists) SettleTypedList(this->*list);
    SettleTypedList(ComboBox12);
}

void TVtConfMainForm::NoteEditorOrigin(EditorOrigin origin) {
    EditorFrom = origin;
    EditorFromValues = editorValues(*this);
}

EditorOrigin TVtConfMainForm::EditorOriginNow() const {
    return editorValues(*this) == EditorFromValues ? EditorFrom : EditorOrigin::Edited;
}

void TVtConfMainForm::ComboBox1Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox2Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox3Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox4Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox6Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox7Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox8Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox9Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox10Change() { UpdateProgramButton(); }
void TVtConfMainForm::ComboBox11Change() { UpdateProgramButton(); }
void TVtConfMainForm::Edit7Change() { UpdateProgramButton(); }
void TVtConfMainForm::DateTimePicker2Change() { UpdateProgramButton(); }

void TVtConfMainForm::DateTimePicker3Change() {
    // Days that are no whole number take no carry.
    const int32_t days = parseWholeNumber(Edit7->text().toStdString()).value_or(kMaxDurationDays);
    if (const std::optional<MeasurementDuration> rounded = roundedDuration({days, timeOf(DateTimePicker3)},
                                                                           ComboBox3->currentIndex())) {
        if (rounded->days != days) Edit7->setText(QString::number(rounded->days));
        showTime(DateTimePicker3, rounded->time);
    }
    UpdateProgramButton();
}

void TVtConfMainForm::ComboBox12Change() { ShowSelectedLevel(); }

void TVtConfMainForm::ShowSelectedLevel() { showLevel(*this, Settings); }

void TVtConfMainForm::ScrollBar1Change(int action) {
    // Wired to actionTriggered, which only user moves raise; the position is
    // already the new one then, the value not yet.
    if (action == QAbstractSlider::SliderNoAction) return;
    const LevelSelectorItem &item = selectedLevel(ComboBox12->currentIndex());
    const int position = ScrollBar1->sliderPosition();
    Label16->setText(QString::fromStdString(levelPositionText(position)));
    Settings.set(item.field, uint32_t(position));
    LevelsEdited = true;
    UpdateProgramButton();
}

}  // namespace vt
