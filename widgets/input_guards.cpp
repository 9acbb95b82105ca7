#include "widgets/input_guards.h"

#include <QApplication>
#include <QEvent>
#include <QTabBar>
#include <QWidget>

namespace vt {

namespace {

// What a user does to a control. Releases pass, so that nothing pressed
// before the gate closed stays pressed.
bool isUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return true;
    default: return false;
    }
}

constexpr char kGuardedProperty[] = "vtWheelGuarded";

}  // namespace

TInputGate::TInputGate(QWidget *guarded) : QObject(guarded), guarded_(guarded) {}

void TInputGate::setInputEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Input reaches the page's inner widgets, and keys the focused one, so the
    // gate watches the whole application while it is closed.
    if (!qApp) return;
    if (on)
        qApp->removeEventFilter(this);
    else
        qApp->installEventFilter(this);
}

bool TInputGate::eventFilter(QObject *watched, QEvent *event) {
    if (enabled_ || !isUserInput(event->type()) || !watched->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(watched);
    return w == guarded_ || guarded_->isAncestorOf(w);
}

void TWheelGuard::guardField(QWidget *field) {
    QList<QWidget *> all = field->findChildren<QWidget *>();
    all.prepend(field);
    for (QWidget *w : all) {
        if (w->window() != field->window()) continue;  // a drop-down list scrolls as it likes
        // A wheel would otherwise give the focus first and then change the value.
        if ((w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        w->setProperty(kGuardedProperty, true);
        w->installEventFilter(this);
    }
}

void TWheelGuard::guardTabBar(QWidget *tabBar) {
    tabBar->setProperty(kGuardedProperty, true);
    tabBar->installEventFilter(this);
}

bool TWheelGuard::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(watched);
    if (qobject_cast<QTabBar *>(w)) return true;
    // The field itself or the inner widget that holds its focus.
    for (QWidget *f = w; f && f->property(kGuardedProperty).toBool(); f = f->parentWidget())
        if (f->hasFocus()) return false;
    return true;
}

}  // namespace vt
