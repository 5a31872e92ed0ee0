// iconart <name> <width> <height> <output.png|output.gif>
// Draws one of the interface's icons, or the busy spinner when the output is a GIF.
#include "drawings.h"
#include "gifwriter.h"

#include <QString>

#include <cstdio>

// Exits with 2 for a wrong argument count, 1 when drawing or writing fails and 0 on success.
int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: iconart <name> <width> <height> <output.png|output.gif>\n");
        return 2;
    }
    const QString name = QString::fromUtf8(argv[1]);
    // Text that is not a number turns into 0, which then shows up in the size of the error
    // messages.
    const QSize size(QString::fromUtf8(argv[2]).toInt(), QString::fromUtf8(argv[3]).toInt());
    const QString output = QString::fromUtf8(argv[4]);

    // The suffix match is case-sensitive: "a.GIF" goes down the icon path below and is saved as
    // PNG data.
    if (output.endsWith(QLatin1String(".gif"))) {
        const Animation animation = drawAnimation(name, size);
        if (animation.frames.isEmpty()) {
            std::fprintf(stderr, "iconart: no animation named %s at %dx%d\n", argv[1], size.width(), size.height());
            return 1;
        }
        if (!writeAnimatedGif(output, animation.frames, animation.frameCentiseconds)) {
            std::fprintf(stderr, "iconart: cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }

    const QImage icon = drawIcon(name, size);
    if (icon.isNull()) {
        std::fprintf(stderr, "iconart: no icon named %s at %dx%d\n", argv[1], size.width(), size.height());
        return 1;
    }
    // Naming the format makes the output PNG whatever the file's extension says.
    if (!icon.save(output, "PNG")) {
        std::fprintf(stderr, "iconart: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
