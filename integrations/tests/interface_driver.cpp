// Plays the interface over VIntegrations for the process tests: takes the first image that is
// added, loads it, hands back its colour inverted (unless told "--keep"), saves settings and ends.
#include <integrations/vintegrations.h>
#include <pixbuffer/imagemap.h>

#include <QApplication>
#include <QTimer>

#include <opencv2/core.hpp>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool keep = app.arguments().contains(QStringLiteral("--keep"));
    VIntegrations integrations(app.arguments());
    integrations.setup(&app, nullptr);

    // The handlers are connected before start() so that an image announced while starting is not
    // missed.
    QObject::connect(&integrations, &VIntegrations::pluginImagesAdded, &app, [&](const QStringList &ids, bool) {
        integrations.setCurrentImage(ids.first());
        emit integrations.loadImage(ids.first());
    });
    QObject::connect(&integrations, &VIntegrations::imagedataChanged, &app, [&] {
        if (keep) {
            app.quit();
            return;
        }
        const auto image = imageOf(integrations.imagedata());
        // The clone keeps the inversion out of the loaded image, which is still passed along as
        // image data below.
        cv::Mat pixels = image->fullMat(true).clone();
        // Only the first three channels change, 1000 becoming 64535 for example; the fourth,
        // alpha, is handed back as it came.
        for (int y = 0; y < pixels.rows; ++y)
            for (int x = 0; x < pixels.cols; ++x)
                for (int c = 0; c < 3; ++c)
                    pixels.at<cv::Vec4w>(y, x)[c] = 65535 - pixels.at<cv::Vec4w>(y, x)[c];
        emit integrations.saveImage(std::make_shared<ImageData>(pixels), integrations.currentImage(),
                                    integrations.currentImage(), integrations.imagedata(), {});
    });
    // Settings follow the saved image, and quitting comes last so that both are sent before the
    // event loop ends.
    QObject::connect(&integrations, &VIntegrations::pluginImageSaved, &app, [&](const QString &path) {
        emit integrations.saveSettings(path, {{QStringLiteral("Denoise"),
                                               QVariantMap{{QStringLiteral("category"), QStringLiteral("Denoise")},
                                                           {QStringLiteral("enabled"), true}}}});
        app.quit();
    });
    // Ends a run in which nothing arrives after 20 seconds, with exit code 3 to tell it from a
    // normal end.
    QTimer::singleShot(20000, &app, [&] { app.exit(3); });
    integrations.start();
    const int code = app.exec();
    // Runs once the event loop has ended, on the timeout path as well.
    integrations.cleanup();
    return code;
}
