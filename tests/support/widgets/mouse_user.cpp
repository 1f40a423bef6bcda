/*
 * Clicks the centre of a button that is shown only for the click, so the last input is a mouse
 * press; the button is destroyed on return.
 */
#include "support/widgets/mouse_user.h"

#include <QPushButton>
#include <QString>
#include <QTest>

namespace sorvalind::test {

void clickElsewhere() {
    QPushButton elsewhere(QStringLiteral("Elsewhere"));
    elsewhere.show();
    (void)QTest::qWaitForWindowExposed(&elsewhere);
    QTest::mouseClick(&elsewhere, Qt::LeftButton, Qt::NoModifier, elsewhere.rect().center());
}

} // namespace sorvalind::test
