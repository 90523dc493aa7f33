// Build tool: renders the SVG icon to PNG files of the sizes desktops look for,
// OUT/<n>x<n>/apps/NAME.png.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Set before QGuiApplication is built, so the offscreen platform is used and rendering needs
    // no display or window system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least five arguments are needed: the program, the SVG, the output folder, the name and
    // one or more sizes.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTDIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    for (const QString &sizeText : args.mid(4)) {
        const int size = sizeText.toInt();
        // Text that is not a number turns into 0 and is refused, as is any size outside 8..1024.
        // The tool stops with status 2, and PNGs already written for earlier sizes stay on disk.
        if (size < 8 || size > 1024)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first; areas the SVG leaves
        // undrawn stay transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no target rectangle, the SVG is scaled to the painter's whole device, which is the
        // square image.
        svg.render(&painter);
        // Painting has to be finished before the image is saved.
        painter.end();
        // For example, OUTDIR "out" and size 48 give out/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        if (!QDir().mkpath(dir) || !image.save(dir + u'/' + args.at(3) + QStringLiteral(".png"))) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
