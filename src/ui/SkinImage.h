#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QSvgRenderer;

namespace nimbra::ui {

// An image of the skin: SVG (drawn sharp at any size) or a raster format Qt reads (PNG above
// all). Loaded from the current skin source by its archive name.
class SkinImage {
public:
    ~SkinImage();
    // Null when the file is missing or is no image.
    static std::shared_ptr<SkinImage> Load(const QString& name);
    static std::shared_ptr<SkinImage> FromBytes(const QByteArray& bytes, const QString& name);

    // Draws the image stretched over `target`.
    void Paint(QPainter& painter, const QRectF& target) const;
    QSize NaturalSize() const;
    // The image rendered at `size` (device-independent pixels).
    QImage Render(const QSize& size) const;

private:
    SkinImage() = default;
    QImage raster_;
    std::unique_ptr<QSvgRenderer> svg_;
};

} // namespace nimbra::ui
