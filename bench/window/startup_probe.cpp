// How long a program takes, from its start, to show a window that takes input: the window is
// mapped, the window manager gives it the focus, and keys sent then show up in it. Needs an X
// server with a window manager (bench/startup.sh runs one).
//
//   startup_probe --calibrate FILE TITLE COMMAND [ARG...]
//   startup_probe FILE TITLE COMMAND [ARG...]
//       prints: mapped M ms  focused F ms  typed T ms  cpu C ms
//
// TITLE is the start of the window's title. Calibrating starts the program once, lets it settle,
// types the keys and keeps which pixels of the window they changed, and to what, in FILE. A
// timed run sends the same keys as soon as the window has the focus, as a user types once the
// window is there, and watches those pixels until they show the keys; cpu is the processor time
// all the program's threads had taken by then, a figure a busy machine blurs less than the
// others. Either way the window is then closed as the window manager's close button does it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Three wide letters: far more pixels than the caret that blinks beside them.
constexpr KeySym kKeys[] = {XK_w, XK_w, XK_w};
// Share of the changed pixels that must show as calibrated: the caret may be off meanwhile.
constexpr double kShown = 0.9;

struct Pixel {
    int x, y;
    unsigned long value;
};

struct Reference {
    int x = 0, y = 0, width = 0, height = 0;  // the bounding box of the pixels
    std::vector<Pixel> pixels;                // relative to it
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "startup_probe: %s\n", what);
    std::exit(1);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The next X event, or false once `until` has passed.
bool nextEvent(Display* display, XEvent& event, Clock::time_point until)
{
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, int(left));
    }
    XNextEvent(display, &event);
    return true;
}

bool titled(Display* display, Window window, const std::string& title)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool match = std::strncmp(name, title.c_str(), title.size()) == 0;
    XFree(name);
    return match;
}

void sendKeys(Display* display, Window window)
{
    for (KeySym key : kKeys) {
        for (int type : {KeyPress, KeyRelease}) {
            XKeyEvent event{};
            event.type = type;
            event.display = display;
            event.window = window;
            event.root = DefaultRootWindow(display);
            event.time = CurrentTime;
            event.same_screen = True;
            event.keycode = XKeysymToKeycode(display, key);
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&event));
        }
    }
    XFlush(display);
}

XImage* grab(Display* display, Window window, int x, int y, int width, int height)
{
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        fail("cannot read the window's pixels");
    return image;
}

XWindowAttributes attributes(Display* display, Window window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a))
        fail("the window went");
    return a;
}

void closeWindow(Display* display, Window window, pid_t child)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

Reference calibrate(Display* display, Window window)
{
    // Settled: fonts loaded, timers started, the caret drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const XWindowAttributes a = attributes(display, window);
    XImage* before = grab(display, window, 0, 0, a.width, a.height);
    sendKeys(display, window);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XImage* after = grab(display, window, 0, 0, a.width, a.height);
    Reference ref;
    int left = a.width, top = a.height, right = -1, bottom = -1;
    std::vector<Pixel> changed;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (const unsigned long value = XGetPixel(after, x, y); value != XGetPixel(before, x, y)) {
                changed.push_back({x, y, value});
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    XDestroyImage(before);
    XDestroyImage(after);
    if (changed.empty())
        fail("the keys changed nothing in the window: does it take keys at start?");
    ref = {left, top, right - left + 1, bottom - top + 1, {}};
    for (const Pixel& p : changed)
        ref.pixels.push_back({p.x - left, p.y - top, p.value});
    return ref;
}

bool shows(Display* display, Window window, const Reference& ref)
{
    XImage* image = grab(display, window, ref.x, ref.y, ref.width, ref.height);
    std::size_t same = 0;
    for (const Pixel& p : ref.pixels)
        same += XGetPixel(image, p.x, p.y) == p.value;
    XDestroyImage(image);
    return double(same) >= kShown * double(ref.pixels.size());
}

void save(const char* path, const Reference& ref)
{
    std::ofstream out(path);
    out << ref.x << ' ' << ref.y << ' ' << ref.width << ' ' << ref.height << ' ' << ref.pixels.size() << '\n';
    for (const Pixel& p : ref.pixels)
        out << p.x << ' ' << p.y << ' ' << p.value << '\n';
    if (!out.flush())
        fail("cannot write the calibration file");
}

// The processor time of all the threads of a process so far, from the scheduler's own counts.
double cpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return 0;
    unsigned long long ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ran = 0;
        if (stat >> ran)
            ns += ran;
    }
    closedir(dir);
    return double(ns) / 1e6;
}

Reference load(const char* path)
{
    std::ifstream in(path);
    Reference ref;
    std::size_t count = 0;
    if (!(in >> ref.x >> ref.y >> ref.width >> ref.height >> count))
        fail("cannot read the calibration file: calibrate first");
    ref.pixels.resize(count);
    for (Pixel& p : ref.pixels)
        if (!(in >> p.x >> p.y >> p.value))
            fail("the calibration file is cut short");
    return ref;
}

}

int main(int argc, char** argv)
{
    const bool calibrating = argc > 1 && std::strcmp(argv[1], "--calibrate") == 0;
    if (calibrating) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_probe [--calibrate] FILE TITLE COMMAND [ARG...]\n");
        return 2;
    }
    const char* file = argv[1];
    const std::string title = argv[2];
    const Reference ref = calibrating ? Reference{} : load(file);

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        fail("no X display");
    const Window root = DefaultRootWindow(display);
    // Told of every top-level window the program creates, before it can map one.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        fail("cannot start the program");
    if (child == 0) {
        // Our one line is the only output: the program's own goes nowhere.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }

    const auto until = start + std::chrono::seconds(20);
    std::set<Window> watched;
    Window window = None;
    double mapped = 0, focused = 0;
    XEvent event;
    while (!focused) {
        if (!nextEvent(display, event, until)) {
            kill(child, SIGKILL);
            fail("no window of that title got the focus in time");
        }
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const Window w = event.xcreatewindow.window;
            XSelectInput(display, w, StructureNotifyMask | FocusChangeMask);
            watched.insert(w);
            // It may have been mapped before we listened.
            XWindowAttributes a;
            if (window == None && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable && titled(display, w, title)) {
                window = w;
                mapped = msSince(start);
            }
        } else if (event.type == MapNotify && window == None && watched.count(event.xmap.window)
                   && titled(display, event.xmap.window, title)) {
            window = event.xmap.window;
            mapped = msSince(start);
        } else if (event.type == FocusIn && window != None && event.xfocus.window == window) {
            focused = msSince(start);
        }
    }

    if (calibrating) {
        save(file, calibrate(display, window));
        closeWindow(display, window, child);
        return 0;
    }
    sendKeys(display, window);
    while (!shows(display, window, ref)) {
        if (Clock::now() > until) {
            kill(child, SIGKILL);
            fail("the keys did not show in time");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double typed = msSince(start);
    const double cpu = cpuMs(child);
    std::printf("mapped %.1f ms  focused %.1f ms  typed %.1f ms  cpu %.1f ms\n", mapped, focused, typed, cpu);
    closeWindow(display, window, child);
    return 0;
}
