// Renders the application icon's SVG into the PNG sizes of the desktop's icon theme.
// Usage: loomstep_icon_render ICON.svg OUTDIR SIZE...  ->  OUTDIR/SIZExSIZE/apps/NAME.png

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ICON.svg OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    // Made only after the argument check, and before any painting.
    QGuiApplication App(argc, argv);
    const QString Source = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer Renderer(Source);
    if (!Renderer.isValid()) {
        std::fprintf(stderr, "%s: not a valid SVG picture\n", argv[1]);
        return 1;
    }
    const QString Name = QStringLiteral("org.loomstep.Loomstep.png");
    for (int I = 3; I < argc; ++I) {
        // toInt gives 0 for text that is not a number, so such an argument fails the next check
        // and ends with 2.
        const int Size = QString::fromLatin1(argv[I]).toInt();
        if (Size <= 0) return 2;
        QImage Picture(Size, Size, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so parts the SVG leaves unpainted stay clear.
        Picture.fill(Qt::transparent);
        QPainter Painter(&Picture);
        // With no target rectangle, the SVG is scaled to the whole Size x Size image.
        Renderer.render(&Painter);
        Painter.end();
        // For OUTDIR out and size 48 this gives out/48x48/apps.
        const QString Folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(Size);
        // mkpath also succeeds when the folder exists. On a failure, the sizes already written
        // stay on disk.
        if (!QDir().mkpath(Folder) || !Picture.save(Folder + QLatin1Char('/') + Name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(Folder));
            return 1;
        }
    }
    return 0;
}
