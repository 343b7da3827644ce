// Preloaded into the program of the pages run (LD_PRELOAD) to give the bench what RSS alone cannot
// tell: the heap's live bytes against what the allocator holds, and the live QObjects by class.
// RSS that grows while the live heap stays flat is the allocator's fragmentation; live bytes
// that grow, with a class whose count grows beside them, are something kept on every visit.
//
// BENCH_HEAP_PROBE names a folder with two FIFOs the bench made: a line written to "ask" is
// answered on "reply" with
//   heap <bytes in use> <bytes free in the arenas> <bytes mapped apart>
//   pixmap-cache <MB>               what QPixmapCache holds, rounded up (its limit is 10 MB)
// and, when BENCH_HEAP_PROBE_OBJECTS is set (a set of every live QObject costs the program
// memory of its own, so it is left out of the plain run), with
//   objects <live QObjects> <of them widgets>
//   class <name> <count>            one line per class
// The answer is made on the program's UI thread, between its events.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <private/qhooks_p.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace {

std::mutex liveMutex;
// Made once and never freed: the hooks run until the process's last QObject goes.
std::unordered_set<QObject*>* live = nullptr;
QHooks::AddQObjectCallback previousAdd = nullptr;
QHooks::RemoveQObjectCallback previousRemove = nullptr;

void added(QObject* o)
{
    {
        const std::lock_guard lock(liveMutex);
        live->insert(o);
    }
    if (previousAdd)
        previousAdd(o);
}

void removed(QObject* o)
{
    {
        const std::lock_guard lock(liveMutex);
        live->erase(o);
    }
    if (previousRemove)
        previousRemove(o);
}

std::string census()
{
    const struct mallinfo2 m = mallinfo2();
    char line[128];
    std::snprintf(line, sizeof line, "heap %zu %zu %zu\n", m.uordblks, m.fordblks, m.hblkhd);
    std::string out = line;
    // Looked up at run time: the probe links QtCore alone, and the count is meant for Qt's tests.
    // Qt 6 counts the cache in kB and gives the total in MB, rounded up.
    using TotalUsed = int (*)();
    if (const auto totalUsed = reinterpret_cast<TotalUsed>(dlsym(RTLD_DEFAULT, "_ZN12QPixmapCache9totalUsedEv")))
        out += "pixmap-cache " + std::to_string(totalUsed()) + '\n';
    if (!live)
        return out;
    std::map<std::string, long> classes;
    size_t widgets = 0;
    const std::lock_guard lock(liveMutex);
    for (QObject* o : *live) {
        ++classes[o->metaObject()->className()];
        widgets += o->isWidgetType();
    }
    out += "objects " + std::to_string(live->size()) + ' ' + std::to_string(widgets) + '\n';
    for (const auto& [name, count] : classes)
        out += "class " + name + ' ' + std::to_string(count) + '\n';
    return out;
}

void serve(std::string folder)
{
    const std::string ask = folder + "/ask";
    const std::string reply = folder + "/reply";
    for (;;) {
        const int in = open(ask.c_str(), O_RDONLY);
        if (in < 0)
            return;
        char buffer[64];
        while (read(in, buffer, sizeof buffer) > 0) { }
        close(in);
        QCoreApplication* app = QCoreApplication::instance();
        std::string answer;
        if (app) {
            std::promise<std::string> counted;
            QMetaObject::invokeMethod(
                app, [&counted] { counted.set_value(census()); }, Qt::QueuedConnection);
            answer = counted.get_future().get();
        }
        const int out = open(reply.c_str(), O_WRONLY);
        if (out < 0)
            return;
        for (size_t at = 0; at < answer.size();) {
            const ssize_t n = write(out, answer.data() + at, answer.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        close(out);
    }
}

__attribute__((constructor)) void install()
{
    const char* folder = std::getenv("BENCH_HEAP_PROBE");
    if (!folder)
        return;
    std::thread(serve, std::string(folder)).detach();
    if (!std::getenv("BENCH_HEAP_PROBE_OBJECTS") || qtHookData[QHooks::HookDataVersion] < 1)
        return;
    live = new std::unordered_set<QObject*>;
    previousAdd = reinterpret_cast<QHooks::AddQObjectCallback>(qtHookData[QHooks::AddQObject]);
    previousRemove = reinterpret_cast<QHooks::RemoveQObjectCallback>(qtHookData[QHooks::RemoveQObject]);
    qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&removed);
}

} // namespace
