// Drops an OBJ file on the running viewer the way a file manager does (the
// X11 drag-and-drop protocol, XDND 5, from a drag source window of this
// bench's own) and then measures, for a number of seconds, whether the
// viewer's window keeps answering: every 50 ms a _NET_WM_PING goes to the
// window, which GLFW answers from the viewer's main thread while it handles
// events (it sends the message back to the root window). A ping's round trip
// is how long the main thread left the window's events unread; a ping still
// unanswered at the end counts with its age then.
//
// When the dropped model is shown is read from the window itself: every
// 100 ms the left view's upper area (the window's upper left quarter) is read
// back with XGetImage and compared with the picture just before the drop and
// with its sky. A large model goes from the picture before (the demo model),
// through sky only (the views wait for its simplified stand-in), to a new
// model; the first capture unlike both the sky and the picture before dates
// it, to within those 100 ms. The viewer runs with --stats, and its
// left_patches figure says what it drew: the figure before the drop, the
// first line after it with another figure (lines come only while it draws,
// at most one a second), and the figure of its last frame, printed as it
// ends.
//
// Usage: drop_bench [FILE.obj] [--seconds N] [--viewer PATH]
//   FILE.obj      the file to drop (default: a generated 2-million-triangle
//                 torus, written to a temporary folder and removed afterwards)
//   --seconds N   how long to measure after the drop (default 20)
//   --viewer PATH the viewer to start (default: the one built beside this bench)
// The viewer starts in a temporary folder whose models/ is the repository's,
// so that it shows the demo models. Needs a display without a window manager
// (xvfb-run -a -s "-screen 0 1366x768x24"): the viewer's window is looked for
// among the root window's children.
#include "app/ControlPanel.hpp"
#include "app/StartupTimes.hpp"
#include "app/Statistics.hpp"
#include "DemoModels.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr double pingInterval = 0.050;
// The left view is read back this often to see when the dropped model shows.
constexpr double pictureInterval = 0.100;
// The answer a window owes within the measured time.
constexpr double targetUnansweredSeconds = 0.6;
// Waits of the main thread reported one by one.
constexpr double reportedStallSeconds = 0.25;

struct Options {
    std::string file;
    double seconds = 20.0;
    std::string viewer = MARROWLIGHT_VIEWER;
};

Options parseOptions(const std::vector<std::string>& args) {
    const char* usage = "usage: drop_bench [FILE.obj] [--seconds N] [--viewer PATH]";
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size())
            options.seconds = std::max(1.0, std::stod(args[++i]));
        else if (args[i] == "--viewer" && i + 1 < args.size())
            options.viewer = fs::absolute(args[++i]).string();
        else if (options.file.empty() && !args[i].empty() && args[i][0] != '-')
            options.file = fs::absolute(args[i]).string();
        else
            throw std::invalid_argument(usage);
    }
    return options;
}

// "file://" and the path, every byte but the unreserved ones and '/' as %XX.
std::string fileUri(const std::string& absolutePath) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : absolutePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// The viewer as a child process: standard output and error into pipes that
// are read all the time (a full pipe would stop the viewer in its write),
// standard input from /dev/null.
class ViewerProcess {
public:
    ViewerProcess(const std::vector<std::string>& arguments, const fs::path& workFolder) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
        std::cout.flush();
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (const int null = open("/dev/null", O_RDONLY); null >= 0) dup2(null, 0);
            for (const int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            if (chdir(workFolder.c_str()) != 0) _exit(126);
            setenv(quorvel::startupTimesVariable, "1", 1);
            std::vector<std::string> all = arguments;
            std::vector<char*> argv;
            for (auto& argument : all) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
        fcntl(outFd, F_SETFL, O_NONBLOCK);
        fcntl(errFd, F_SETFL, O_NONBLOCK);
    }
    ~ViewerProcess() {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
    }
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    int processId() const { return pid; }
    int outputFd() const { return outFd; }
    int errorFd() const { return errFd; }

