// The device clock: the clock tab follows the PC clock, and every settings
// write carries it; the restore that ends a live mode.
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QTime>
#include <QTimeEdit>

#include "calibration/live_ops.h"
#include "protocol/command_exchange.h"
#include "protocol/settings_rules.h"
#include "shell/vt_cmd.h"

namespace vt {

void TVtConfMainForm::RtcTimer1Timer() {
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker4->setDate(now.date());
    DateTimePicker5->setTime(now.time());
}

ClockValue TVtConfMainForm::CurrentClock() const {
    const QDate d = DateTimePicker4->date();
    const QTime t = DateTimePicker5->time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

void TVtConfMainForm::FillClockFields(DeviceSettings &record) const { setClockFields(record, CurrentClock()); }

void TVtConfMainForm::RestoreAfterLive() {
    LevelHistoryFreeze();  // live mode ends here: the history keeps what it has
    if (!RestorePending) return;
    RestorePending = false;
    if (!portLinkOpen(Port)) return;
    restoreDeviceSettings(*Port, Settings, CurrentClock());
}

}  // namespace vt
