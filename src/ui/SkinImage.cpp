/*
 * Turns skin file bytes into an image, held as an SVG renderer or a raster depending on the name's
 * ending. A set svg_ marks the vector case, on which Paint and NaturalSize branch; Render goes
 * through Paint.
 */
#include "SkinImage.h"

#include "SkinResources.h"

#include <QPainter>
#include <QSvgRenderer>

namespace nimbra::ui {

SkinImage::~SkinImage() = default;

std::shared_ptr<SkinImage> SkinImage::Load(const QString& name) {
    const std::optional<QByteArray> bytes = ReadSkinFile(name);
    if (!bytes) {
        return nullptr;
    }
    return FromBytes(*bytes, name);
}

std::shared_ptr<SkinImage> SkinImage::FromBytes(const QByteArray& bytes, const QString& name) {
    std::shared_ptr<SkinImage> image(new SkinImage());
    if (name.endsWith(u".svg", Qt::CaseInsensitive)) {
        image->svg_ = std::make_unique<QSvgRenderer>(bytes);
        if (!image->svg_->isValid()) {
            return nullptr;
        }
        return image;
    }
    // The format is detected from the bytes, not from the name.
    if (!image->raster_.loadFromData(bytes) || image->raster_.isNull()) {
        return nullptr;
    }
    return image;
}

void SkinImage::Paint(QPainter& painter, const QRectF& target) const {
    if (svg_) {
        svg_->render(&painter, target);
        return;
    }
    // Save and restore keep the smoothing hint from staying on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, raster_);
    painter.restore();
}

QSize SkinImage::NaturalSize() const {
    return svg_ ? svg_->defaultSize() : raster_.size();
}

QImage SkinImage::Render(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show through wherever the picture is
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace nimbra::ui