    // Complete lines of standard output read since the last call (a line
    // ends at '\n' or at the import progress's '\r').
    std::vector<std::string> readOutputLines() {
        readInto(outFd, pendingOut);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i < pendingOut.size(); ++i)
            if (pendingOut[i] == '\n' || pendingOut[i] == '\r') {
                if (i > start) lines.push_back(pendingOut.substr(start, i - start));
                start = i + 1;
            }
        pendingOut.erase(0, start);
        return lines;
    }
    void readErrors() {
        readInto(errFd, errors);
        if (errors.size() > 8192) errors.erase(0, errors.size() - 8192);
    }
    const std::string& errorTail() const { return errors; }

    bool running() {
        if (exited) return false;
        if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return !exited;
    }
    std::string howItEnded() const {
        if (!exited) return "still running";
        if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
        return "ended";
    }
    void forceEnd() {
        if (!running()) return;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        exited = true;
    }

private:
    static void readInto(int fd, std::string& text) {
        char buffer[8192];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) return;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int status = 0;
    bool exited = false;
    std::string pendingOut;
    std::string errors;
};

// X errors (a window gone while a message was on its way) are noted, not fatal.
int lastXError = 0;
int noteXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmPing, netWmPid, uriList, targets, timestampProperty;
    Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndDrop, xdndFinished, xdndSelection, xdndActionCopy;

    explicit Atoms(Display* display) {
        const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
        wmProtocols = atom("WM_PROTOCOLS");
        wmDeleteWindow = atom("WM_DELETE_WINDOW");
        netWmPing = atom("_NET_WM_PING");
        netWmPid = atom("_NET_WM_PID");
        uriList = atom("text/uri-list");
        targets = atom("TARGETS");
        timestampProperty = atom("DROP_BENCH_TIME");
        xdndAware = atom("XdndAware");
        xdndEnter = atom("XdndEnter");
        xdndPosition = atom("XdndPosition");
        xdndStatus = atom("XdndStatus");
        xdndDrop = atom("XdndDrop");
        xdndFinished = atom("XdndFinished");
        xdndSelection = atom("XdndSelection");
        xdndActionCopy = atom("XdndActionCopy");
    }
};

// One 32-bit property value of `window`, if it has the property.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &actualFormat, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (data != nullptr && actualFormat == 32 && count == 1) value = reinterpret_cast<unsigned long*>(data)[0];
    if (data != nullptr) XFree(data);
    return value;
}

// The viewer's window: a viewable child of the root named `title` whose
// _NET_WM_PID is the viewer's.
Window findViewerWindow(Display* display, const Atoms& atoms, int pid, const std::string& title) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (cardinalProperty(display, children[i], atoms.netWmPid, XA_CARDINAL) != static_cast<unsigned long>(pid))
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

XEvent clientMessage(Display* display, Window window, Atom type, std::initializer_list<long> data) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    for (const long value : data) event.xclient.data.l[i++] = value;
    return event;
}

// Every other pixel of every other row of a window area, as RGB.
struct Picture {
    std::vector<std::array<uint8_t, 3>> pixels;
    bool empty() const { return pixels.empty(); }
};

// Fraction of the pixels of `picture` that differ by more than a little in
// any channel from `other`'s pixel at the same place, or from `colour`.
double fractionUnlike(const Picture& picture, const std::function<std::array<uint8_t, 3>(std::size_t)>& other) {
    if (picture.empty()) return 0.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const auto reference = other(i);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(picture.pixels[i][c]) - int(reference[c])) > 16) {
                ++differing;
                break;
            }
    }
    return static_cast<double>(differing) / static_cast<double>(picture.pixels.size());
}

// A picture counts as changed where more than this fraction of it differs.
constexpr double changedFraction = 0.005;

