// A drop-down as a screen reader reads it: named for what it chooses, by its
// own name or its label's, with the current choice as its value, and the
// list it opens named the same.

#include "kit/choice_box.h"

#include "support/widgets/choice_user.h"
#include "support/widgets/gui_wait.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

TEST(ChoiceBox, IsNamedForWhatItChoosesAndItsChoiceIsItsValue) {
    struct Case {
        const char* what;
        QString accessibleName;
        QString label;
        QString name;
    };
    for (const Case& c : {Case{"its own name", QStringLiteral("Sort"), QString(), QStringLiteral("Sort")},
                          Case{"its label", QString(), QStringLiteral("Streaming quality"),
                               QStringLiteral("Streaming quality")},
                          Case{"neither: its choice, as Qt reads one", QString(), QString(),
                               QStringLiteral("Original quality")}}) {
        SCOPED_TRACE(c.what);
        QWidget form;
        auto* rows = new QFormLayout(&form);
        auto* box = new ChoiceBox(&form);
        box->addItems({QStringLiteral("Original quality"), QStringLiteral("MP3 · 192 kbps")});
        if (!c.accessibleName.isEmpty()) box->setAccessibleName(c.accessibleName);
        if (c.label.isEmpty()) {
            rows->addRow(box);
        } else {
            auto* label = new QLabel(c.label, &form);
            label->setBuddy(box);
            rows->addRow(label, box);
        }
        form.show();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::ComboBox);
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        EXPECT_EQ(read->text(QAccessible::Value), "Original quality");
        box->setCurrentIndex(1);
        EXPECT_EQ(read->text(QAccessible::Name), c.accessibleName.isEmpty() && c.label.isEmpty()
                                                     ? QStringLiteral("MP3 · 192 kbps")
                                                     : c.name);
        EXPECT_EQ(read->text(QAccessible::Value), "MP3 · 192 kbps");

        // Opened by the screen reader's first action; its list carries the name.
        ASSERT_TRUE(read->actionInterface());
        const QStringList actions = read->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.front(), QAccessibleActionInterface::showMenuAction());
        read->actionInterface()->doAction(actions.front());
        processEvents();
        EXPECT_TRUE(box->view()->isVisible());
        EXPECT_TRUE(read->state().expanded);
        EXPECT_EQ(box->view()->accessibleName(), read->text(QAccessible::Name));
        box->hidePopup();
    }
}

TEST(ChoiceBox, TakesTheWheelOnlyWithTheFocusAndElseTheScrollingPageDoes) {
    // A page taller than its view, a drop-down in it, the pointer on the
    // drop-down while the wheel turns down.
    QScrollArea page;
    page.resize(300, 200);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    auto* box = new ChoiceBox(content);
    box->addItems({QStringLiteral("Original Order"), QStringLiteral("Album"), QStringLiteral("Artist")});
    rows->addWidget(box);
    rows->addSpacing(1000);
    page.setWidget(content);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.isVisible(); }));
    auto turnDown = [&] {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As from the window system (sendEvent would make it a program's
        // own event): only those go on to the parent when left.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(box, &wheel);
    };
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    box->clearFocus();
    ASSERT_FALSE(box->hasFocus());

    turnDown();
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_GT(page.verticalScrollBar()->value(), 0);

    // Focused (clicked or tabbed to), the wheel steps through its choices.
    page.activateWindow();
    box->setFocus();
    ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
    const int scrolled = page.verticalScrollBar()->value();
    turnDown();
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(page.verticalScrollBar()->value(), scrolled);
}

// Every way a person makes a choice takes it, the same choice again keeps
// it, and once closed the list holds the choice as its selected item, not as
// a current one (which a reader would take for the focus).
TEST(ChoiceBox, TakesAChoiceMadeEveryWayAndKeepsItWhenTheSameIsChosenAgain) {
    for (const ChoiceWay way : everyChoiceWay) {
        SCOPED_TRACE(std::string(describe(way)));
        QWidget form;
        auto* rows = new QVBoxLayout(&form);
        auto* box = new ChoiceBox(&form);
        box->addItems({QStringLiteral("Original Order"), QStringLiteral("Album"), QStringLiteral("Artist")});
        rows->addWidget(box);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        std::vector<int> activated;
        QObject::connect(box, &QComboBox::activated, box, [&](int index) { activated.push_back(index); });

        for (const int index : {2, 1, 1}) {
            SCOPED_TRACE(index);
            activated.clear();
            ASSERT_TRUE(choose(*box, index, way));
            processEvents();
            EXPECT_EQ(box->currentIndex(), index);
            EXPECT_EQ(box->currentText(), box->itemText(index));
            // The open list takes one choice; the closed drop-down's keys and
            // the wheel take each one they pass, and none when it stays.
            const bool fromList = way == ChoiceWay::clickInList || way == ChoiceWay::returnInList ||
                                  way == ChoiceWay::enterInList;
            if (fromList) {
                EXPECT_EQ(activated, std::vector<int>{index});
            } else if (!activated.empty()) {
                EXPECT_EQ(activated.back(), index);
            }
            QItemSelectionModel& closed = *box->view()->selectionModel();
            EXPECT_FALSE(closed.currentIndex().isValid()) << "a closed list has no current item";
            const QModelIndexList selected = closed.selectedIndexes();
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.front().row(), index);
        }
    }
}

} // namespace
} // namespace sorvalind::test
