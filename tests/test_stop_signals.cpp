// The window's note of who asked its program to stop: SIGINT and SIGTERM
// reach SDL's handlers as before, and are told apart from a closed window
// with their sender.  A plain handler stands in for SDL's.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "../vpc/src/backends/window/stop_signals.h"

namespace {

volatile std::sig_atomic_t handed_on = 0;
volatile std::sig_atomic_t handed_count = 0;

void stand_in(int sig) {
    handed_on = sig;
    handed_count = handed_count + 1;
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    ASSERT_EQ(sigaction(sig, &a, nullptr), 0);
}

// The handler as the process has it now: a plain one, or nullptr for one
// taking siginfo.
void (*handler_of(int sig))(int) {
    struct sigaction a {};
    sigaction(sig, nullptr, &a);
    return (a.sa_flags & SA_SIGINFO) ? nullptr : a.sa_handler;
}

std::string own_command() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Each case leaves SIGINT and SIGTERM as it found them, for the tests after
// it in the same process.
class StopSignals : public ::testing::Test {
protected:
    void SetUp() override {
        sigaction(SIGINT, nullptr, &int_before_);
        sigaction(SIGTERM, nullptr, &term_before_);
    }
    void TearDown() override {
        sigaction(SIGINT, &int_before_, nullptr);
        sigaction(SIGTERM, &term_before_, nullptr);
    }

private:
    struct sigaction int_before_ {};
    struct sigaction term_before_ {};
};

} // namespace

TEST_F(StopSignals, EachSignalReachesTheHandlerBeforeAndIsNotedWithItsSender) {
    struct Case {
        int sig;
        const char* name;
    };
    for (const Case& c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(c.name);
        set_handler(SIGINT, stand_in);
        set_handler(SIGTERM, stand_in);
        handed_on = 0;
        handed_count = 0;
        vpc::window::StopSignals watcher;
        watcher.watch();
        EXPECT_EQ(vpc::window::StopSignals::last(), "") << "nothing has arrived yet";
        EXPECT_EQ(handler_of(c.sig), nullptr) << "the watcher stands in front of the handler";
        ASSERT_EQ(kill(getpid(), c.sig), 0);
        EXPECT_EQ(handed_on, c.sig);
        EXPECT_EQ(handed_count, 1);
        const std::string expected =
            std::string(c.name) + " from process " + std::to_string(getpid()) + " (" + own_command() + ")";
        EXPECT_EQ(vpc::window::StopSignals::last(), expected);
        watcher.restore();
        EXPECT_EQ(handler_of(SIGINT), stand_in) << "restore puts the handler back";
        EXPECT_EQ(handler_of(SIGTERM), stand_in);
        // A watcher again starts with nothing noted.
        vpc::window::StopSignals again;
        again.watch();
        EXPECT_EQ(vpc::window::StopSignals::last(), "");
        again.restore();
    }
}

TEST_F(StopSignals, AnIgnoredOrDefaultSignalIsLeftAsItIs) {
    set_handler(SIGINT, SIG_IGN);   // as a shell leaves it for a background job
    set_handler(SIGTERM, SIG_DFL);
    vpc::window::StopSignals watcher;
    watcher.watch();
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
    ASSERT_EQ(kill(getpid(), SIGINT), 0);   // still ignored: the test goes on
    EXPECT_EQ(vpc::window::StopSignals::last(), "");
    watcher.restore();
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
}

TEST_F(StopSignals, ASecondWatcherWhileOneIsActiveChangesNothing) {
    set_handler(SIGTERM, stand_in);
    handed_count = 0;
    vpc::window::StopSignals first, second;
    first.watch();
    second.watch();     // does nothing: the signal is not wrapped twice
    second.restore();   // nor undone by the one that did nothing
    EXPECT_EQ(handler_of(SIGTERM), nullptr);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    EXPECT_EQ(handed_count, 1);
    first.restore();
    EXPECT_EQ(handler_of(SIGTERM), stand_in);
}
