// The platform layer's message boxes with Qt's Polish texts: "Tak" and "Nie",
// and Enter on the question's default button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/qt_dialogs.h"
#include "platform/qt_texts.h"

namespace vt {
namespace {

TEST(PolishTexts, AMessageBoxReadsTakAndNie) {
    ASSERT_TRUE(platform::installPolishQtTexts()) << "Qt's Polish translation (qt6-translations-l10n)";
    platform::QtDialogs dialogs;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton *b : box->buttons()) buttons << b->text().remove('&');
        box->button(QMessageBox::No)->click();
    });
    const platform::MsgAnswer answer = dialogs.messageBox(nullptr, "Procedura kalibracji", "Czy?",
                                                          platform::MsgIcon::Question, platform::MsgButtons::YesNo);
    EXPECT_EQ(answer, platform::MsgAnswer::No);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Nie", "Tak"}));

    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            buttons = QStringList{box->button(QMessageBox::Ok)->text().remove('&')}, box->accept();
    });
    dialogs.messageBox(nullptr, "Niepoprawna odpowiedź", "...", platform::MsgIcon::None, platform::MsgButtons::Ok);
    EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST(PolishTexts, EnterTakesTheQuestionsDefaultButton) {
    struct Case {
        platform::MsgButtons buttons;
        platform::MsgAnswer onEnter;
    };
    const Case cases[] = {{platform::MsgButtons::YesNo, platform::MsgAnswer::Yes},
                          {platform::MsgButtons::YesNoDefaultNo, platform::MsgAnswer::No}};
    platform::QtDialogs dialogs;
    for (const Case &c : cases) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = true;
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        EXPECT_EQ(dialogs.messageBox(nullptr, "Formatowanie pamięci", "?", platform::MsgIcon::Question, c.buttons),
                  c.onEnter);
        EXPECT_TRUE(seen);
    }
}

}  // namespace
}  // namespace vt
