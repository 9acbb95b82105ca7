// Busy bar: a colour band that sweeps from left to right while active.
// Its timer runs only while the bar is both visible and active.
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace vt {

class TJvWaitingGradient : public QWidget {
public:
    static constexpr int kDefaultGradientWidth = 100;
    static constexpr int kDefaultIntervalMs = 30;
    static constexpr int kStepPixels = 3;

    explicit TJvWaitingGradient(QWidget *parent = nullptr);

    void setActive(bool on);
    bool active() const { return active_; }
    // The sweep timer is running (visible and active).
    bool running() const;

    void setGradientWidth(int px);
    int gradientWidth() const { return gradientWidth_; }
    void setStartColor(const QColor &c);
    void setEndColor(const QColor &c);
    QColor startColor() const { return startColor_; }
    QColor endColor() const { return endColor_; }
    void setInterval(int ms);
    int interval() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();
    void step();

    QTimer *timer_;
    bool active_ = false;
    int gradientWidth_ = kDefaultGradientWidth;
    int offset_ = 0;
    QColor startColor_;
    QColor endColor_{128, 0, 0};  // maroon
};

}  // namespace vt
