// The floor for start-up time: a bare Qt WebEngine view on a disk profile, a
// window of its own of the client's size, shown, that loads one address and
// does nothing else.
//   vantor_bench_floor URL PROFILE_FOLDER [X Y WIDTH HEIGHT]
#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 7)
        return 2;
    // As the client: without the sandbox only where it cannot run.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWebEngineProfile profile(QStringLiteral("floor"));
    profile.setPersistentStoragePath(QString::fromLocal8Bit(argv[2]));
    profile.setCachePath(QString::fromLocal8Bit(argv[2]));
    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    // showMaximized() never maps a QWebEngineView's window here (Qt 6.4): the
    // window gets an explicit geometry, the client's by default.
    if (argc == 7)
        view.setGeometry(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    else
        view.setGeometry(1, 20, 1278, 775);
    view.show();
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}
