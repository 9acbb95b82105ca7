// The settings editor, the settings file and the device clock on the real
// window, with the virtual dosimeter as the device.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/platform.h"
#include "protocol/commands.h"
#include "protocol/settings_rules.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"
#include "tests/support/without_dac_override.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using F = SettingsField;
using Bytes = std::vector<uint8_t>;
using test::WithoutDacOverride;

// Each list of the editor and the field it shows, as the window's design pairs them.
struct ListField {
    QComboBox *TVtConfMainForm::*box;
    F field;
};
const ListField kLists[] = {
    {&TVtConfMainForm::ComboBox1, F::Weighting},
    {&TVtConfMainForm::ComboBox2, F::TimeConstant},
    {&TVtConfMainForm::ComboBox3, F::HistoryInterval},
    {&TVtConfMainForm::ComboBox4, F::StartMode},
    {&TVtConfMainForm::ComboBox10, F::LoggerStartTrigger},
    {&TVtConfMainForm::ComboBox6, F::LoggerStopTrigger},
    {&TVtConfMainForm::ComboBox11, F::LoggerTriggerSource},
    {&TVtConfMainForm::ComboBox9, F::MeasStartTrigger},
    {&TVtConfMainForm::ComboBox7, F::MeasStopTrigger},
    {&TVtConfMainForm::ComboBox8, F::MeasTriggerSource},
};

// A device record unlike the editor's start values, with its own bytes everywhere.
DeviceSettings deviceRecord() {
    DeviceSettings r;
    for (std::size_t k = 0; k < kSettingsSize; ++k) r.bytes[k] = uint8_t(0xA0 + k);
    const std::pair<F, uint32_t> fields[] = {
        {F::Weighting, 1},
        {F::TimeConstant, 2},
        {F::HistoryInterval, 1},
        {F::DurationDays, 4},
        {F::DurationHours, 5},
        {F::DurationMinutes, 6},
        {F::DurationSeconds, 7},
        {F::StartHour, 9},
        {F::StartMinute, 10},
        {F::StartSecond, 11},
        {F::StartMode, 2},
        {F::AlwaysOne, 1},
        {F::Reserved12, 777},
        {F::LoggerStartTrigger, 1},
        {F::LoggerStopTrigger, 2},
        {F::LoggerStartLevel, 100},
        {F::LoggerStopLevel, 90},
        {F::LogMinLevel, 40},
        {F::LoggerTriggerSource, 1},
        {F::MeasStartTrigger, 2},
        {F::MeasStopTrigger, 1},
        {F::MeasStartLevel, 110},
        {F::MeasStopLevel, 60},
        {F::MeasTriggerSource, 1},
        {F::ClockYear, 2009},
        {F::ClockMonth, 6},
        {F::ClockDay, 1},
        {F::ClockHour, 8},
        {F::ClockMinute, 0},
        {F::ClockSecond, 0},
        {F::CalibrationGain, 0x40100000},
    };
    for (const auto &[field, value] : fields) r.set(field, value);
    r.setLevelOffset(1.25f);
    return r;
}

DeviceSettings deviceHolds() {
    DeviceSettings r;
    vdosim_get_settings(r.bytes.data());
    return r;
}

std::optional<DeviceSettings> lastWritten() {
    DeviceSettings r;
    if (!vdosim_last_written_settings(r.bytes.data())) return std::nullopt;
    return r;
}

Bytes readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path &p, const Bytes &content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
}

Bytes fileBytesOf(const DeviceSettings &r) { return Bytes(r.bytes.begin(), r.bytes.begin() + kSettingsFileSize); }

// The user picks an item: the selection moves and the list reports it (activated
// is what the window listens to).
void choose(QComboBox *box, int item) {
    box->setCurrentIndex(item);
    emit box->activated(item);
}

class SettingsWindowTest : public test::WindowTest {
protected:
    fs::path settingsFile() const { return fs::path(startDir) / kSettingsFileName; }

