#pragma once
// A push button with a symbol and a label that, where its row lacks room,
// shows its symbol alone. Its text stays as it is while the label hides:
// Qt tells a screen reader of a new name on every new text, so a header that
// cleared and restored the text while it measured what fits would have the
// reader hear the same name again on each layout pass.
//
// GUI thread only.

#include <QPushButton>

namespace sorvalind {

class SymbolLabelButton final : public QPushButton {
    Q_OBJECT

public:
    SymbolLabelButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    bool isLabelShown() const noexcept { return labelShown_; }
    void setLabelShown(bool shown);

    // Qt's least size is this too.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool labelShown_ = true;
};

} // namespace sorvalind
