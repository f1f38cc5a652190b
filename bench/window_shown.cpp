// Starts a program and measures, from outside, how long its window takes to show: until the X server maps
// a top-level window of the given title, and until that window's first paint is on the screen (a quarter
// of its pixels white or more; the unpainted window shows the black root behind it, the painted windows
// measured here are mostly white). Then, with
// --idle-ms, it lets the program idle that long and reads its memory from /proc. Ends the program with
// SIGTERM. Meant for a server of its own (xvfb-run -s "-br"): without a window manager the top-level
// window is a child of the root. Run by bench/program_figures.sh.
//
//   bench_window_shown [--idle-ms N] TITLE PROGRAM [ARGUMENT...]
//
// Prints "mapped_ms", "painted_ms" and with --idle-ms "idle_rss_kb" and "peak_rss_kb"; exits 1 when no
// such window showed within 30 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A window may go away between the event and the question; such errors only mean "not this one".
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

struct XFreeDeleter
{
    void operator()(void* p) const { XFree(p); }
};
struct ImageDeleter
{
    void operator()(XImage* image) const { XDestroyImage(image); }
};
struct DisplayDeleter
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string TitleOf(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &raw) == Success &&
        raw) {
        std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
        if (type == utf8 && format == 8)
            return std::string(reinterpret_cast<const char*>(data.get()), items);
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::unique_ptr<char, XFreeDeleter> owned(name);
        return owned.get();
    }
    return {};
}

// The share of the window's pixels that are white.
double WhiteShare(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 ||
        attributes.height <= 0)
        return 0;
    std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
    if (!image)
        return 0;
    long white = 0;
    for (int y = 0; y < image->height; ++y) {
        if (image->bits_per_pixel == 32) { // the usual depth-24 layout, read without a call per pixel
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(image->data + long(y) * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x)
                white += (row[x] & 0xffffff) == 0xffffff;
            continue;
        }
        for (int x = 0; x < image->width; ++x)
            white += (XGetPixel(image.get(), x, y) & 0xffffff) == 0xffffff;
    }
    return double(white) / (double(image->width) * image->height);
}

long StatusKbOf(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    int first = 1;
    long idleMs = -1;
    if (argc > 2 && std::strcmp(argv[1], "--idle-ms") == 0) {
        idleMs = std::atol(argv[2]);
        first = 3;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: %s [--idle-ms N] TITLE PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[first];
    std::unique_ptr<Display, DisplayDeleter> display(XOpenDisplay(nullptr));
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "bench: cannot open the X display \"%s\"\n", name ? name : "");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
    XSync(display.get(), False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The program's own output would mix with the figures.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[first + 1], argv + first + 1);
        _exit(127);
    }
    if (child < 0) {
        std::perror("bench: fork");
        return 2;
    }

    const auto deadline = start + std::chrono::seconds(30);
    Window shown = None;
    double mappedMs = -1;
    double paintedMs = -1;
    pollfd connection{ConnectionNumber(display.get()), POLLIN, 0};
    while (paintedMs < 0 && Clock::now() < deadline && waitpid(child, nullptr, WNOHANG) == 0) {
        if (shown == None) {
            if (!XPending(display.get())) {
                poll(&connection, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display.get(), &event);
            if (event.type == MapNotify && TitleOf(display.get(), event.xmap.window) == title) {
                mappedMs = MsSince(start);
                shown = event.xmap.window;
            }
            continue;
        }
        if (WhiteShare(display.get(), shown) >= 0.25)
            paintedMs = MsSince(start);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int status = 0;
    if (paintedMs >= 0) {
        std::printf("mapped_ms %.1f\npainted_ms %.1f\n", mappedMs, paintedMs);
        if (idleMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
            std::printf("idle_rss_kb %ld\npeak_rss_kb %ld\n", StatusKbOf(child, "VmRSS"),
                        StatusKbOf(child, "VmHWM"));
        }
    } else {
        std::fprintf(stderr, "bench: no painted window \"%s\" within 30 s\n", title.c_str());
        status = 1;
    }
    std::fflush(stdout);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return status;
}
