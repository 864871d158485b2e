#include "SyncFixture.h"

#include "platform/db/TwoPhase.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace land;
using namespace land::test;

namespace {

// A loopback relay between the client and the test server that can go silent: it keeps every
// connection open but passes nothing on, as a server that stops answering (or a network that
// drops everything) looks to the client. Resumed, it passes again and ends a connection once
// either end has closed it.
class SilentRelay {
public:
    explicit SilentRelay(int serverPort) : serverPort_(serverPort)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 16);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~SilentRelay()
    {
        stop_ = true;
        thread_.join();
        for (auto [c, s] : pairs_) {
            close(c);
            close(s);
        }
        close(listener_);
    }
    int port() const { return port_; }
    void setSilent(bool silent) { silent_ = silent; }

private:
    void loop()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (auto [c, s] : pairs_) {
                const short wanted = silent_ ? 0 : POLLIN;
                fds.push_back({c, wanted, 0});
                fds.push_back({s, wanted, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) accept();
            if (silent_) continue;
            std::vector<std::pair<int, int>> kept;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                auto [c, s] = pairs_[i];
                const bool open = pass(fds[1 + 2 * i], c, s) && pass(fds[2 + 2 * i], s, c);
                if (open) kept.push_back(pairs_[i]);
                else {
                    close(c);
                    close(s);
                }
            }
            pairs_ = kept;
        }
    }
    void accept()
    {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(serverPort_));
        if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(client);
            close(server);
            return;
        }
        pairs_.emplace_back(client, server);
    }
    // False once the reading end is closed.
    static bool pass(const pollfd& p, int from, int to)
    {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return true;
        char buffer[65536];
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) return false;
            done += w;
        }
        return true;
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::vector<std::pair<int, int>> pairs_; // the relay's thread only
    std::thread thread_;
};

// "localhost/PORT:/path" through the relay instead.
QString through(const QString& connectString, int port)
{
    const qsizetype colon = connectString.indexOf(QLatin1Char(':'));
    return QStringLiteral("localhost/%1").arg(port) + connectString.mid(colon);
}

int serverPort()
{
    const QString host = TestServer::fromEnvironment().host; // "localhost/PORT"
    return host.mid(host.indexOf(QLatin1Char('/')) + 1).toInt();
}

struct SilenceCase {
    const char* what;
    int pass; // 0: at a commit point instead
    sync::Phase phase;
    db::TwoPhaseTransaction::Point point;
    bool mainSilent; // else the district's server goes silent
};

const SilenceCase kSilences[] = {
    {"main silent after pass 1's new rows", 1, sync::Phase::NewRows, {}, true},
    {"district silent after pass 2's changed rows", 2, sync::Phase::ChangedRows, {}, false},
    {"main silent with both sides prepared", 0, {}, db::TwoPhaseTransaction::Point::BothPrepared, true},
    {"district silent after main committed", 0, {}, db::TwoPhaseTransaction::Point::FirstCommitted, false},
};

class SilentServerTest : public SyncFixture, public ::testing::WithParamInterface<SilenceCase> {
protected:
    SilentServerTest()
        : SyncFixture(serverWhenThere())
    {
    }
};

} // namespace

// A server that stops answering in the middle of a run (its connection open, nothing coming
// back) ends the run with its failure within the bound, whatever the phase; the next run, once
// the server answers again, carries everything.
TEST_P(SilentServerTest, EndsTheRunWithinTheBound)
{
    LAND_REQUIRE_SERVER();
    const SilenceCase& c = GetParam();
    putObject(main, 9300001, 0, QStringLiteral("new in main"));
    putObject(district, 9300002, 0, QStringLiteral("new in the district"));
    execSql(district, QStringLiteral("UPDATE T_PERSON SET IDENTIFY = 2, FAMILY = FAMILY || '-d' WHERE LOCAL_PREFIX = 2"));
    SilentRelay mainRelay(serverPort());
    SilentRelay districtRelay(serverPort());
    SilentRelay& silent = c.mainSilent ? mainRelay : districtRelay;
    sync::SyncSettings s = settings(false);
    s.databases = {through(main.connectString(), mainRelay.port()), through(district.connectString(), districtRelay.port())};
    constexpr std::chrono::milliseconds kBound{3000};
    s.responseTimeout = kBound;
    sync::SyncRun::setPhaseHook([&](int pass, sync::Phase phase) {
        if (pass == c.pass && phase == c.phase) silent.setSilent(true);
    });
    db::TwoPhaseTransaction::setFaultHook([&](db::TwoPhaseTransaction::Point p) {
        if (c.pass == 0 && p == c.point) silent.setSilent(true);
    });
    QElapsedTimer clock;
    clock.start();
    sync::SyncRun run;
    const sync::SyncOutcome outcome = run.run(s);
    const qint64 took = clock.elapsed();
    sync::SyncRun::setPhaseHook({});
    db::TwoPhaseTransaction::setFaultHook({});
    silent.setSilent(false);
    EXPECT_EQ(outcome, sync::SyncOutcome::TransferFailed);
    EXPECT_LT(took, 4 * kBound.count()) << "the run waited past its bound";
    const QString said = run.userMessage();
    if (c.pass != 0) EXPECT_TRUE(said.contains(QStringLiteral("не ответил"))) << said.toStdString();
    else EXPECT_FALSE(said.isEmpty());

    // The server ends the cut attachments once the relay passes their close on.
    QThread::msleep(500);
    ASSERT_EQ(run.run(s), sync::SyncOutcome::Completed) << run.userMessage().toStdString();
    EXPECT_EQ(identifyOf(main, QStringLiteral("T_OBJECT"), 9300002), 1);
    EXPECT_EQ(identifyOf(district, QStringLiteral("T_OBJECT"), 9300001), 1);
    EXPECT_EQ(identifyOf(main, QStringLiteral("T_OBJECT"), 9300001), 1);
}

INSTANTIATE_TEST_SUITE_P(Silences, SilentServerTest, ::testing::ValuesIn(kSilences),
                         [](const ::testing::TestParamInfo<SilenceCase>& param) { return caseName(param.param.what); });