    // The link opened on a device holding `record`, shown in the editor by "Odczytaj".
    void ConnectAndRead(const DeviceSettings &record = deviceRecord()) {
        Connect();
        ASSERT_TRUE(form->Port && form->Port->LinkState == LinkOpen);
        vdosim_set_settings(record.bytes.data());
        form->ReadSettingsFromDevice();
        vdosim_log_clear();
    }

    void expectEditorShows(const DeviceSettings &r) {
        for (const ListField &l : kLists)
            EXPECT_EQ((form.get()->*l.box)->currentIndex(), int(r.get(l.field))) << kSettingsFields[int(l.field)].name;
        EXPECT_EQ(form->Edit7->text().toStdString(), std::to_string(r.get(F::DurationDays)));
        EXPECT_EQ(form->DateTimePicker3->time(),
                  QTime(r.get(F::DurationHours), r.get(F::DurationMinutes), r.get(F::DurationSeconds)));
        EXPECT_EQ(form->DateTimePicker2->time(),
                  QTime(r.get(F::StartHour), r.get(F::StartMinute), r.get(F::StartSecond)));
    }

    // Reloads the window from a start directory holding exactly `files`.
    void RestartWith(const std::vector<std::pair<std::string, Bytes>> &files) {
        DestroyWindow();  // writes its own settings file first
        for (const auto &entry : fs::directory_iterator(startDir)) fs::remove_all(entry.path());
        for (const auto &[name, content] : files) writeFile(fs::path(startDir) / name, content);
        Settings = DeviceSettings{};
        test::Dialogs().clear();
        CreateWindow();
    }
};

TEST_F(SettingsWindowTest, ReadShowsTheDeviceRecordAndDisablesProgram) {
    Connect();
    ASSERT_TRUE(form->Port && form->Port->LinkState == LinkOpen);
    const DeviceSettings device = deviceRecord();
    vdosim_set_settings(device.bytes.data());
    const Bytes fileBefore = readFile(settingsFile());
    vdosim_log_clear();
    form->Button3->setEnabled(true);
    form->LevelsEdited = true;

    form->ReadSettingsFromDevice();

    EXPECT_EQ(test::CommandsSent(), std::vector<uint32_t>{ReadSettings});
    EXPECT_EQ(Settings, deviceHolds());
    expectEditorShows(device);
    // No level selected: the scroll bar edits the logger start level.
    EXPECT_EQ(form->ScrollBar1->value(), 100);
    EXPECT_EQ(form->ScrollBar1->maximum(), 140);
    EXPECT_EQ(form->Label16->text(), "100 dB");
    EXPECT_FALSE(form->LevelsEdited);
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_EQ(readFile(settingsFile()), fileBefore) << "reading does not touch the settings file";
}

TEST_F(SettingsWindowTest, AFailedReadKeepsRecordAndEditor) {
    ConnectAndRead();
    const DeviceSettings before = Settings;
    DeviceSettings other = deviceRecord();
    other.set(F::Weighting, 2);
    vdosim_set_settings(other.bytes.data());
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_PAYLOAD_READ);
    form->ReadSettingsFromDevice();
    EXPECT_EQ(Settings, before);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 1);
}

TEST_F(SettingsWindowTest, ARecordTheEditorCannotShowDiffersFromIt) {
    DeviceSettings odd = deviceRecord();
    odd.set(F::Weighting, 7);       // beyond the list
    odd.set(F::DurationHours, 30);  // no time of day
    odd.set(F::StartSecond, 60);
    const QTime durationBefore = form->DateTimePicker3->time();
    const QTime startBefore = form->DateTimePicker2->time();
    ConnectAndRead(odd);
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->DateTimePicker3->time(), durationBefore);
    EXPECT_EQ(form->DateTimePicker2->time(), startBefore);
    EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(SettingsWindowTest, ChangingAListEnablesProgramAndChangingItBackDisablesIt) {
    ConnectAndRead();
    for (const ListField &l : kLists) {
        QComboBox *box = form.get()->*l.box;
        SCOPED_TRACE(kSettingsFields[int(l.field)].name);
        const int old = box->currentIndex();
        choose(box, (old + 1) % box->count());
        EXPECT_TRUE(form->Button3->isEnabled());
        choose(box, old);
        EXPECT_FALSE(form->Button3->isEnabled());
        EXPECT_EQ(Settings.get(l.field), uint32_t(old)) << "a list change alone does not write the record";
    }
    EXPECT_TRUE(test::CommandsSent().empty());
}

