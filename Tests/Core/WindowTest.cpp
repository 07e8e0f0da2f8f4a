#include "Engine/App.h"
#include "Platform/Window.h"
#include "Render/ShaderManager.h"
#include "Support/FakeRender.h"
#include "Support/LogCapture.h"
#include "Support/PrivateDisplay.h"
#include "Support/XDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const char* kTitle = "Zorvan Drift";

// The events a test scripts: what the pump does is recorded, and each step may queue the next messages.
class cTestApp : public cApp {
public:
    void MainLoop() override
    {
        ++frames;
        log.push_back('F');
        if (onFrame)
            onFrame(frames);
    }
    void Activate(int flag) override
    {
        log.push_back(flag ? 'A' : 'D');
        cApp::Activate(flag);
    }

    int frames = 0;
    std::string log;
    std::function<void(int)> onFrame;
};

// Runs the scripted test body; a pump that never ends gets a quit message after a while so the suite fails, not hangs.
class cWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XDisplayAnswers())
            GTEST_SKIP() << "needs a display (test.sh starts Xvfb)";
        render.ready = 1;
        tWndMsg m;
        while (WndPeekMessage(&m)) {
        }
        WndSetWaitHook(&cWindowTest::OnWait, this);
        watchdog = std::thread([this] {
            std::unique_lock<std::mutex> l(lock);
            if (!done.wait_for(l, std::chrono::seconds(30), [this] { return finished; })) {
                hung = true;
                WndPostQuitMessage(0);
            }
        });
    }
    void TearDown() override
    {
        if (watchdog.joinable()) {
            {
                std::lock_guard<std::mutex> l(lock);
                finished = true;
            }
            done.notify_all();
            watchdog.join();
        }
        WndSetWaitHook(nullptr, nullptr);
        EXPECT_FALSE(hung) << "cApp::Run did not return";
    }

    static void OnWait(void* user)
    {
        cWindowTest* self = static_cast<cWindowTest*>(user);
        self->app.log.push_back('W');
        ++self->waits;
        if (self->onWait)
            self->onWait(self->waits);
    }

    cLogCapture capture{"window.dbg"};
    cFakeRender render;
    cTestApp app;
    int waits = 0;
    std::function<void(int)> onWait;

    std::thread watchdog;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool hung = false;
};

// What the X server says of the window: "\"title\" WxH viewable|unmapped".
std::string ServerView(tWndHandle wnd)
{
    const std::string command = WithXLimit("xwininfo -id " + std::to_string(WndGetNativeId(wnd)) + " 2>/dev/null", 10);
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return "";
    int w = -1, h = -1;
    std::string title, state;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        std::sscanf(line, "  Width: %d", &w);
        std::sscanf(line, "  Height: %d", &h);
        if (s.find("Window id:") != std::string::npos && s.find('"') != std::string::npos)
            title = s.substr(s.find('"'), s.rfind('"') - s.find('"') + 1);
        if (s.find("Map State:") != std::string::npos)
            state = s.find("IsViewable") != std::string::npos ? "viewable" : "unmapped";
    }
    pclose(p);
    return title + " " + std::to_string(w) + "x" + std::to_string(h) + " " + state;
}

bool HaveXwininfo()
{
    return std::system("command -v xwininfo >/dev/null 2>&1") == 0;
}
}

TEST_F(cWindowTest, OpensTitledWindowWithClientSize)
{
    struct tCase {
        int windowed, width, height, style;
    };
    const tCase cases[] = {
        {1, 640, 480, WNDS_CAPTION | WNDS_SYSMENU | WNDS_SIZEFRAME},
        {0, 640, 480, WNDS_POPUP},
        {1, 800, 600, WNDS_CAPTION | WNDS_SYSMENU | WNDS_SIZEFRAME},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowed) + " " + std::to_string(c.width));
        cTestApp a;
        int paintsBefore = render.paints;
        ASSERT_EQ(a.InitWnd(nullptr, WND_SW_SHOWNORMAL, nullptr, c.windowed, c.width, c.height), 1);
        ASSERT_NE(a.hwnd, 0u);
        EXPECT_STREQ(WndGetTitle(a.hwnd), kTitle);
        int w = 0, h = 0;
        EXPECT_EQ(WndGetClientSize(a.hwnd, &w, &h), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(WndGetStyle(a.hwnd), c.style);
        EXPECT_TRUE(WndIsVisible(a.hwnd));
        EXPECT_EQ(WndGetUserData(a.hwnd), &a) << "the procedure keeps the application object";
        EXPECT_EQ(render.paints, paintsBefore + 1) << "showing and updating paints once at once";
        if (HaveXwininfo()) {
            EXPECT_EQ(ServerView(a.hwnd),
                      "\"Zorvan Drift\" " + std::to_string(c.width) + "x" + std::to_string(c.height) + " viewable");
        }
    }
    EXPECT_EQ(capture.FileText().find(">>>>"), std::string::npos);
}

