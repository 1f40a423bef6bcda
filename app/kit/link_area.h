#pragma once
// A link over content that draws itself (a cover, a title). While linked it
// is a button: Tab reaches it, a click, Return, Enter or Space presses it, a
// ring shows its focus, and a screen reader reads it as a link with a Press
// action. Unlinked it is only its content: out of Tab's way, deaf to clicks,
// and to a screen reader a link that is unavailable, without actions. It is
// a link to the reader from its first appearance either way: Qt has no
// event that tells a reader of a new role, so a reader that met it as
// something else would keep reading it so.
//
// GUI thread only.

#include <QAbstractButton>

class QLabel;

namespace sorvalind {

class LinkArea final : public QAbstractButton {
    Q_OBJECT
public:
    // `content` becomes the area's child and fills it; the ring follows its
    // outline with the corner `radius`.
    LinkArea(QWidget* content, qreal radius, QWidget* parent = nullptr);
    // A link over a line of text: `text` becomes the area's child and fills
    // it; the ring lies around the words it shows, never over them.
    explicit LinkArea(QLabel* text, QWidget* parent = nullptr);

    void setLinked(bool linked);
    bool isLinked() const noexcept { return linked_; }
    QWidget* content() const noexcept { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    LinkArea(QWidget* content, QWidget* parent);

    QWidget* content_;
    bool linked_ = false;
};

} // namespace sorvalind