struct StatsSeen {
    double at = 0.0; // seconds since the drop (negative before it)
    bool atExit = false; // printed as the viewer ended: its last frame's
    quorvel::StatsLine line;
};

// The whole run: the viewer, two X connections (the drag source's and the
// pinger's) and what was seen of them, driven by one poll loop.
class DropRun {
public:
    DropRun(ViewerProcess& process, double seconds)
        : viewer(process), measureSeconds(seconds), drag(open()), watch(open()), atoms(watch),
          dragAtoms(drag) {
        // The ping's answer is sent to the root with the substructure masks.
        XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
        source = XCreateSimpleWindow(drag, DefaultRootWindow(drag), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(drag, source, PropertyChangeMask);
        XFlush(watch);
        XFlush(drag);
    }
    ~DropRun() {
        XDestroyWindow(drag, source);
        XCloseDisplay(drag);
        XCloseDisplay(watch);
    }
    DropRun(const DropRun&) = delete;
    DropRun& operator=(const DropRun&) = delete;

    void run(const std::string& file) {
        startupSeconds = waitForWindow();
        std::printf("viewer window 0x%lx drawn after %.2f s (its first frame presented)\n", target, startupSeconds);
        const auto version = cardinalProperty(drag, target, dragAtoms.xdndAware, XA_ATOM);
        if (!version) throw std::runtime_error("the viewer's window has no XdndAware property");
        xdndVersion = std::min<unsigned long>(*version, 5);
        std::printf("XdndAware version %lu; speaking version %lu\n", *version, xdndVersion);
        if (xdndVersion < 2) throw std::runtime_error("XdndAware version below 2: no XdndStatus to wait for");
        // A moment without input, so that the drop meets a viewer at rest.
        pumpFor(1.0);

        uriList = fileUri(file) + "\r\n";
        const Time time = serverTime();
        XSetSelectionOwner(drag, dragAtoms.xdndSelection, source, time);
        if (XGetSelectionOwner(drag, dragAtoms.xdndSelection) != source)
            throw std::runtime_error("could not own XdndSelection");
        int x = 0, y = 0;
        dropPoint(x, y);
        sendToTarget(dragAtoms.xdndEnter, {static_cast<long>(source), static_cast<long>(xdndVersion << 24),
                                           static_cast<long>(dragAtoms.uriList), None, None});
        sendToTarget(dragAtoms.xdndPosition, {static_cast<long>(source), 0, (x << 16) | (y & 0xffff),
                                              static_cast<long>(time), static_cast<long>(dragAtoms.xdndActionCopy)});
        const auto statusStart = Clock::now();
        // The position moves the viewer's cursor, so it draws a frame and
        // prints the --stats line of the time before: the picture before the drop.
        const std::size_t linesBefore = stats.size();
        pumpUntil([&] { return status.has_value() && stats.size() > linesBefore; }, 5.0);
        if (!status) throw std::runtime_error("no XdndStatus from the viewer within 5 s");
        if (!(*status & 1)) throw std::runtime_error("the viewer refused the drop (XdndStatus without accept)");
        std::printf("XdndStatus (accepted) %.0f ms after XdndPosition at (%d, %d)\n", secondsSince(statusStart) * 1e3,
                    x, y);
        if (!stats.empty())
            patchesBefore = stats.back().line.left.submitted;
        else
            std::printf("no --stats line before the drop: the first one after it stands for the picture before\n");

        pictureBefore = captureLeftView();
        if (pictureBefore.empty()) throw std::runtime_error("could not read the viewer's window back");
        dropTime = Clock::now();
        dropped = true;
        sendToTarget(dragAtoms.xdndDrop, {static_cast<long>(source), 0, static_cast<long>(time)});
        // The monotonic clock's reading, which every process reads alike: for
        // matching the viewer's own notes (StartupTimes uses the same clock).
        std::printf("XdndDrop of %s at %.3f s on the monotonic clock\n", uriList.substr(0, uriList.size() - 2).c_str(),
                    std::chrono::duration<double>(dropTime.time_since_epoch()).count());
        measure();
    }

    // Asks the window to close (WM_DELETE_WINDOW) and waits for the viewer.
    void close(double timeoutSeconds) {
        if (target == None) {
            viewer.forceEnd();
            return;
        }
        XEvent event = clientMessage(watch, target, atoms.wmProtocols, {static_cast<long>(atoms.wmDeleteWindow), 0});
        XSendEvent(watch, target, False, NoEventMask, &event);
        XFlush(watch);
        const auto start = Clock::now();
        pumpUntil([&] { return !viewer.running(); }, timeoutSeconds, false);
        closeSeconds = secondsSince(start);
        if (viewer.running()) {
            std::printf("the viewer did not end within %.0f s of WM_DELETE_WINDOW: killed\n", timeoutSeconds);
            viewer.forceEnd();
        }
        drainViewer(); // the line it printed last
    }

    // Figures, once the viewer ended.
    void report() const {
        std::vector<double> waits;
        for (const Ping& ping : pings) waits.push_back(waitOf(ping));
        const double longest = waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end());
        std::sort(waits.begin(), waits.end());
        const auto percentile = [&](double p) {
            if (waits.empty()) return 0.0;
            const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(waits.size())));
            return waits[std::clamp<std::size_t>(rank, 1, waits.size()) - 1];
        };

        // The pings of one stall are answered together, when the main
        // thread reads the window's events again: one line per such batch,
        // from the sending of its oldest ping.
        std::printf("\nunanswered for more than %.2f s:\n", reportedStallSeconds);
        int stalls = 0;
        for (std::size_t i = 0; i < pings.size();) {
            const double answer = pings[i].sentAt + waitOf(pings[i]);
            std::size_t next = i + 1;
            while (next < pings.size() && pings[next].answered == pings[i].answered &&
                   std::abs(pings[next].sentAt + waitOf(pings[next]) - answer) < 0.002)
                ++next;
            if (waitOf(pings[i]) > reportedStallSeconds) {
                std::printf("  from %6.2f s to %6.2f s after the drop: %.3f s (%zu pings)%s\n", pings[i].sentAt, answer,
                            waitOf(pings[i]), next - i, pings[i].answered ? "" : ", still unanswered at the end");
                ++stalls;
            }
            i = next;
        }
        if (stalls == 0) std::printf("  none\n");

        std::printf("\nthe left view's upper area after the drop: %s\n", pictureHistory.empty() ? "never captured" : "");
        for (const auto& [at, what] : pictureHistory) std::printf("  %6.2f s  %s\n", at, what.c_str());
        const bool shownByEnd = shownAt && *shownAt <= measuredUntil;
        // The viewer's own word on what its views drew: left_patches.
        std::optional<StatsSeen> firstWithModel;
        for (const StatsSeen& seen : stats)
            if (seen.at >= 0.0 && !seen.atExit && seenTheModel(seen.line)) {
                firstWithModel = seen;
                break;
            }
        const bool lastFrameHasModel = !stats.empty() && stats.back().atExit && seenTheModel(stats.back().line);
        std::printf("--stats: left_patches %llu before the drop", static_cast<unsigned long long>(patchesBefore.value_or(0)));
        if (firstWithModel)
            std::printf("; first %llu in the line printed %.2f s after the drop",
                        static_cast<unsigned long long>(firstWithModel->line.left.submitted), firstWithModel->at);
        if (!stats.empty() && stats.back().atExit)
            std::printf("; %llu in the last frame (the line printed as the viewer ended)%s",
                        static_cast<unsigned long long>(stats.back().line.left.submitted),
                        lastFrameHasModel ? "" : ": NOT the dropped model");
        std::printf("\n");

        const std::size_t answered =
            static_cast<std::size_t>(std::count_if(pings.begin(), pings.end(), [](const Ping& p) { return p.answered; }));
        char finishedText[32] = "none";
        if (finishedAt) std::snprintf(finishedText, sizeof finishedText, "%.3f", *finishedAt);
        char shownText[32] = "none";
        if (shownAt) std::snprintf(shownText, sizeof shownText, "%.2f", *shownAt);
        std::printf("\ndrop_bench longest_unanswered_s=%.3f pings=%zu answered=%zu p50_ms=%.1f p99_ms=%.1f "
                    "finished_after_s=%s shown_after_s=%s model_shown=%s\n",
                    longest, pings.size(), answered, percentile(0.50) * 1e3, percentile(0.99) * 1e3, finishedText,
                    shownText, shownByEnd ? "yes" : "no");
        if (!finishedAt) std::printf("XdndFinished never came\n");
        if (selectionAskedAt)
            std::printf("the viewer asked for the dropped data %.3f s after the drop\n", *selectionAskedAt);
        else
            std::printf("the viewer never asked for the dropped data\n");
        std::printf("the viewer ended %.2f s after WM_DELETE_WINDOW: %s\n", closeSeconds, viewer.howItEnded().c_str());
        const bool met = longest <= targetUnansweredSeconds && shownByEnd;
        std::printf("target: never unanswered over %.1f s within %.0f s of the drop, the model shown by then: %s\n",
                    targetUnansweredSeconds, measureSeconds, met ? "met" : "NOT met");
        if (!viewer.errorTail().empty())
            std::printf("\nthe viewer's standard error (its end):\n%s\n", viewer.errorTail().c_str());
    }