TEST_F(cWindowTest, InitOpensFullScreenPopup)
{
    ASSERT_EQ(app.Init(nullptr, WND_SW_HIDE, nullptr), 1);
    int w = 0, h = 0;
    WndGetClientSize(app.hwnd, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(WndGetStyle(app.hwnd), WNDS_POPUP);
    EXPECT_FALSE(WndIsVisible(app.hwnd));
    EXPECT_EQ(render.paints, 0) << "a hidden window is not painted";
}

TEST_F(cWindowTest, PumpRunsFramesOnlyWhileActiveAndEndsOnClose)
{
    ASSERT_EQ(app.InitWnd(nullptr, WND_SW_HIDE, nullptr, 1, 320, 200), 1);
    tWndHandle wnd = app.hwnd;
    onWait = [&](int n) {
        if (n == 1) {
            WndInjectSystemEvent(wnd, WNDSYS_FOCUS_GAINED);
        } else if (n == 2) {
            // Messages still flow while inactive; the activation after them resumes the frames.
            WndInjectSystemEvent(wnd, WNDSYS_MOUSE_MOTION);
            WndInjectSystemEvent(wnd, WNDSYS_EXPOSE);
            WndInjectSystemEvent(wnd, WNDSYS_FOCUS_GAINED);
        }
    };
    app.onFrame = [&](int n) {
        if (n == 3)
            WndInjectSystemEvent(wnd, WNDSYS_FOCUS_LOST);
        if (n == 5)
            WndInjectSystemEvent(wnd, WNDSYS_CLOSE);
    };
    app.Run();
    EXPECT_EQ(app.log, "WAFFFDWAFF");
    EXPECT_EQ(render.paints, 1);
    // The shut-down still releases device resources through the window: it goes with the application.
    EXPECT_TRUE(WndIsWindow(wnd)) << "closing ends the pump, the window stays";
    EXPECT_EQ(app.active, 1);
}

TEST_F(cWindowTest, NoFrameUntilTheRendererIsReady)
{
    render.ready = 0;
    ASSERT_EQ(app.InitWnd(nullptr, WND_SW_HIDE, nullptr, 1, 320, 200), 1);
    tWndHandle wnd = app.hwnd;
    onWait = [&](int n) { WndInjectSystemEvent(wnd, WNDSYS_FOCUS_GAINED); };
    // Active but not ready: the pump spins without frames and without sleeping until a paint readies the renderer.
    render.onPaint = [&] {
        EXPECT_EQ(app.frames, 0);
        render.ready = 1;
    };
    app.onFrame = [&](int n) { WndPostQuitMessage(0); };
    std::thread painter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WndInjectSystemEvent(wnd, WNDSYS_EXPOSE);
    });
    app.Run();
    painter.join();
    EXPECT_EQ(app.log, "WAF");
    EXPECT_EQ(render.paints, 1);
    EXPECT_TRUE(WndIsWindow(wnd)) << "the quit message alone leaves the window";
}

TEST_F(cWindowTest, NoRendererNoFramesAndPaintsAreHarmless)
{
    g_render = nullptr;
    // Hidden, so that no real focus change from other windows on the display interferes.
    ASSERT_EQ(app.InitWnd(nullptr, WND_SW_HIDE, nullptr, 1, 320, 200), 1);
    WndInjectSystemEvent(app.hwnd, WNDSYS_FOCUS_GAINED);
    WndInjectSystemEvent(app.hwnd, WNDSYS_EXPOSE);
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WndPostQuitMessage(3);
    });
    app.Run();
    poster.join();
    g_render = &render;
    EXPECT_EQ(app.active, 1);
    EXPECT_EQ(app.frames, 0);
    EXPECT_EQ(render.paints, 0);
}

TEST_F(cWindowTest, QuitEndsASleepingPumpAndSoDoesTheSystemsQuitRequest)
{
    ASSERT_EQ(app.InitWnd(nullptr, WND_SW_HIDE, nullptr, 1, 320, 200), 1);
    // From another thread, into a pump that sleeps.
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WndPostQuitMessage(0);
    });
    app.Run();
    poster.join();
    EXPECT_EQ(app.frames, 0);
    EXPECT_TRUE(WndIsWindow(app.hwnd));

    tWndHandle wnd = app.hwnd;
    onWait = [&](int n) { WndInjectSystemEvent(0, WNDSYS_QUIT_REQUEST); };
    app.Run();
    EXPECT_TRUE(WndIsWindow(wnd)) << "ended the pump as closing the window does";
}

