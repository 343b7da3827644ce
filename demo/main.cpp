// The demo panel: a local stand-in of the whole service on 127.0.0.1 for scripts/run.
//   demo_panel <folder> [<rules folder>]
// It writes the two nodes' v2ray configurations and then its origin into the folder, logs every
// request it receives (method and path only) and runs until it is ended.
#include "demo/demo_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2 || args.first().startsWith(u'-')) {
        QTextStream(stderr) << "usage: demo_panel <folder> [<rules folder>]\n";
        return 2;
    }
    if (!QDir().mkpath(args[0])) {
        QTextStream(stderr) << "demo panel: cannot make " << args[0] << '\n';
        return 1;
    }
    DemoService demo(args[0], args.size() > 1 ? args[1] : QStringLiteral(QUORVI_RULES_DIR));
    if (!demo.writeFiles())
        return 1;
    QTextStream(stdout) << "[Demo] panel at " << demo.origin() << ", nodes on 127.0.0.1:" << demo.nodePorts().value(0)
                        << " and :" << demo.nodePorts().value(1) << Qt::endl;
    return app.exec();
}