TEST_F(SettingsWindowTest, ATypedTextThatIsNoItemIsNeverProgrammedAsAnotherValue) {
    ConnectAndRead();  // the device holds C, Impuls
    QComboBox *weighting = form->ComboBox1, *timeConstant = form->ComboBox2;
    auto type = [](QComboBox *box, const char *text) {
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), text);
    };
    struct Case {
        const char *weightingTyped, *shownAfter;
        uint32_t programmed;  // Weighting on the wire
        bool hint;
    } cases[] = {
        {"B", "C", 1, true},     // no item: back to the device's C, not A
        {"z", "Z", 2, false},    // an item, letter case aside: programmed as typed
        {" a ", "A", 0, false},  // blanks around it do not matter
        {"AC", "A", 0, true},    // "A" was selected when this typing began
    };
    uint32_t timeConstantItem = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.weightingTyped);
        QToolTip::hideText();
        type(weighting, c.weightingTyped);
        EXPECT_EQ(weighting->currentText(), c.weightingTyped) << "what the user types stays while typing";
        // Another list changed, so that "Programuj" sends; pressed without the
        // first list losing its focus first.
        timeConstantItem = (timeConstantItem + 1) % 3;
        choose(timeConstant, int(timeConstantItem));
        ASSERT_TRUE(form->Button3->isEnabled());
        vdosim_log_clear();
        form->Button3->click();
        ASSERT_TRUE(lastWritten());
        EXPECT_EQ(lastWritten()->get(F::Weighting), c.programmed);
        EXPECT_EQ(lastWritten()->get(F::TimeConstant), timeConstantItem);
        EXPECT_EQ(weighting->currentText().toStdString(), c.shownAfter) << "the list shows what was programmed";
        EXPECT_EQ(weighting->currentIndex(), int(c.programmed));
        if (c.hint) {
            EXPECT_EQ(QToolTip::text().toStdString(),
                      "„" + std::string(c.weightingTyped) + "” nie ma na liście; pozostaje „" + c.shownAfter + "”.");
        }
    }

    // Typing that ends (Enter, or the focus elsewhere) settles the list at once.
    type(weighting, "x");
    emit weighting->lineEdit()->editingFinished();
    EXPECT_EQ(weighting->currentText(), "A");
    EXPECT_FALSE(form->Button3->isEnabled()) << "the editor equals the device again";
}

