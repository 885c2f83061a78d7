/*
 * Checks the life of a worker thread: start, signal, time-out, stop, restart and release,
 * including loops that are stuck or fail. A probe thread reports through counters and events in a
 * shared report, and the test holds the probe inside its callback by resetting the release event.
 * The usual order is to reset release, signal, wait until the callback has begun, act on the
 * thread, then set release. Events and polling show that something happened, while short sleeps
 * give something unwanted the time to show itself.
 */
#include "base/threadbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/core_log.h"
#include "base/xdate.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace {

constexpr uint32_t kPatience = 5000;  // how long a test waits for something that must happen

// What a probe thread reports; shared with the test because the thread may outlive its owner.
struct Report {
    std::atomic<int> signals{0};
    std::atomic<int> timeouts{0};
    std::atomic<int> loops{0};
    // This event and timed_out are used up by one successful wait, so a test can wait for the next
    // callback without a reset. The events made with true first stay set until they are reset, so
    // they can be asked repeatedly.
    qvp::Event signalled{false, false};
    qvp::Event timed_out{false, false};
    qvp::Event loop_ended{true, false};
    qvp::Event destroyed{true, false};
    // While not set, execute_signal waits for it: the loop is busy.
    qvp::Event release{true, true};
    std::atomic<int> stop_after_timeouts{0};  // 0: never
    // Read after the wait for release, so a test can still set it while the callback is held.
    std::atomic<bool> throw_in_signal{false};
};

class Probe : public qvb::threadbase {
public:
    Probe(std::shared_ptr<Report> report, uint32_t interval, bool auto_delete)
        : threadbase("probe", interval, auto_delete), m_report(std::move(report)) {}
    // The probe's own handle keeps the report alive here even if the test has already dropped its
    // copy.
    ~Probe() override { m_report->destroyed.set(); }

protected:
    // Wraps the base loop to mark its start and end. The reset keeps a restarted loop from showing
    // the end of the run before it. An exception leaving the base loop skips the final set, so the
    // tests that throw do not wait for loop_ended.
    unsigned execute() override {
        m_report->loops.fetch_add(1);
        m_report->loop_ended.reset();
        unsigned code = threadbase::execute();
        m_report->loop_ended.set();
        return code;
    }
    // The order matters: the count is raised before the event is set, so a test woken by signalled
    // sees this call counted, and with release reset it knows the loop is held here.
    void execute_signal(bool& /*stop*/) override {
        m_report->signals.fetch_add(1);
        m_report->signalled.set();
        m_report->release.wait(INFINITE);
        if (m_report->throw_in_signal) {
            throw std::runtime_error("probe failure");
        }
    }
    // Writes the flag on each call. With a limit of 2 the first call leaves n at 1 and the loop
    // goes on; the second reaches 2 and ends it.
    void execute_timeout(bool& stop) override {
        int n = m_report->timeouts.fetch_add(1) + 1;
        m_report->timed_out.set();
        int limit = m_report->stop_after_timeouts.load();
        stop = limit != 0 && n >= limit;
    }

private:
    std::shared_ptr<Report> m_report;
};

std::shared_ptr<Probe> make_probe(const std::shared_ptr<Report>& report, uint32_t interval = INFINITE,
                                  bool auto_delete = false) {
    return qvb::make_thread<Probe>(report, interval, auto_delete);
}

// Polls for states that have no event of their own. The condition is called repeatedly until it is
// true, which lets callers pass start() itself as the condition. The unsigned difference stays
// right when the tick wraps round to 0.
bool eventually(const std::function<bool()>& condition) {
    uint32_t start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > kPatience) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

TEST(ThreadBase, NameAndStateBeforeStart) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    EXPECT_EQ(probe->get_name(), "probe");
    probe->set_name("renamed");
    EXPECT_EQ(probe->get_name(), "renamed");
    EXPECT_FALSE(probe->is_started());
    probe->signal();  // nothing to wake
    probe->stop();    // nothing to stop
    ASSERT_TRUE(probe->start());
    // Time for a kept signal to show up. A slow machine can hide such a call here but cannot make
    // the test fail wrongly.
    Sleep(20);
    EXPECT_EQ(report->signals.load(), 0) << "a signal before start is not kept";
}

TEST(ThreadBase, StartingARunningThreadStartsNothing) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    ASSERT_TRUE(probe->start());
    EXPECT_TRUE(probe->start());
    EXPECT_TRUE(probe->is_started());
    // The round trip through a callback proves that the loop has been entered before the loops are
    // counted.
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    EXPECT_EQ(report->loops.load(), 1);
}

