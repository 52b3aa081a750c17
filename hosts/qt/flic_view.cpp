// A FLIC viewer in a dozen lines: QMovie plays the file through the image plugin, as any Qt
// program's would. `flic_view FILE --screenshot OUT.png` saves the screen a second later and
// quits (the README's picture, under Xvfb).
#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) return 2;
    QMovie movie(arguments[1]);
    QLabel label;
    label.setMovie(&movie);
    movie.start();
    label.setFixedSize(movie.frameRect().size());
    label.show();
    if (arguments.size() == 4 && arguments[2] == "--screenshot") {
        QTimer::singleShot(1000, [&] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(arguments[3]);
            application.quit();
        });
    }
    return application.exec();
}