TEST_F(SettingsWindowTest, AConnectSaysItProgrammedTheDeviceAndFromWhere) {
    const DeviceSettings file = [] {
        DeviceSettings r = deviceRecord();
        r.set(F::HistoryInterval, 1);
        r.set(F::DurationDays, 2);
        return r;
    }();
    RestartWith({{kSettingsFileName, fileBytesOf(file)}});
    EXPECT_TRUE(form->Label78->text().isEmpty());
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    EXPECT_EQ(form->Label78->text().toStdString(),
              "Zaprogramowano z pliku ustawienia.vtu: C, Impuls, historia 1s, czas 2 dni 05:06:07, start: Wyzwalacz "
              "auto startu.");
    EXPECT_EQ(lastWritten()->get(F::Weighting), 1u) << "as the line says";

    // Unplugged: the line goes; the next connect programs what the editor now
    // shows, read from the first device, and a change made meanwhile says so.
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    EXPECT_TRUE(form->Label78->text().isEmpty());
    vdosim_set_plugged(1);
    Connect();
    EXPECT_TRUE(form->Label78->text().startsWith("Zaprogramowano ustawieniami odczytanymi z dozymetru: C,"))
        << form->Label78->text().toStdString();
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    choose(form->ComboBox1, 0);
    vdosim_set_plugged(1);
    Connect();
    EXPECT_TRUE(form->Label78->text().startsWith("Zaprogramowano ustawieniami z edytora: A, Impuls,"))
        << form->Label78->text().toStdString();

    // A days text that is no number programs nothing (its box says so): the
    // line must not say the device was programmed.
    vdosim_set_plugged(0);
    form->UsbInitTimer1Timer();
    form->Edit7->setText("x");
    vdosim_set_plugged(1);
    vdosim_log_clear();
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    const std::vector<uint32_t> sent = test::CommandsSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), uint32_t(WriteSettings)), 0) << "nothing was programmed";
    EXPECT_FALSE(form->Label78->text().startsWith("Zaprogramowano")) << form->Label78->text().toStdString();
}

TEST_F(SettingsWindowTest, AMovedLevelKeepsProgramEnabled) {
    ConnectAndRead();
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(form->LevelsEdited);
    EXPECT_EQ(Settings.get(F::LoggerStartLevel), 101u);
    EXPECT_EQ(form->Label16->text(), "101 dB");
    EXPECT_TRUE(form->Button3->isEnabled());

    choose(form->ComboBox2, 0);
    choose(form->ComboBox2, 2);
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(test::CommandsSent().empty());
}

TEST_F(SettingsWindowTest, SelectingALevelIsNoEditAndTheNextClickIs) {
    ConnectAndRead();
    ASSERT_EQ(form->ScrollBar1->value(), 100);
    choose(form->ComboBox12, 2);  // "Minimalny poziom w logach"
    EXPECT_EQ(form->ScrollBar1->maximum(), 50);
    EXPECT_EQ(form->ScrollBar1->value(), 40);
    EXPECT_EQ(form->Label16->text(), "40 dB");
    EXPECT_FALSE(form->LevelsEdited);
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_EQ(Settings, deviceHolds());

    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(form->Label16->text(), "41 dB");
    EXPECT_EQ(Settings.get(F::LogMinLevel), 41u);
    EXPECT_EQ(Settings.get(F::LoggerStartLevel), 100u);
    EXPECT_TRUE(form->LevelsEdited);
    EXPECT_TRUE(form->Button3->isEnabled());

    // A stored minimum above 50 puts the thumb at the end of the range.
    DeviceSettings high = deviceRecord();
    high.set(F::LogMinLevel, 90);
    ConnectAndRead(high);
    EXPECT_EQ(form->ScrollBar1->value(), 50);
    EXPECT_EQ(form->Label16->text(), "50 dB");
    EXPECT_EQ(Settings.get(F::LogMinLevel), 90u);
    EXPECT_FALSE(form->LevelsEdited);
}

