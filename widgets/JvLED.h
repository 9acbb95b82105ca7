// A small round lamp with an on and an off colour; its hint is the tooltip.
#pragma once

#include <QColor>
#include <QWidget>

namespace vt {

class TJvLED : public QWidget {
public:
    static constexpr int kDefaultSize = 17;

    explicit TJvLED(QWidget *parent = nullptr);

    void setStatus(bool on);
    bool status() const { return status_; }

    void setColorOn(const QColor &c);
    void setColorOff(const QColor &c);
    QColor colorOn() const { return colorOn_; }
    QColor colorOff() const { return colorOff_; }

    QSize sizeHint() const override { return {kDefaultSize, kDefaultSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool status_ = false;
    QColor colorOn_{Qt::green};
    QColor colorOff_{Qt::gray};
};

}  // namespace vt