TEST(ThreadBase, SignalsWakeTheLoopAndAreNotCounted) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    ASSERT_TRUE(probe->start());
    // Must come before the signal; otherwise the callback could run through before the test gets
    // to hold it.
    report->release.reset();
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    // Three signals while the loop is busy make one more call.
    probe->signal();
    probe->signal();
    probe->signal();
    report->release.set();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    Sleep(30);
    // One call for the first signal and one for the three that came while it was held.
    EXPECT_EQ(report->signals.load(), 2);
    probe->stop();
    EXPECT_FALSE(probe->is_started());
    probe->signal();
    Sleep(10);
    EXPECT_EQ(report->signals.load(), 2) << "a signal after stop does nothing";
}

TEST(ThreadBase, StopWinsOverASignalArrivingWithIt) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    ASSERT_TRUE(probe->start());
    report->release.reset();
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    // Left pending behind the held callback, so the loop finds both this signal and the stop when
    // it is free.
    probe->signal();
    // stop() waits for the loop, which is held until the test sets release, so it has to run on a
    // thread of its own.
    std::thread stopper([&] { probe->stop(); });
    // The state changes while stop() is still waiting. Seeing it makes sure that the stop was
    // under way before the callback is let go.
    ASSERT_TRUE(eventually([&] { return !probe->is_started(); }));
    report->release.set();
    stopper.join();
    EXPECT_EQ(report->signals.load(), 1);
    EXPECT_TRUE(report->loop_ended.wait(0));
}

TEST(ThreadBase, IntervalTimeOuts) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report, 5);
    ASSERT_TRUE(probe->start());
    for (int i = 0; i < 3; ++i) {
        // Each wait uses up one set of the event, so three waits need three separate time-outs.
        ASSERT_TRUE(report->timed_out.wait(kPatience));
    }
    probe->stop();

    auto never = std::make_shared<Report>();
    auto patient = make_probe(never, INFINITE);
    ASSERT_TRUE(patient->start());
    Sleep(50);
    EXPECT_EQ(never->timeouts.load(), 0) << "no time-outs with an infinite interval";
}

TEST(ThreadBase, ACallbackEndsTheLoopByItsFlag) {
    auto report = std::make_shared<Report>();
    report->stop_after_timeouts = 2;
    auto probe = make_probe(report, 1);
    ASSERT_TRUE(probe->start());
    ASSERT_TRUE(report->loop_ended.wait(kPatience));
    EXPECT_EQ(report->timeouts.load(), 2);
    EXPECT_TRUE(probe->is_started()) << "the owner still has to stop it";
    probe->stop();
    EXPECT_FALSE(probe->is_started());
}

TEST(ThreadBase, StopsAndStartsAgain) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(probe->start());
        probe->signal();
        ASSERT_TRUE(report->signalled.wait(kPatience));
        probe->stop();
        EXPECT_TRUE(report->loop_ended.wait(0)) << "stop waited for the loop";
        EXPECT_EQ(report->loops.load(), round);
    }
}

TEST(ThreadBase, OwnersLastHandleStopsTheThread) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    ASSERT_TRUE(probe->start());
    // The loop is idle, so it can end within this call; the waits of 0 below only ask whether that
    // has happened.
    probe.reset();
    EXPECT_TRUE(report->loop_ended.wait(0));
    EXPECT_TRUE(report->destroyed.wait(0)) << "destroyed by the owner's release";
}

TEST(ThreadBase, AThreadThatDoesNotStopInTimeIsLeftRunning) {
    const qvtest::InstallTree install;  // the late stop is logged
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    probe->set_stop_wait(20);
    ASSERT_TRUE(probe->start());
    report->release.reset();
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));

    uint32_t start = GetTickCount();
    probe->stop();
    // The callback is held until released below: a stop that waited for it would never return.
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_FALSE(probe->is_started());
    EXPECT_FALSE(report->loop_ended.wait(0)) << "still inside its callback, not killed";
    EXPECT_FALSE(probe->start()) << "no second loop while the first still runs";

    report->release.set();
    ASSERT_TRUE(report->loop_ended.wait(kPatience)) << "it sees the stop once it is free";
    // loop_ended is set inside execute(), when the thread itself may not be quite over, so start()
    // can be refused for a moment longer.
    ASSERT_TRUE(eventually([&] { return probe->start(); }));
    probe->stop();
}