TEST_F(SettingsWindowTest, TheDurationIsRoundedToTheHistoryStepWithoutLosingADay) {
    struct Case {
        int historyItem;
        const char *days;
        QTime typed, shown;
        const char *daysShown;
    };
    const Case cases[] = {
        {2, "0", QTime(1, 0, 2), QTime(1, 0, 5), "0"},
        {4, "0", QTime(1, 0, 2), QTime(1, 1, 0), "0"},
        {1, "0", QTime(1, 0, 2), QTime(1, 0, 2), "0"},
        {0, "0", QTime(1, 0, 2), QTime(1, 0, 2), "0"},
        {3, "0", QTime(20, 30, 58), QTime(20, 31, 0), "0"},
        {2, "0", QTime(10, 59, 58), QTime(11, 0, 0), "0"},
        {2, "0", QTime(23, 59, 58), QTime(0, 0, 0), "1"},     // the carry goes into the days
        {2, "9", QTime(23, 59, 58), QTime(23, 59, 55), "9"},  // at their maximum: the day's last step
        {4, "9", QTime(23, 59, 30), QTime(23, 59, 0), "9"},
        {2, "x", QTime(23, 59, 58), QTime(23, 59, 55), "x"},  // no number: no carry either
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.historyItem << " " << c.days << " " << c.typed.toString().toStdString());
        choose(form->ComboBox3, c.historyItem);
        form->Edit7->setText(c.days);
        form->DateTimePicker3->setTime(c.typed);  // as the user's edit: timeChanged runs the handler
        EXPECT_EQ(form->DateTimePicker3->time(), c.shown);
        EXPECT_EQ(form->Edit7->text().toStdString(), c.daysShown);
    }
    // A later change of the interval leaves the duration alone.
    choose(form->ComboBox3, 2);
    EXPECT_EQ(form->DateTimePicker3->time(), QTime(23, 59, 55));
}

TEST_F(SettingsWindowTest, ProgramWritesTheEditorAndTheClockAndKeepsTheDeviceBytes) {
    ConnectAndRead();
    const DeviceSettings before = Settings;
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);  // level 99, already in the record

    // The user's edits.
    const int items[] = {2, 0, 4, 3, 2, 0, 0, 1, 2, 0};
    for (std::size_t i = 0; i < std::size(kLists); ++i) choose(form.get()->*kLists[i].box, items[i]);
    form->Edit7->setText("9");
    form->DateTimePicker3->setTime(QTime(2, 3, 0));
    form->DateTimePicker2->setTime(QTime(5, 6, 7));
    form->RtcTimer1Timer();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(QDateTime(form->DateTimePicker4->date(), form->DateTimePicker5->time()).secsTo(now)), 2);

    form->ProgramSettings();

    DeviceSettings expected = before;
    expected.set(F::LoggerStartLevel, 99);
    for (std::size_t i = 0; i < std::size(kLists); ++i) expected.set(kLists[i].field, uint32_t(items[i]));
    expected.set(F::DurationDays, 9);
    for (auto [field, value] : {std::pair{F::DurationHours, 2},
                                {F::DurationMinutes, 3},
                                {F::DurationSeconds, 0},
                                {F::StartHour, 5},
                                {F::StartMinute, 6},
                                {F::StartSecond, 7}})
        expected.set(field, uint32_t(value));
    const QDate d = form->DateTimePicker4->date();
    const QTime t = form->DateTimePicker5->time();
    setClockFields(expected, {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});

    EXPECT_EQ(test::CommandsSent(), std::vector<uint32_t>{WriteSettings});
    ASSERT_TRUE(lastWritten());
    EXPECT_EQ(lastWritten()->bytes, expected.bytes);
    EXPECT_EQ(Settings, expected);
    EXPECT_EQ(SettingsScratch, expected);
    EXPECT_FALSE(form->LevelsEdited);

    // The file holds the record from before the programming, with the moved level.
    DeviceSettings previous = before;
    previous.set(F::LoggerStartLevel, 99);
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(previous));

    // Once compared again, editor and record agree.
    form->UpdateProgramButton();
    EXPECT_FALSE(form->Button3->isEnabled());
}

TEST_F(SettingsWindowTest, AFailedProgramKeepsTheLevelEditFlag) {
    ConnectAndRead();
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_HEADER_READ);
    form->ProgramSettings();
    EXPECT_EQ(test::CommandsSent(), std::vector<uint32_t>{WriteSettings});
    EXPECT_TRUE(form->LevelsEdited);
}

