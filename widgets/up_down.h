// Up and down arrow buttons bound to a line edit holding a whole number.
// A click writes the next number into the edit and emits positionChanged,
// which the owner treats as the user's edit of that field.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vt {

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget *parent = nullptr);

    void setAssociate(QLineEdit *edit);
    QLineEdit *associate() const { return associate_; }
    void setRange(int min, int max);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setWrap(bool wrap) { wrap_ = wrap; }
    bool wrap() const { return wrap_; }
    // The number the edit holds, or the last position when its text is no number.
    int position() const;

    void stepUp() { stepBy(1); }
    void stepDown() { stepBy(-1); }

signals:
    void positionChanged(int position);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void stepBy(int delta);

    QLineEdit *associate_ = nullptr;
    QToolButton *up_;
    QToolButton *down_;
    int min_ = 0;
    int max_ = 100;
    bool wrap_ = false;
    int position_ = 0;
};

}  // namespace vt
