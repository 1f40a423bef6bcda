#pragma once
// Stands between an item view and its delegate and counts what the view
// asks of it: size hints and painted rows. Everything else goes to the
// view's own delegate. GUI thread only.

#include <QAbstractItemView>
#include <QStyledItemDelegate>

#include <set>

namespace sorvalind::bench {

class CountingDelegate : public QStyledItemDelegate {
public:
    CountingDelegate(QAbstractItemView& view) : QStyledItemDelegate(&view), inner_(view.itemDelegate()) {
        view.setItemDelegate(this);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++paints;
        paintedRows.insert(index.row());
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++sizeHints;
        return inner_->sizeHint(option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        return inner_->helpEvent(event, view, option, index);
    }

    void reset() {
        paints = 0;
        sizeHints = 0;
        paintedRows.clear();
    }

    mutable std::size_t paints = 0;
    mutable std::size_t sizeHints = 0;
    mutable std::set<int> paintedRows;

private:
    QAbstractItemDelegate* inner_;
};

} // namespace sorvalind::bench