TEST_F(cWindowTest, FailuresAreLoggedAndReported)
{
    EXPECT_EQ(app.InitWnd(nullptr, WND_SW_SHOWNORMAL, nullptr, 1, 0, 480), 0);
    EXPECT_EQ(app.hwnd, 0u);
    EXPECT_NE(capture.FileText().find("[SYSTEM]:  >>>>>>>>>>>>>>>>>>>>>> Create Window failed...!\n"),
              std::string::npos);

    // No window system to talk to: the class cannot be registered.
    std::string display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::string oldDriver = driver ? driver : "";
    WndShutdown();
    setenv("DISPLAY", ":4093", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    cTestApp other;
    EXPECT_EQ(other.InitWnd(nullptr, WND_SW_SHOWNORMAL, nullptr, 1, 640, 480), 0);
    setenv("DISPLAY", display.c_str(), 1);
    if (driver)
        setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_NE(capture.FileText().find("[SYSTEM]:  >>>>>>>>>>>>>>>>>>>>>> ClassRegister failed !...!\n"),
              std::string::npos);

    // The window system comes back on the next registration.
    EXPECT_EQ(other.InitWnd(nullptr, WND_SW_HIDE, nullptr, 1, 640, 480), 1);
}

// Display tests run only where the named X display answers: an empty, unparsable or silent DISPLAY
// is none, whatever SDL would fall back to with it.
TEST(XDisplay, AnswersOnlyWhereAServerListens)
{
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    for (const char* name : {"", "nonsense", ":", ":4093", "unix:4093.0"}) {
        setenv("DISPLAY", name, 1);
        EXPECT_FALSE(XDisplayAnswers()) << "'" << name << "'";
    }
    unsetenv("DISPLAY");
    EXPECT_FALSE(XDisplayAnswers());
    {
        cPrivateDisplay own;
        if (own.Up()) {
            EXPECT_TRUE(XDisplayAnswers()) << std::getenv("DISPLAY");
            setenv("DISPLAY", (std::string(std::getenv("DISPLAY")) + ".0").c_str(), 1);
            EXPECT_TRUE(XDisplayAnswers()) << std::getenv("DISPLAY");
        }
    }
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

namespace {
// Whether an X server runs as process pid: a zombie left to a parent that never reaps it has ended.
bool ServerRuns(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    char name[64] = "", state = 0;
    const bool read = std::fscanf(f, "%*d (%63[^)]) %c", name, &state) == 2;
    std::fclose(f);
    return read && std::string(name) == "Xvfb" && state != 'Z';
}
} // namespace

// A test process that dies outright, its destructors never run, leaves no X server behind: its private
// display's server ends with it and takes its socket away.
TEST(PrivateDisplay, EndsWhenItsTestProcessIsKilled)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb (test.sh installs it)";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The test process: it reports its server's process and display, then waits to be killed (by this
        // test, or with it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        cPrivateDisplay display;
        const char* name = display.Up() ? std::getenv("DISPLAY") : ":-1";
        const std::string line = std::to_string(display.ServerPid()) + " " + (name + 1) + "\n";
        if (write(fds[1], line.data(), line.size()) != ssize_t(line.size()) || !display.Up())
            _exit(1);
        for (;;)
            pause();
    }
    close(fds[1]);
    std::string line;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (line.size() < 64 && poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fds[0]);
    int server = -1, number = -1;
    std::sscanf(line.c_str(), "%d %d", &server, &number);
    // What the server leaves in /tmp unless it ends by a signal it handles (it takes no lock with -displayfd).
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const bool listened = number >= 0 && access(socket.c_str(), F_OK) == 0;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_GT(server, 0) << "the test process made no display: '" << line << "'";
    ASSERT_TRUE(listened) << "the display's socket " << socket << " was never there";

    bool runs = true, left = true;
    for (int waited = 0; (runs || left) && waited < 10000; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runs = ServerRuns(server);
        left = access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0;
    }
    EXPECT_FALSE(runs) << "Xvfb " << server << " outlived its test process by 10 s";
    EXPECT_FALSE(left) << socket << " or " << lock << " stayed";
    if (runs)
        kill(server, SIGTERM);
}

TEST(App, UpdateCountsFramesAndAdvancesTheShaderClock)
{
    cApp app;
    int32_t frames = g_frameCounter;
    float clock = g_shaderTime;
    app.Update(0.5f);
    EXPECT_EQ(g_frameCounter, frames + 1);
    EXPECT_EQ(g_shaderTime, clock) << "no shader manager, no shader clock";

    cShaderManager manager;
    g_shaderManager = &manager;
    app.Update(0.25f);
    app.Update(0.25f);
    g_shaderManager = nullptr;
    EXPECT_EQ(g_frameCounter, frames + 3);
    EXPECT_EQ(g_shaderTime, clock + 0.5f);
}
