// Busy bar painting and its sweep timer.
#include "widgets/JvWaitingGradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace vt {

TJvWaitingGradient::TJvWaitingGradient(QWidget *parent) : QWidget(parent), timer_(new QTimer(this)) {
    startColor_ = palette().color(QPalette::Button);
    timer_->setInterval(kDefaultIntervalMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { step(); });
}

void TJvWaitingGradient::setActive(bool on) {
    active_ = on;
    updateTimer();
    update();
}

bool TJvWaitingGradient::running() const { return timer_->isActive(); }

void TJvWaitingGradient::setGradientWidth(int px) {
    gradientWidth_ = qMax(1, px);
    update();
}

void TJvWaitingGradient::setStartColor(const QColor &c) {
    startColor_ = c;
    update();
}

void TJvWaitingGradient::setEndColor(const QColor &c) {
    endColor_ = c;
    update();
}

void TJvWaitingGradient::setInterval(int ms) { timer_->setInterval(ms); }

int TJvWaitingGradient::interval() const { return timer_->interval(); }

void TJvWaitingGradient::showEvent(QShowEvent *) { updateTimer(); }

void TJvWaitingGradient::hideEvent(QHideEvent *) { updateTimer(); }

void TJvWaitingGradient::updateTimer() {
    if (active_ && isVisible()) {
        if (!timer_->isActive()) timer_->start();
    } else {
        timer_->stop();
    }
}

void TJvWaitingGradient::step() {
    // The band enters at the left edge and leaves fully past the right one.
    offset_ += kStepPixels;
    if (offset_ > width() + gradientWidth_) offset_ = 0;
    update();
}

void TJvWaitingGradient::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), startColor_);
    if (!active_) return;
    const int left = offset_ - gradientWidth_;
    QLinearGradient band(left, 0, offset_, 0);
    band.setColorAt(0.0, startColor_);
    band.setColorAt(0.5, endColor_);
    band.setColorAt(1.0, startColor_);
    p.fillRect(QRect(left, 0, gradientWidth_, height()), band);
}

}  // namespace vt
