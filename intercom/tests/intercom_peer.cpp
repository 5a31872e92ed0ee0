// One launch of the application as far as instance messaging goes. It reports on standard
// output ("role server", "role client", "answer continue", "answer quit", "merge <data>") and
// ends when standard input closes or reads "exit".
// Without --key it registers and sends no key, as the image-editor bridge; "--key ''" is a plain
// launch.
//   intercom_peer [--key KEY] [--data DATA] [--silent]
#include <intercom/handovermessage.h>
#include <intercom/vintercom.h>

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void report(const QString &line)
{
    // Line breaks in merge data are shown escaped so that one report stays one line.
    QString text = line;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name) -> std::optional<QString> {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= args.size())
            return std::nullopt;
        return args.at(at + 1);
    };
    const std::optional<QString> key = option("--key");
    const QString data = option("--data").value_or(QString());

    VIntercom intercom(&app);
    const auto registerKey = [&] {
        if (key)
            emit intercom.setExternalEditor(*key);
    };
    QObject::connect(&intercom, &VIntercom::isServerChanged, [&](bool isServer) {
        report(isServer ? "role server" : "role client");
        registerKey();
    });
    QObject::connect(&intercom, &VIntercom::mergeInstance,
                     [](const QString &merged) { report("merge " + merged); });
    // The same as a later election would do; the first ran in the constructor.
    report(intercom.isServer() ? "role server" : "role client");
    registerKey();

    if (!intercom.isServer()) {
        if (key && !args.contains("--silent"))
            emit intercom.send(handOverMessage(*key, data));
        if (!intercom.waitForContinue()) {
            report("answer quit");
            return 0;
        }
        report("answer continue");
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0 || QByteArray(buffer, int(count)).contains("exit"))
            app.quit();
    });
    return app.exec();
}