TEST_F(SettingsWindowTest, ADaysTextThatIsNoNumberSendsNothingAndIsReported) {
    ConnectAndRead();
    const DeviceSettings before = Settings;
    form->Edit7->setText("abc");
    for (bool enabled : {true, false}) {
        form->Button3->setEnabled(enabled);
        form->Edit7Change();
        EXPECT_EQ(form->Button3->isEnabled(), enabled) << "the button stays as it was";
    }
    EXPECT_TRUE(test::Dialogs().shown().empty()) << "no message while the user types";

    form->ProgramSettings();

    EXPECT_TRUE(test::CommandsSent().empty());
    EXPECT_EQ(Settings, before);
    const auto shown = test::Dialogs().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Błąd");
    EXPECT_NE(shown[0].text.find("'abc'"), std::string::npos) << shown[0].text;
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(before)) << "the file was written before the check";
}

TEST_F(SettingsWindowTest, TheFileLivesInTheStartDirectory) {
    // Programming without a device writes the file and sends nothing.
    Settings = deviceRecord();
    form->ProgramSettings();
    EXPECT_TRUE(test::CommandsSent().empty());
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(deviceRecord()));
    EXPECT_FALSE(fs::exists(fs::path(platform::executableDirectory()) / kSettingsFileName));

    // Another start directory than the current one: that one is used.
    const fs::path other = fs::path(startDir) / "other";
    fs::create_directory(other);
    DeviceSettings stored = deviceRecord();
    stored.set(F::Weighting, 2);
    writeFile(other / kSettingsFileName, fileBytesOf(stored));
    DestroyWindow();
    StartDirectory = other.string();
    Settings = DeviceSettings{};
    CreateWindow();
    EXPECT_EQ(Settings.get(F::Weighting), 2u);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 2);

    Settings.set(F::Weighting, 1);
    DestroyWindow();
    EXPECT_EQ(readFile(other / kSettingsFileName)[0], 1);
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(deviceRecord()));
    StartDirectory = startDir;
}

TEST_F(SettingsWindowTest, TheLoaderTakesOnlyAnExactGoodFile) {
    DeviceSettings good = deviceRecord();
    good.set(F::StartMode, 3);
    good.set(F::ClockDay, 32);
    good.set(F::ClockHour, 24);
    good.set(F::AlwaysOne, 0);
    const Bytes goodBytes = fileBytesOf(good);
    auto with = [&](F field, uint32_t v) {
        DeviceSettings r = good;
        r.set(field, v);
        return fileBytesOf(r);
    };
    Bytes longer = goodBytes;
    longer.push_back(0);

    struct Case {
        const char *what;
        std::vector<std::pair<std::string, Bytes>> files;
        bool loaded;
    };
    const Case cases[] = {
        {"a good file", {{kSettingsFileName, goodBytes}}, true},
        {"39 bytes", {{kSettingsFileName, Bytes(goodBytes.begin(), goodBytes.end() - 1)}}, false},
        {"41 bytes", {{kSettingsFileName, longer}}, false},
        {"Weighting 3", {{kSettingsFileName, with(F::Weighting, 3)}}, false},
        {"LoggerStartLevel 10", {{kSettingsFileName, with(F::LoggerStartLevel, 10)}}, false},
        {"ClockYear 2101", {{kSettingsFileName, with(F::ClockYear, 2101)}}, false},
        {"DurationDays 10", {{kSettingsFileName, with(F::DurationDays, 10)}}, false},
        {"only a hidden file", {{".ustawienia.vtu", goodBytes}}, false},
        {"only other .vtu files", {{"inne.vtu", goodBytes}}, false},
        {"the good file among others", {{"inne.vtu", Bytes{1}}, {kSettingsFileName, goodBytes}}, true},
        {"no file", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RestartWith(c.files);
        EXPECT_TRUE(test::Dialogs().shown().empty());
        if (c.loaded) {
            DeviceSettings expected;
            std::copy(goodBytes.begin(), goodBytes.end(), expected.bytes.begin());
            expected.set(F::AlwaysOne, 1);
            EXPECT_EQ(Settings, expected);
            expectEditorShows(expected);
            EXPECT_EQ(form->ComboBox4->currentIndex(), 3);
        } else {
            EXPECT_EQ(Settings, DeviceSettings{});
            EXPECT_EQ(form->Edit7->text(), "0");
            EXPECT_EQ(form->DateTimePicker3->time(), QTime(8, 0, 0));
        }
    }

    // A folder of that name is no settings file.
    DestroyWindow();
    for (const auto &entry : fs::directory_iterator(startDir)) fs::remove_all(entry.path());
    fs::create_directory(settingsFile());
    Settings = DeviceSettings{};
    CreateWindow();
    EXPECT_EQ(Settings, DeviceSettings{});
}

TEST_F(SettingsWindowTest, ClosingWithoutADeviceWritesTheRecordAsItStands) {
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    DestroyWindow();
    Bytes expected(kSettingsFileSize, 0);
    expected[16] = 21;  // the logger start level moved from 20
    EXPECT_EQ(readFile(settingsFile()), expected);
}

// A write that exceeds the file-size limit fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    sighandler_t previous_;
};

