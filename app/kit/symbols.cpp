#include "kit/symbols.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace sorvalind {

namespace {

QString resourcePath(const QString& name) {
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// Draws at whatever size the icon is asked for, so the symbol stays sharp
// in a menu, a toolbar and a large header alike.
class SymbolEngine final : public QIconEngine {
public:
    SymbolEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, symbolPixmap(name_, rect.size(), colorFor(mode), ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return symbolPixmap(name_, size, colorFor(mode));
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return symbolPixmap(name_, size, colorFor(mode), scale);
    }
    QIconEngine* clone() const override { return new SymbolEngine(name_, color_); }
    QString key() const override { return QStringLiteral("sorvalind-symbol"); }
    bool isNull() override { return !hasSymbol(name_); }

private:
    QColor colorFor(QIcon::Mode mode) const {
        if (mode != QIcon::Disabled) return color_;
        QColor faded = color_;
        faded.setAlphaF(color_.alphaF() * 0.35);
        return faded;
    }

    QString name_;
    QColor color_;
};

struct SymbolKey {
    QString name;
    QSize pixels;
    qreal ratio;
    quint64 color;
    bool operator==(const SymbolKey&) const = default;
    friend size_t qHash(const SymbolKey& key, size_t seed) noexcept {
        return qHashMulti(seed, key.name, key.pixels.width(), key.pixels.height(), key.ratio, key.color);
    }
};

} // namespace

bool hasSymbol(const QString& name) {
    if (name.isEmpty()) return false;
    // The symbols are built into the program: asked once each, as every icon
    // asks again whenever it paints.
    static QHash<QString, bool> known;
    if (const auto found = known.constFind(name); found != known.constEnd()) return *found;
    const bool exists = QFile::exists(resourcePath(name));
    known.insert(name, exists);
    return exists;
}

QPixmap symbolPixmap(const QString& name, QSize size, const QColor& color, qreal devicePixelRatio) {
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    // Parsing and rendering the drawing costs far more than a look-up, and
    // icons and placeholders ask for the same few sizes on every paint. The
    // look-up goes through a key of plain values: building a text key on
    // every paint cost as much as drawing the pixmap. QPixmapCache may
    // still drop a pixmap, so a key it no longer knows is drawn again.
    // GUI thread only, as pixmaps are.
    static QHash<SymbolKey, QPixmapCache::Key> known;
    SymbolKey key{name, pixels, devicePixelRatio, quint64(color.rgba64())};
    const auto found = known.constFind(key);
    if (QPixmap cached; found != known.cend() && QPixmapCache::find(*found, &cached)) return cached;
    QPixmap pixmap(pixels.expandedTo(QSize(1, 1)));
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name));
    if (renderer.isValid() && !size.isEmpty()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's proportions, centred in the square asked for.
        QSizeF drawn = renderer.defaultSize();
        drawn.scale(QSizeF(pixels), Qt::KeepAspectRatio);
        const QRectF target((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2,
                            drawn.width(), drawn.height());
        renderer.render(&painter, target);
        // The drawings are black: keep their coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Bounded like the cache itself: the keys of long-gone pixmaps go.
    if (known.size() >= 4096) known.clear();
    known.insert(std::move(key), QPixmapCache::insert(pixmap));
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color) {
    if (!hasSymbol(name)) return QIcon();
    return QIcon(new SymbolEngine(name, color));
}

QIcon selectableSymbolIcon(const QString& name, const QColor& color, QSize size) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(symbolPixmap(name, size, color, ratio), QIcon::Normal);
        icon.addPixmap(symbolPixmap(name, size, Qt::white, ratio), QIcon::Selected);
    }
    return icon;
}

} // namespace sorvalind
