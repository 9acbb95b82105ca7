// Our own widgets on the real main window: the busy bar runs only while it is
// shown and active; the wheel guard keeps the wheel off the tab row and off a
// field without the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <functional>

#include "tests/support/layout_fixture.h"
#include "widgets/JvWaitingGradient.h"

namespace vt {
namespace {

using Form = TVtConfMainForm;
using test::ConnectedLayoutTest;
using test::LayoutTest;

TEST_F(LayoutTest, BusyBarRunsOnlyWhileShownAndActive) {
    form->show();
    form->SetActiveTab(3);
    TJvWaitingGradient *bar = form->JvWaitingGradient1;
    bar->setActive(true);
    EXPECT_FALSE(bar->running()) << "hidden";
    bar->show();
    EXPECT_TRUE(bar->running());
    bar->setActive(false);
    EXPECT_FALSE(bar->running());
    bar->setActive(true);
    bar->hide();
    EXPECT_FALSE(bar->running());
}

// One notch of a real mouse wheel over the middle of `w`, delivered as the
// window system delivers it (to the innermost widget there, spontaneous).
void wheelOver(QWidget *w) {
    const QPoint middle = w->rect().center();
    QWidget *target = w->childAt(middle);
    if (!target) target = w;
    const QPointF pos = target->mapFrom(w, middle);
    QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

void focusOn(Form &f, QWidget *w) {
    f.show();
    f.activateWindow();
    QApplication::setActiveWindow(&f);
    w->setFocus(Qt::OtherFocusReason);
}

TEST_F(ConnectedLayoutTest, TheWheelOnTheTabRowNeverChangesTheTab) {
    QTabBar *bar = form->PageControl1->tabBar();
    focusOn(*form, bar);
    vdosim_log_clear();
    for (int notch = 0; notch < 3; ++notch) wheelOver(bar);
    EXPECT_EQ(form->ActiveTab(), 0);
    EXPECT_EQ(form->PreviousTabIndex, 0);
    EXPECT_EQ(vdosim_log_count(), 0) << "no tab entry ran";
    EXPECT_TRUE(test::Dialogs().shown().empty());
}

TEST_F(ConnectedLayoutTest, TheWheelChangesAFieldOnlyWhileItHasTheFocus) {
    focusOn(*form, form->Button2);
    struct Field {
        const char *name;
        QWidget *widget;
        std::function<QString()> value;
    };
    const Field fields[] = {
        {"ComboBox1", form->ComboBox1, [this] { return form->ComboBox1->currentText(); }},
        {"ComboBox12", form->ComboBox12, [this] { return form->ComboBox12->currentText(); }},
        {"DateTimePicker3", form->DateTimePicker3, [this] { return form->DateTimePicker3->time().toString(); }},
        {"DateTimePicker2", form->DateTimePicker2, [this] { return form->DateTimePicker2->time().toString(); }},
        {"Edit7", form->Edit7, [this] { return form->Edit7->text(); }},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        const QString before = f.value();
        wheelOver(f.widget);
        EXPECT_EQ(f.value(), before);
        EXPECT_FALSE(f.widget->hasFocus()) << "the wheel gives no focus";
        EXPECT_FALSE(form->Button3->isEnabled()) << "no edit";
    }
    // With the focus the wheel works as usual.
    focusOn(*form, form->ComboBox1);
    ASSERT_TRUE(form->ComboBox1->hasFocus());
    const int item = form->ComboBox1->currentIndex();
    wheelOver(form->ComboBox1);
    EXPECT_EQ(form->ComboBox1->currentIndex(), item + 1);
    EXPECT_TRUE(form->Button3->isEnabled());
}

}  // namespace
}  // namespace vt