private:
    struct Ping {
        double sentAt = 0.0; // seconds since the drop
        bool answered = false;
        double answeredAt = 0.0;
    };

    static Display* open() {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) throw std::runtime_error("cannot open the X display");
        return display;
    }

    bool seenTheModel(const quorvel::StatsLine& line) const {
        return patchesBefore && line.left.submitted != 0 && line.left.submitted != *patchesBefore;
    }

    // Seconds from the viewer's start until its window exists and its first
    // frame was presented (its startup_times line).
    // How long a ping waited for its answer; unanswered, until the end.
    double waitOf(const Ping& ping) const { return (ping.answered ? ping.answeredAt : measuredUntil) - ping.sentAt; }

    double waitForWindow() {
        const auto start = Clock::now();
        pumpUntil(
            [&] {
                if (target == None) target = findViewerWindow(watch, atoms, viewer.processId(), "Marrowlight");
                return target != None && firstFramePresented;
            },
            120.0);
        if (target == None || !firstFramePresented)
            throw std::runtime_error("the viewer's window did not show within 120 s (" + viewer.howItEnded() + ")");
        return secondsSince(start);
    }

    // A timestamp of the server's: from the PropertyNotify of an empty append.
    Time serverTime() {
        XChangeProperty(drag, source, dragAtoms.timestampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(drag, source, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // In root coordinates: the middle of the left view, the window's upper left quarter.
    void dropPoint(int& x, int& y) {
        XWindowAttributes attributes;
        XGetWindowAttributes(drag, target, &attributes);
        Window child = None;
        XTranslateCoordinates(drag, target, DefaultRootWindow(drag), attributes.width / 4, attributes.height / 4, &x,
                              &y, &child);
    }

    void sendToTarget(Atom type, std::initializer_list<long> data) {
        XEvent event = clientMessage(drag, target, type, data);
        XSendEvent(drag, target, False, NoEventMask, &event);
        XFlush(drag);
    }

    // The left view's upper area: the window's upper left quarter (the
    // window is not covered on a display without a window manager).
    Picture captureLeftView() {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(watch, target, &attributes)) return {};
        const int width = attributes.width / 2, height = attributes.height / 2;
        XImage* image = XGetImage(watch, target, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        const Visual* visual = attributes.visual;
        const auto channel = [](unsigned long pixel, unsigned long mask) {
            if (mask == 0) return uint8_t{0};
            while ((mask & 1) == 0) {
                mask >>= 1;
                pixel >>= 1;
            }
            return static_cast<uint8_t>((pixel & mask) * 255 / mask);
        };
        Picture picture;
        for (int y = 0; y < height; y += 2)
            for (int x = 0; x < width; x += 2) {
                const unsigned long pixel = XGetPixel(image, x, y);
                picture.pixels.push_back({channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                                          channel(pixel, visual->blue_mask)});
            }
        XDestroyImage(image);
        return picture;
    }

    // What the left view shows now, against the picture before the drop and
    // its sky (the colour of its top left corner); notes each change.
    void watchLeftView() {
        const Picture now = captureLeftView();
        if (now.empty() || pictureBefore.empty() || now.pixels.size() != pictureBefore.pixels.size()) return;
        const auto sky = pictureBefore.pixels.front();
        const double unlikeSky = fractionUnlike(now, [&](std::size_t) { return sky; });
        const double unlikeBefore = fractionUnlike(now, [&](std::size_t i) { return pictureBefore.pixels[i]; });
        std::string what;
        if (unlikeSky <= changedFraction)
            what = "sky only";
        else if (unlikeBefore <= changedFraction)
            what = "the picture before the drop";
        else
            what = "a new model";
        if (pictureHistory.empty() || pictureHistory.back().second.rfind(what, 0) != 0) {
            char fractions[96];
            std::snprintf(fractions, sizeof fractions, " (%.1f%% unlike the sky, %.1f%% unlike before)",
                          unlikeSky * 100, unlikeBefore * 100);
            pictureHistory.emplace_back(secondsSince(dropTime), what + fractions);
            if (what == "a new model" && !shownAt) shownAt = pictureHistory.back().first;
        }
    }

    void sendPing() {
        Ping ping;
        ping.sentAt = secondsSince(dropTime);
        pings.push_back(ping);
        // The serial stands in the timestamp's place; GLFW sends it back as it came.
        XEvent event = clientMessage(watch, target, atoms.wmProtocols,
                                     {static_cast<long>(atoms.netWmPing), static_cast<long>(pings.size()),
                                      static_cast<long>(target)});
        XSendEvent(watch, target, False, NoEventMask, &event);
        XFlush(watch);
    }

    // From the drop for the measured seconds: pings every 50 ms, a line a second.
    void measure() {
        double nextPing = 0.0;
        double nextPicture = 0.0;
        int nextLine = 1;
        while (true) {
            const double now = secondsSince(dropTime);
            if (now >= measureSeconds) break;
            if (!viewer.running()) {
                std::printf("the viewer %s %.2f s after the drop\n", viewer.howItEnded().c_str(), now);
                break;
            }
            if (now >= nextPing) {
                sendPing();
                nextPing += pingInterval;
                if (nextPing < now) nextPing = now + pingInterval; // this bench fell behind
            }
            if (now >= nextPicture) {
                watchLeftView();
                nextPicture += pictureInterval;
            }
            if (now >= nextLine) {
                progressLine(nextLine);
                ++nextLine;
            }
            pumpFor(std::max(0.0, std::min({nextPing, nextPicture, static_cast<double>(nextLine), measureSeconds}) -
                                      secondsSince(dropTime)));
        }
        measuredUntil = secondsSince(dropTime);
        exiting = true;
    }

    void progressLine(int second) {
        const double now = secondsSince(dropTime);
        std::size_t answered = 0;
        double oldestPending = 0.0, longest = 0.0;
        for (const Ping& ping : pings) {
            if (ping.answered) {
                ++answered;
                longest = std::max(longest, ping.answeredAt - ping.sentAt);
            } else {
                oldestPending = std::max(oldestPending, now - ping.sentAt);
            }
        }
        std::printf("%3d s: pings %4zu answered %4zu  longest answer %.3f s  oldest unanswered %.3f s", second,
                    pings.size(), answered, longest, oldestPending);
        if (finishedAt) std::printf("  finished");
        if (!pictureHistory.empty())
            std::printf("  | picture: %s", pictureHistory.back().second.substr(0, pictureHistory.back().second.find(" (")).c_str());
        if (!stats.empty() && stats.back().at >= 0.0)
            std::printf("  | viewer: frame_ms=%.1f left_patches=%llu (%.1f s ago)", stats.back().line.frameMilliseconds,
                        static_cast<unsigned long long>(stats.back().line.left.submitted), now - stats.back().at);
        std::printf("\n");
        std::fflush(stdout);
    }

    void pumpFor(double seconds) {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        pumpUntil([&] { return Clock::now() >= until; }, seconds + 1.0);
    }

    // Handles what comes from the viewer and both connections until `done`
    // holds or the timeout passes. `stopWhenViewerEnds`: give up once the
    // viewer is gone.
    void pumpUntil(const std::function<bool()>& done, double timeoutSeconds, bool stopWhenViewerEnds = true) {
        const auto start = Clock::now();
        while (!done()) {
            const double left = timeoutSeconds - secondsSince(start);
            if (left <= 0.0) return;
            if (stopWhenViewerEnds && !viewer.running()) return;
            handleX();
            if (done()) return;
            pollfd fds[4] = {{ConnectionNumber(drag), POLLIN, 0},
                             {ConnectionNumber(watch), POLLIN, 0},
                             {viewer.outputFd(), POLLIN, 0},
                             {viewer.errorFd(), POLLIN, 0}};
            // At most 5 ms at once: the caller's time checks (the next ping) stay close.
            poll(fds, 4, static_cast<int>(std::ceil(std::min(left, 0.005) * 1e3)));
            drainViewer();
            handleX();
        }
    }

    void drainViewer() {
        for (const std::string& line : viewer.readOutputLines()) {
            if (line.rfind("startup_times", 0) == 0) firstFramePresented = true;
            if (const auto parsed = quorvel::parseStatsLine(line)) {
                if (dropped && !patchesBefore) patchesBefore = parsed->left.submitted;
                stats.push_back({dropped ? secondsSince(dropTime) : -1.0, exiting, *parsed});
            }
        }
        viewer.readErrors();
    }

    void handleX() {
        while (XPending(watch) > 0) {
            XEvent event;
            XNextEvent(watch, &event);
            if (event.type != ClientMessage || event.xclient.message_type != atoms.wmProtocols) continue;
            if (static_cast<Atom>(event.xclient.data.l[0]) != atoms.netWmPing) continue;
            if (static_cast<Window>(event.xclient.data.l[2]) != target) continue;
            const long serial = event.xclient.data.l[1];
            if (serial < 1 || static_cast<std::size_t>(serial) > pings.size()) continue;
            Ping& ping = pings[static_cast<std::size_t>(serial - 1)];
            if (!ping.answered) {
                ping.answered = true;
                ping.answeredAt = secondsSince(dropTime);
            }
        }
        while (XPending(drag) > 0) {
            XEvent event;
            XNextEvent(drag, &event);
            if (event.type == ClientMessage && event.xclient.window == source) {
                if (event.xclient.message_type == dragAtoms.xdndStatus)
                    status = event.xclient.data.l[1];
                else if (event.xclient.message_type == dragAtoms.xdndFinished && !finishedAt && dropped) {
                    finishedAt = secondsSince(dropTime);
                    // Bit 0 says "accepted"; GLFW 3.3 puts the length of
                    // the data it read there instead, so any value but 0 is taken.
                    std::printf("XdndFinished %.3f s after the drop (%s, data.l[1]=%ld)\n", *finishedAt,
                                event.xclient.data.l[1] != 0 ? "accepted" : "refused", event.xclient.data.l[1]);
                }
            } else if (event.type == SelectionRequest) {
                answerSelectionRequest(event.xselectionrequest);
            }
        }
    }

    // The dropped data: the URI list as text/uri-list, or the targets on offer.
    void answerSelectionRequest(const XSelectionRequestEvent& request) {
        XEvent notify;
        std::memset(&notify, 0, sizeof notify);
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = drag;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.time = request.time;
        notify.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == dragAtoms.xdndSelection && request.target == dragAtoms.uriList) {
            XChangeProperty(drag, request.requestor, property, dragAtoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
            notify.xselection.property = property;
            if (!selectionAskedAt && dropped) selectionAskedAt = secondsSince(dropTime);
        } else if (request.selection == dragAtoms.xdndSelection && request.target == dragAtoms.targets) {
            const Atom offered[] = {dragAtoms.targets, dragAtoms.uriList};
            XChangeProperty(drag, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            notify.xselection.property = property;
        }
        XSendEvent(drag, request.requestor, False, NoEventMask, &notify);
        XFlush(drag);
    }

    ViewerProcess& viewer;
    double measureSeconds;
    Display* drag;  // the drag source's connection
    Display* watch; // the pinger's connection
    Atoms atoms;    // of `watch`
    Atoms dragAtoms;
    Window source = None;
    Window target = None;
    unsigned long xdndVersion = 5;
    std::string uriList;

    bool firstFramePresented = false;
    double startupSeconds = 0.0;
    bool dropped = false;
    Clock::time_point dropTime;
    std::optional<long> status;
    std::optional<double> finishedAt;
    std::optional<double> selectionAskedAt;
    std::vector<Ping> pings;
    double measuredUntil = 0.0;
    std::vector<StatsSeen> stats;
    std::optional<uint64_t> patchesBefore; // left_patches of the picture before the drop
    double closeSeconds = 0.0;
    bool exiting = false; // measured: the lines to come are the viewer's last
    Picture pictureBefore;
    std::vector<std::pair<double, std::string>> pictureHistory; // changes of what the left view shows
    std::optional<double> shownAt;
};

} // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> work;
    int result = 0;
    try {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        XSetErrorHandler(noteXError);

        // The viewer's working folder: the repository's demo models and the
        // panel's font; it writes its imgui.ini here, too.
        char pattern[] = "/tmp/drop_bench_XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        work = pattern;
        std::error_code ignored;
        fs::create_symlink(fs::path(MARROWLIGHT_SOURCE_DIR) / "models", *work / "models", ignored);
        fs::create_symlink(quorvel::systemPanelFontFile, *work / quorvel::panelFontFile, ignored);

        if (options.file.empty()) {
            options.file = (*work / "torus_2m.obj").string();
            std::printf("generating a 2-million-triangle torus in %s...\n", options.file.c_str());
            const auto start = Clock::now();
            quorvel::modelgen::writeLargeModel(options.file, 1000, quorvel::modelgen::FaceKind::Triangles);
            std::printf("generated in %.1f s (%.0f MB)\n", secondsSince(start),
                        static_cast<double>(fs::file_size(options.file)) / 1e6);
        }
        if (!fs::is_regular_file(options.file)) throw std::runtime_error("no such file: " + options.file);

        std::printf("viewer: %s --stats, in %s (the demo models)\n", options.viewer.c_str(), work->c_str());
        ViewerProcess viewer({options.viewer, "--stats"}, *work);
        DropRun run(viewer, options.seconds);
        try {
            run.run(options.file);
        } catch (...) {
            run.close(10.0);
            throw;
        }
        run.close(60.0);
        run.report();
    } catch (const std::exception& error) {
        std::cerr << "ERR: " << error.what() << std::endl;
        result = 1;
    }
    if (work) {
        std::error_code ignored;
        fs::remove_all(*work, ignored);
    }
    return result;
}