TEST_F(SettingsWindowTest, AFailedSaveLeavesTheOldFileWhole) {
    Settings = deviceRecord();
    form->SaveSettingsFile();
    ASSERT_EQ(readFile(settingsFile()), fileBytesOf(deviceRecord()));

    Settings.set(F::Weighting, 2);
    {
        const FileSizeLimit full(20);
        form->SaveSettingsFile();
    }
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(deviceRecord()));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(startDir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kSettingsFileName}) << "no temporary file is left behind";

    form->SaveSettingsFile();
    EXPECT_EQ(readFile(settingsFile())[0], 2);
}

TEST_F(SettingsWindowTest, AnEmptySettingsReplyEndsTheLinkAndReachesNeitherDeviceNorFile) {
    RestartWith({{kSettingsFileName, fileBytesOf(deviceRecord())}});
    const Bytes fileBefore = readFile(settingsFile());
    const DeviceSettings loaded = Settings;
    vdosim_inject_fault(VDOSIM_FAULT_EMPTY_REPLY);  // the device is out of step

    Connect();

    EXPECT_EQ(form->Port->LinkState, LinkNone);
    ASSERT_EQ(test::Dialogs().shown().size(), 1u);
    EXPECT_EQ(test::Dialogs().shown()[0].title, "Niepoprawna odpowiedź");
    EXPECT_EQ(form->windowTitle(), "VtConf : Szukam urządzenia...");
    EXPECT_EQ(test::CommandsSent(), std::vector<uint32_t>{ReadSettings});
    const std::vector<uint32_t> sent = test::CommandsSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), uint32_t(WriteSettings)), 0) << "nothing was programmed";
    bool flushed = false;
    for (const vdosim_transfer &t : test::Transfers()) flushed |= t.kind == VDOSIM_FLUSH && t.pipe == kPipeIn;
    EXPECT_TRUE(flushed);
    EXPECT_EQ(Settings, loaded);
    expectEditorShows(loaded);
    EXPECT_EQ(readFile(settingsFile()), fileBefore);

    // "Odczytaj" on a connected device: the same bad reply changes nothing either.
    test::Dialogs().clear();
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    const DeviceSettings shown = Settings;
    vdosim_inject_fault(VDOSIM_FAULT_EMPTY_REPLY);
    form->ReadSettingsFromDevice();
    EXPECT_EQ(form->Port->LinkState, LinkNone);
    EXPECT_EQ(test::Dialogs().shown().size(), 1u);
    EXPECT_EQ(Settings, shown);

    DestroyWindow();
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(shown));
}

TEST_F(SettingsWindowTest, ADeviceRecordFailingTheFileCheckNeverReplacesAGoodFile) {
    RestartWith({{kSettingsFileName, fileBytesOf(deviceRecord())}});
    const Bytes good = readFile(settingsFile());
    DeviceSettings bad = deviceRecord();
    bad.set(F::LoggerStartLevel, 10);  // a level the file check refuses
    vdosim_set_settings(bad.bytes.data());

    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    ASSERT_TRUE(lastWritten()) << "the device is programmed as usual";
    EXPECT_EQ(Settings.get(F::LoggerStartLevel), 10u);
    EXPECT_EQ(readFile(settingsFile()), good);

    form->ProgramSettings();
    EXPECT_EQ(readFile(settingsFile()), good);
    DestroyWindow();
    EXPECT_EQ(readFile(settingsFile()), good);
}

