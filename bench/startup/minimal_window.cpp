// The reference for bench_startup: the least a Qt Widgets program does to show a window.
#include "first_frame_marker.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    FirstFrameMarker::watch(&window);
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
