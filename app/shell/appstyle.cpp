#include "appstyle.h"
#include "applog.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

#include <array>

void setAppFont()
{
    static const std::array<const char *, 8> faces = {
        ":/fonts/Roboto-Regular.ttf",    ":/fonts/Roboto-Italic.ttf",
        ":/fonts/Roboto-Light.ttf",      ":/fonts/Roboto-LightItalic.ttf",
        ":/fonts/Roboto-Medium.ttf",     ":/fonts/Roboto-MediumItalic.ttf",
        ":/fonts/Roboto-Bold.ttf",       ":/fonts/Roboto-BoldItalic.ttf",
    };
    int regularId = -1;
    for (size_t i = 0; i < faces.size(); ++i) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(faces[i]));
        if (i == 0)
            regularId = id;
    }

    QFont font;
    const QStringList families = regularId >= 0 ? QFontDatabase::applicationFontFamilies(regularId)
                                                : QStringList();
    if (regularId >= 0 && !families.isEmpty()) {
        qCInfo(lcApp) << "Loaded Roboto font from resources";
        font = QFont(families.first());
    } else {
        qCCritical(lcApp) << "Could not load Roboto font from resources. Default font may not look correct. ID:"
                    << regularId;
        font = QFont(QStringLiteral("Roboto"));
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
