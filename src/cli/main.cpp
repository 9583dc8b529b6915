// jt6400-cli: the generator from scripts and terminals, without a window.
#include "cli/Cli.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// serve --web draws the timing diagram for its page: that needs fonts,
// which Qt GUI gives without a screen on its offscreen platform.
bool DrawsPictures(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--web") == 0 || std::strncmp(argv[i], "--web=", 6) == 0)
            return true;
    return false;
}

// The offscreen platform asks for the user's runtime folder, which a
// service started without a login session does not have; Qt falls back to a
// folder of its own and says so on every start. It needs no folder: the note
// is dropped, every other message goes on as Qt writes it.
QtMessageHandler gQtHandler = nullptr;
void WithoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    gQtHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> application;
    if (DrawsPictures(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gQtHandler = qInstallMessageHandler(WithoutRuntimeFolderNote);
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("jt6400-cli"));
    return static_cast<int>(jtcli::RunCli(QCoreApplication::arguments().mid(1), stdout, stderr));
}
