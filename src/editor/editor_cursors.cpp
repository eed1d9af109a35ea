/*
 * Draws the editor's tool cursors with QPainter on transparent 32×32 pixmaps and gives each one a
 * hot spot. Outlined strokes every shape twice, so each outline gets a white halo. ToolCursor
 * builds a cursor on its first request and keeps it in a static per-enum cache, so later calls
 * return a reference to the same object.
 */
#include "editor_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <functional>
#include <optional>

namespace loomstep {

namespace {

// Every shape is drawn twice, white and wide under black and thin, so it shows on any picture.
void Outlined(QPainter& P, const std::function<void()>& Draw)
{
    P.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    Draw();
    P.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    Draw();
}

QCursor Make(TToolCursor Which)
{
    QPixmap Map(32, 32);
    Map.fill(Qt::transparent);
    QPainter P(&Map);
    // With antialiasing off every stroke lands on whole pixels, so the thin black line sits inside
    // the wide white one instead of blending into grey.
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setBrush(Qt::NoBrush);
    // Each case moves the hot spot to the pixel that acts: the pipette's tip, the bucket's spout,
    // the crosshair's centre or the lens's centre. A case that sets nothing leaves it at the
    // top-left corner.
    QPoint Hot(0, 0);
    auto Magnifier = [&](bool Plus) {
        Outlined(P, [&] {
            P.drawEllipse(QRect(2, 2, 14, 14));
            P.drawLine(14, 14, 22, 22);
            P.drawLine(6, 9, 12, 9);
            if (Plus) P.drawLine(9, 6, 9, 12);
        });
        Hot = {9, 9};
    };
    switch (Which) {
    case TToolCursor::tcPipette:
        Outlined(P, [&] {
            P.drawLine(1, 20, 12, 9);
            P.drawLine(3, 20, 13, 10);
            P.drawRect(QRect(12, 4, 6, 6));
            P.drawLine(16, 2, 20, 6);
        });
        Hot = {1, 20};
        break;
    case TToolCursor::tcFill:
    case TToolCursor::tcGradFill: {
        Outlined(P, [&] {
            P.drawPolygon(QPolygon({QPoint(8, 4), QPoint(17, 13), QPoint(10, 20), QPoint(1, 11)}));
            P.drawLine(17, 13, 19, 19);
        });
        if (Which == TToolCursor::tcGradFill)
            for (int I = 0; I < 8; ++I) P.fillRect(QRect(11 + I * 2, 24, 2, 5), QColor::fromHsv(0, 0, 255 - I * 32));
        Hot = {19, 20};
        break;
    }
    case TToolCursor::tcZoomIn: Magnifier(true); break;
    case TToolCursor::tcZoomOut: Magnifier(false); break;
    case TToolCursor::tcCross:
        Outlined(P, [&] {
            P.drawLine(15, 4, 15, 12);
            P.drawLine(15, 18, 15, 26);
            P.drawLine(4, 15, 12, 15);
            P.drawLine(18, 15, 26, 15);
        });
        Hot = {15, 15};
        break;
    case TToolCursor::tcAirbrush:
        Outlined(P, [&] {
            P.drawRect(QRect(8, 10, 10, 6));
            P.drawLine(18, 13, 24, 13);
            P.drawLine(12, 16, 12, 22);
        });
        for (QPoint D : {QPoint(2, 10), QPoint(4, 14), QPoint(1, 16), QPoint(5, 11), QPoint(3, 18)})
            P.fillRect(QRect(D, QSize(1, 1)), Qt::black);
        Hot = {3, 14};
        break;
    }
    P.end();
    // The hot spot is given in pixmap pixels, so it must lie inside the 32×32 map.
    return QCursor(Map, Hot.x(), Hot.y());
}

}  // namespace

const QCursor& ToolCursor(TToolCursor Which)
{
    // There is one slot per TToolCursor value, and the enum's underlying value indexes it
    // directly. A slot is filled only while empty and never reassigned, so the returned references
    // stay valid for the program's life.
    static std::array<std::optional<QCursor>, 7> Cache;
    auto& C = Cache[std::size_t(Which)];
    if (!C) C = Make(Which);
    return *C;
}

}  // namespace loomstep