TEST(ThreadBase, AnOwnerMayLeaveWhileItsThreadIsStuck) {
    const qvtest::InstallTree install;  // the late stop is logged
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    probe->set_stop_wait(20);
    ASSERT_TRUE(probe->start());
    report->release.reset();
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    // Gives up the owner's handle after the stop wait of 20 ms has run out, with the callback
    // still held.
    probe.reset();
    EXPECT_FALSE(report->destroyed.wait(0)) << "the running loop keeps its object";
    report->release.set();
    EXPECT_TRUE(report->destroyed.wait(kPatience)) << "freed by the thread when its loop ends";
}

TEST(ThreadBase, AutoDeleteStopDoesNotWaitAndTheThreadFreesItself) {
    auto report = std::make_shared<Report>();
    auto probe = make_probe(report, INFINITE, true);
    ASSERT_TRUE(probe->start());
    report->release.reset();
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    probe->stop();  // returns at once although the loop is busy
    EXPECT_FALSE(report->loop_ended.wait(0));
    // Dropping the handle does not wait either; the object lives on until the loop has ended.
    probe.reset();
    EXPECT_FALSE(report->destroyed.wait(0));
    report->release.set();
    EXPECT_TRUE(report->destroyed.wait(kPatience));
}

TEST(ThreadBase, AutoDeleteThreadThatEndedIsSafeToStop) {
    auto report = std::make_shared<Report>();
    report->stop_after_timeouts = 1;
    auto probe = make_probe(report, 1, true);
    ASSERT_TRUE(probe->start());
    ASSERT_TRUE(report->loop_ended.wait(kPatience));
    // An auto-delete thread leaves the started state by itself when its loop ends, whereas the
    // plain one above stays started until its owner stops it.
    ASSERT_TRUE(eventually([&] { return !probe->is_started(); }));
    probe->stop();
    probe->signal();
    EXPECT_FALSE(report->destroyed.wait(0)) << "the owner's handle keeps the object";
    probe.reset();
    EXPECT_TRUE(report->destroyed.wait(kPatience));
}

TEST(ThreadBase, AnExceptionEndsTheLoopWithoutEndingTheProcess) {
    auto report = std::make_shared<Report>();
    report->throw_in_signal = true;
    auto probe = make_probe(report);
    ASSERT_TRUE(probe->start());
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    // The callback reports before it throws, so the loop may still be failing here. Waiting for
    // its end keeps the next line from clearing the flag before the callback has read it.
    probe->stop();
    report->throw_in_signal = false;
    ASSERT_TRUE(probe->start()) << "the failed loop is over";
    probe->signal();
    EXPECT_TRUE(report->signalled.wait(kPatience));
}

TEST(ThreadBase, OnlyThreadsMadeByMakeThreadStart) {
    auto report = std::make_shared<Report>();
    // Built directly, without the shared handle by which a running loop keeps its object alive.
    Probe loose(report, INFINITE, false);
    EXPECT_FALSE(loose.start());
    EXPECT_FALSE(loose.is_started());
}

TEST(ThreadBase, FailuresAreWrittenToTheBaseLog) {
    qvtest::InstallTree install;
    install.set_log_level(1);
    {
        // Makes the base log read the level of this install now; the waits below need the real tick.
        qvp::TestClock clock(GetTickCount() + 100000);
        ASSERT_TRUE(QVCoreLog().IsLevelEnable(LL_ERROR));
    }

    auto report = std::make_shared<Report>();
    auto probe = make_probe(report);
    // The same 20 appears in the log line looked for at the end.
    probe->set_stop_wait(20);
    ASSERT_TRUE(probe->start());
    report->release.reset();
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    probe->stop();  // stuck in its callback: left running
    // Set while the first callback is still held, so that one throws once it is released, and the
    // restarted loop throws again on its own signal.
    report->throw_in_signal = true;
    report->release.set();
    ASSERT_TRUE(eventually([&] { return probe->start(); }));
    probe->signal();
    ASSERT_TRUE(report->signalled.wait(kPatience));
    // Back to a long wait: with 20 ms the stop could give up early and the log be read before the
    // failure is in it.
    probe->set_stop_wait(kPatience);
    probe->stop();  // joins the failed loop, which has logged before it ended

    const std::string log = qvtest::InstallTree::read_file(
        qvGetLogPath(0) + "/QVCORE-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG");
    EXPECT_NE(log.find("ER> thread 'probe' did not end within 20 ms of stop; left running"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ER> thread 'probe' ended by an exception: probe failure"), std::string::npos) << log;
}

}  // namespace