TEST_F(SettingsWindowTest, AReadOnlyFolderWithAWritableFileGetsTheFileUpdated) {
    Settings = deviceRecord();
    form->SaveSettingsFile();
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(startDir, readOnly);
    Settings.set(F::Weighting, 2);
    Settings.set(F::StartHour, 23);
    {
        const WithoutDacOverride asOwner;
        ASSERT_FALSE(std::ofstream(fs::path(startDir) / "probe").is_open()) << "the folder takes no new file";
        form->SaveSettingsFile();
    }
    fs::permissions(startDir, fs::perms::owner_all);
    EXPECT_EQ(readFile(settingsFile()), fileBytesOf(Settings));
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(startDir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsWindowTest, RestoreAfterLiveSendsSettingsThenStopOnce) {
    ConnectAndRead();
    form->RestorePending = true;
    form->RtcTimer1Timer();
    form->RestoreAfterLive();

    EXPECT_EQ(test::CommandsSent(), (std::vector<uint32_t>{WriteSettings, DeviceControl}));
    bool stopSent = false;
    for (const vdosim_transfer &t : test::Transfers())
        if (t.kind == VDOSIM_WRITE && t.requested == 1) stopSent = t.data[0] == Stop;
    EXPECT_TRUE(stopSent);
    ASSERT_TRUE(lastWritten());
    EXPECT_EQ(lastWritten()->bytes, Settings.bytes);
    const QDate d = form->DateTimePicker4->date();
    EXPECT_EQ(Settings.get(F::ClockYear), uint32_t(d.year()));
    EXPECT_EQ(Settings.get(F::ClockSecond), uint32_t(form->DateTimePicker5->time().second()));
    EXPECT_FALSE(form->RestorePending);

    vdosim_log_clear();
    form->RestoreAfterLive();
    EXPECT_TRUE(test::Transfers().empty());
}

TEST_F(SettingsWindowTest, RestoreAfterLiveSendsNothingWithoutALink) {
    vdosim_log_clear();
    form->RestorePending = true;
    form->RestoreAfterLive();
    EXPECT_FALSE(form->RestorePending);
    EXPECT_TRUE(test::Transfers().empty());

    // The flag is spent: a later call on an open link sends nothing either.
    Connect();
    ASSERT_TRUE(form->Port && form->Port->LinkState == LinkOpen);
    vdosim_log_clear();
    form->RestoreAfterLive();
    EXPECT_TRUE(test::Transfers().empty());
}

TEST_F(SettingsWindowTest, RestoreAfterLiveStopsWhenTheWriteFails) {
    ConnectAndRead();
    form->RestorePending = true;
    vdosim_inject_fault(VDOSIM_FAULT_SHORT_PAYLOAD_WRITE);
    form->RestoreAfterLive();
    EXPECT_EQ(test::CommandsSent(), std::vector<uint32_t>{WriteSettings});
    EXPECT_FALSE(form->RestorePending);
}

TEST_F(SettingsWindowTest, ClosingInLiveModeRestoresBeforeThePortCloses) {
    ConnectAndRead();
    form->RestorePending = true;
    DestroyWindow();
    EXPECT_EQ(test::CommandsSent(), (std::vector<uint32_t>{WriteSettings, DeviceControl}));
}

TEST_F(SettingsWindowTest, ClosingAfterLeavingLiveModeSendsNothing) {
    ConnectAndRead();
    DestroyWindow();
    EXPECT_TRUE(test::CommandsSent().empty());
}

}  // namespace
}  // namespace vt
