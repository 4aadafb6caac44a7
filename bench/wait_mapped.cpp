// Waits, without polling, until a top-level window with the given title is mapped on the X
// display, and prints the moment it was as nanoseconds since 1970 (the clock `date +%s%N`
// reads). It prints "ready" once it listens, so the program to watch is started only then.
//   wait_mapped TITLE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long long nowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The window's title: _NET_WM_NAME (UTF-8) where set, otherwise WM_NAME.
std::string titleOf(Display* display, Window window, Atom netName, Atom utf8) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == utf8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    if (!title.empty())
        return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // a window that went away between its event and our look at it
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wait_mapped TITLE\n");
        return 2;
    }
    const std::string wanted = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "wait_mapped: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const long long at = nowNs();
        Window window = None;
        if (event.type == MapNotify)
            window = event.xmap.window;
        else if (event.type == CreateNotify) // a title set after the map is seen too
            XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
        else if (event.type == PropertyNotify &&
                 (event.xproperty.atom == netName || event.xproperty.atom == XA_WM_NAME)) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, event.xproperty.window, &attributes) &&
                attributes.map_state == IsViewable)
                window = event.xproperty.window;
        }
        if (window != None && titleOf(display, window, netName, utf8) == wanted) {
            std::printf("%lld\n", at);
            std::fflush(stdout);
            XCloseDisplay(display);
            return 0;
        }
    }
}
