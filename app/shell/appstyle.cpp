/*
 * Sets the application-wide font and dark palette through QGuiApplication. Both are defaults for
 * the whole application, and the font database needs the application object to exist first.
 */
#include "appstyle.h"
#include "applog.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

void setAppFont()
{
    // Every face under ":/fonts" (the build lists them), the regular one first: the application
    // font is its family.
    const QString regular = QStringLiteral(":/fonts/Roboto-Regular.ttf");
    // The id is kept because the family name is looked up from it below; the other faces are only
    // registered.
    const int regularId = QFontDatabase::addApplicationFont(regular);
    const QDir faces(QStringLiteral(":/fonts"), QStringLiteral("*.ttf"));
    for (const QString &face : faces.entryList()) {
        // The regular face is already registered, so it is skipped here.
        if (faces.filePath(face) != regular)
            QFontDatabase::addApplicationFont(faces.filePath(face));
    }

    QFont font;
    const QStringList families = QFontDatabase::applicationFontFamilies(regularId); // none for -1
    if (!families.isEmpty()) {
        qCInfo(lcApp) << "Loaded Roboto font from resources";
        font = QFont(families.first());
    } else {
        qCCritical(lcApp) << "Could not load Roboto font from resources. Default font may not look correct. ID:"
                    << regularId;
        font = QFont(QStringLiteral("Roboto"));
        // If no Roboto is installed on the system either, the hint makes Qt's font matching prefer
        // a sans serif face.
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(12);
    QGuiApplication::setFont(font);
}

void setAppStyle()
{
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::Window, QColor(0x12, 0x14, 0x19));
    palette.setBrush(QPalette::All, QPalette::ButtonText, QColor(0xF2, 0xF4, 0xF8));
    palette.setBrush(QPalette::All, QPalette::WindowText, QColor(0xF2, 0xF4, 0xF8));
    QGuiApplication::setPalette(palette);
}
