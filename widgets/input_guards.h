// Two event filters that keep the mouse wheel and a busy tab control from
// changing what the user did not mean to change.
#pragma once

#include <QObject>

class QWidget;

namespace vt {

// Takes user input (mouse presses, the wheel, keys) away from a widget and
// everything in it, without the greyed look of QWidget::setEnabled: the status
// poll takes it from the tab control once a second, and the page must not flash.
class TInputGate : public QObject {
public:
    explicit TInputGate(QWidget *guarded);
    void setInputEnabled(bool on);
    bool inputEnabled() const { return enabled_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *guarded_;
    bool enabled_ = true;
};

// The wheel changes a field only while that field has the keyboard focus, and
// never gives a field the focus; over a tab bar it never changes the tab.
class TWheelGuard : public QObject {
public:
    explicit TWheelGuard(QObject *parent) : QObject(parent) {}
    void guardField(QWidget *field);  // the field and the widgets Qt builds inside it
    void guardTabBar(QWidget *tabBar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace vt
