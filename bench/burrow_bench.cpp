// Throughput and cost of Burrow's pure parts, each next to what bounds it.

#include "control/ControlProtocol.h"
#include "control/TunnelControl.h"
#include "credentials/AskpassPayload.h"
#include "engine/SshCommandLine.h"
#include "engine/SshOutputStateMachine.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "model/TunnelExchange.h"
#include "model/TunnelLogger.h"
#include "model/TunnelStore.h"
#include "session/DemandGates.h"
#include "session/TunnelHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <malloc.h>

#include <benchmark/benchmark.h>

using namespace burrow;

namespace {

// Real debug output of this ssh, repeated to about 1 MiB.
QByteArray sshOutput()
{
    // Concatenates copies of the capture until the buffer holds at least 1 MiB (1,048,576 bytes),
    // so it can overshoot by up to one copy; a 3,000-byte capture, for example, gives 350 copies,
    // or 1,050,000 bytes.
    QFile f(QStringLiteral(BURROW_TEST_DATA_DIR "/ssh/connected_then_stopped.txt"));
    f.open(QIODevice::ReadOnly);
    const QByteArray one = f.readAll();
    QByteArray many;
    while (many.size() < 1024 * 1024)
        many += one;
    return many;
}

// A function-local static, created on the first call and removed as the program exits, so every
// benchmark that writes a file puts it in this one directory.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Each forwarding differs by index: the type cycles 0, 1, 2 through i % 3, the local port counts
// up from 10000 and the host from 10.0.0.0. With 20 forwardings the last has type 1 (19 % 3), port
// 10019 and host 10.0.0.19.
Tunnel tunnelWith(int forwardings)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, QStringLiteral("bench"));
    t.set(TunnelField::ssh_host, QStringLiteral("db.example.org"));
    t.set(TunnelField::ssh_user, QStringLiteral("me"));
    for (int i = 0; i < forwardings; ++i) {
        Forwarding f;
        f.set(ForwardingField::type, i % 3);
        f.set(ForwardingField::port, 10000 + i);
        f.set(ForwardingField::host, QStringLiteral("10.0.0.%1").arg(i));
        f.set(ForwardingField::hostport, 5432);
        t.forwardings() << f;
    }
    return t;
}

// Each tunnel has two forwardings, and its index goes into its name and host ("tunnel 0",
// "h0.example.org", ...), so no two tunnels in the list share a name or a host.
QList<Tunnel> tunnels(int n)
{
    QList<Tunnel> list;
    for (int i = 0; i < n; ++i) {
        Tunnel t = tunnelWith(2);
        t.set(TunnelField::tunnel_name, QStringLiteral("tunnel %1").arg(i));
        t.set(TunnelField::ssh_host, QStringLiteral("h%1.example.org").arg(i));
        list << t;
    }
    return list;
}

// state.range(0) is the read size, 4096 or 65536, so 1 MiB is fed in about 256 or 16 pieces. A new
// machine each iteration makes every pass start from the same initial state.
void StateMachine(benchmark::State& state)
{
    const QByteArray output = sshOutput();
    const qsizetype read = state.range(0);
    for (auto _ : state) {
        SshOutputStateMachine machine;
        for (qsizetype at = 0; at < output.size(); at += read)
            benchmark::DoNotOptimize(machine.feed(output.mid(at, read), false));
        benchmark::DoNotOptimize(machine.finish(false));
    }
    // Throughput is the whole buffer's size times the number of iterations, so the figure is in
    // bytes per second of ssh output.
    state.SetBytesProcessed(state.iterations() * output.size());
}
BENCHMARK(StateMachine)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// What the engine does with every read: judge it and write its lines to the tunnel's log.
void StateMachineAndLog(benchmark::State& state)
{
    const QByteArray output = sshOutput();
    TunnelLogger logger(scratch().filePath(QStringLiteral("bench.log")), qint64(1) << 40);
    for (auto _ : state) {
        // The machine is new each pass, but the one logger is kept across all iterations, so every
        // pass appends to the same log file.
        SshOutputStateMachine machine;
        for (qsizetype at = 0; at < output.size(); at += 4096) {
            const auto result = machine.feed(output.mid(at, 4096), false);
            logger.logLines(result.logLines);
        }
    }
    state.SetBytesProcessed(state.iterations() * output.size());
}
BENCHMARK(StateMachineAndLog)->Unit(benchmark::kMillisecond);

void CommandLine20Forwardings(benchmark::State& state)
{
    // The tunnel and the store are built once, outside the timed loop, so only building the
    // argument list is measured.
    const Tunnel t = tunnelWith(20);
    SettingsStore store(scratch().filePath(QStringLiteral("cmd.json")));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SshCommandLine::arguments(t, store));
    }
}
BENCHMARK(CommandLine20Forwardings)->Unit(benchmark::kMicrosecond);

// The floor of a payload: one PBKDF2-HMAC-SHA1 derivation of 10,000 rounds (a payload needs two).
void Pbkdf2Floor(benchmark::State& state)
{
    // sizeof pass - 1 leaves out the terminating NUL, so only the visible characters are hashed.
    const char pass[] = "LAMP WAGONS PIXEL FJORD";
    const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char key[32];
    for (auto _ : state)
        PKCS5_PBKDF2_HMAC(pass, sizeof pass - 1, salt, 8, 10000, EVP_sha1(), 32, key);
}
BENCHMARK(Pbkdf2Floor)->Unit(benchmark::kMillisecond);

void PayloadEncode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            AskpassPayload::encryptServerInfo(QStringLiteral("db.example.org"), 22, QStringLiteral("me")));
}
BENCHMARK(PayloadEncode)->Unit(benchmark::kMillisecond);

void PayloadDecode(benchmark::State& state)
{
    // The payload is encrypted once, before the loop, so only decryption is timed.
    const QString payload =
        AskpassPayload::encryptServerInfo(QStringLiteral("db.example.org"), 22, QStringLiteral("me"));
    for (auto _ : state)
        benchmark::DoNotOptimize(AskpassPayload::decryptServerInfo(payload));
}
BENCHMARK(PayloadDecode)->Unit(benchmark::kMillisecond);

void Export1000(benchmark::State& state)
{
    // The 1,000 tunnels are built before timing starts, so only producing the exchange text is
    // measured.
    const QList<Tunnel> list = tunnels(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(TunnelExchange::exportText(list));
}
BENCHMARK(Export1000)->Unit(benchmark::kMillisecond);

// The running Burrow's side of "burrow list --json" for 1,000 tunnels: the list as JSON and its
// frame; then the client's side, reading the frame back.
class ListHost final : public TunnelHost
{
public:
    // Members are initialized in declaration order (list, notifier, m_gates, then m_actions), so
    // m_gates is already constructed when it is passed to TunnelActions, and list already holds
    // its tunnels when *this is handed on.
    explicit ListHost(TunnelEngine& engine) : m_gates(*this, engine), m_actions(*this, engine, m_gates) {}
    // The global qualifier reaches the free function tunnels(int), not the member tunnels() that
    // would otherwise be found first inside the class.
    QList<Tunnel> list = ::tunnels(1000);
    int tunnelCount() const override { return int(list.size()); }
    Tunnel& tunnelAt(int row) override { return list[row]; }
    QList<Tunnel> tunnels() const override { return list; }
    // Appends and updates requested through the host are dropped, so they cannot change the 1,000
    // tunnels from one iteration to the next.
    void appendTunnels(const QList<Tunnel>&) override {}
    void updateTunnel(int, const std::function<void(Tunnel&)>&) override {}
    TunnelStateNotifier& stateNotifier() override { return notifier; }
    TunnelActions& actions() override { return m_actions; }
    void quit() override {}
    TunnelStateNotifier notifier;

private:
    DemandGates m_gates;
    TunnelActions m_actions;
};

void ListReply1000(benchmark::State& state)
{
    SettingsStore store{QString()};
    TunnelEngine engine;
    ListHost host(engine);
    TunnelControl control(host, engine, store);
    for (auto _ : state)
        benchmark::DoNotOptimize(ControlProtocol::rawFrame("{\"ok\":true,\"tunnels\":" + control.listJson() + '}'));
}
BENCHMARK(ListReply1000)->Unit(benchmark::kMillisecond);

void ListReadBack1000(benchmark::State& state)
{
    SettingsStore store{QString()};
    TunnelEngine engine;
    ListHost host(engine);
    TunnelControl control(host, engine, store);
    // The frame is built once; each iteration only reads it back.
    const QByteArray frame = ControlProtocol::rawFrame("{\"ok\":true,\"tunnels\":" + control.listJson() + '}');
    for (auto _ : state) {
        // takeFrame receives the buffer by non-const reference, so each iteration gives it a fresh
        // copy of the frame rather than a buffer that an earlier pass may have changed.
        QByteArray buffer = frame;
        bool malformed = false;
        const auto reply = ControlProtocol::takeFrame(buffer, &malformed);
        // The timing also covers turning the tunnels array back into compact JSON text.
        benchmark::DoNotOptimize(
            QJsonDocument(reply->value(QStringLiteral("tunnels")).toArray()).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(ListReadBack1000)->Unit(benchmark::kMillisecond);

// Reading an exchange file of n tunnels and classifying them against a list that already holds
// them all (every one is compared, none is added): linear in n, with the complexity Google
// Benchmark fits to the three sizes.
void ImportIntoItself(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QList<Tunnel> existing = tunnels(n);
    const QByteArray text = TunnelExchange::exportText(existing);
    for (auto _ : state) {
        // classify takes the list by non-const reference, so each pass works on its own copy of
        // the n existing tunnels, and every pass starts from the same list.
        QList<Tunnel> list = existing;
        const auto counts = TunnelExchange::classify(list, TunnelExchange::read(text).tunnels);
        // Every read tunnel should be counted as existing. A different count marks the run as
        // failed rather than reporting a time for work that was not done.
        if (counts.existing != n)
            state.SkipWithError("tunnels were not found in the list");
        benchmark::DoNotOptimize(list);
    }
    state.SetComplexityN(n);
}
BENCHMARK(ImportIntoItself)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// classify alone, the part that was quadratic.
void ClassifyIntoItself(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QList<Tunnel> existing = tunnels(n);
    // Export and read happen once, before the loop, so only classify is timed.
    const QList<Tunnel> read = TunnelExchange::read(TunnelExchange::exportText(existing)).tunnels;
    for (auto _ : state) {
        QList<Tunnel> list = existing;
        benchmark::DoNotOptimize(TunnelExchange::classify(list, read));
    }
    state.SetComplexityN(n);
}
BENCHMARK(ClassifyIntoItself)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void SaveSettings1000(benchmark::State& state)
{
    SettingsStore store(scratch().filePath(QStringLiteral("save.json")));
    const QList<Tunnel> list = tunnels(1000);
    for (auto _ : state) {
        // The store writes each iteration, and the flush inside the timing makes each measurement
        // include finishing that write.
        TunnelStore::saveTunnels(store, list);
        store.flush();
    }
}
BENCHMARK(SaveSettings1000)->Unit(benchmark::kMillisecond);

// What the caller waits for: the file is made and written on the store's thread.
void SaveSettingsCaller1000(benchmark::State& state)
{
    SettingsStore store(scratch().filePath(QStringLiteral("save.json")));
    const QList<Tunnel> list = tunnels(1000);
    for (auto _ : state) {
        TunnelStore::saveTunnels(store, list);
        // flush still runs every iteration, so writes do not pile up, but it is left out of the
        // measured time.
        state.PauseTiming();
        store.flush();
        state.ResumeTiming();
    }
}
BENCHMARK(SaveSettingsCaller1000)->Unit(benchmark::kMicrosecond);

void LoadSettings1000(benchmark::State& state)
{
    const QString path = scratch().filePath(QStringLiteral("load.json"));
    {
        // Seeds the file once, before any timing, with 1,000 tunnels.
        SettingsStore store(path);
        TunnelStore::saveTunnels(store, tunnels(1000));
    } // written as the store ends
    for (auto _ : state) {
        // A new store is constructed each pass, so any reading it does as it is built falls inside
        // the timing along with getAllTunnels.
        SettingsStore store(path);
        benchmark::DoNotOptimize(TunnelStore::getAllTunnels(store));
    }
}
BENCHMARK(LoadSettings1000)->Unit(benchmark::kMillisecond);

// The heap that each part of a tunnel holds while Burrow runs, per tunnel, for 100,000 tunnels:
// the record (settings, forwardings and its run-time state), and the stored JSON form that writing
// makes for a while.
void MemoryPerTunnel(benchmark::State& state)
{
    // malloc_trim(0) runs before each sample, and uordblks is glibc's count of bytes held in
    // allocated blocks, so each sample reflects what is live at that point.
    const auto inUse = [] {
        ::malloc_trim(0);
        return static_cast<double>(::mallinfo2().uordblks);
    };
    constexpr int count = 100000;
    for (auto _ : state) {
        const double empty = inUse();
        QList<Tunnel> list = tunnels(count);
        const double records = inUse(); // with their run-time states
        // The stored array stays alive until after the third sample, so its heap is counted in
        // storedForm.
        QJsonArray stored;
        for (const Tunnel& t : list)
            stored.append(t.toStored());
        const double storedForm = inUse();
        // The growth is divided by the tunnel count. For example, 120,000,000 more bytes after
        // building the list gives 1,200 bytes per record.
        state.counters["record"] = (records - empty) / count;
        state.counters["stored_json"] = (storedForm - records) / count;
    }
}
// One iteration is enough: each pass builds 100,000 tunnels and records its counters once.
BENCHMARK(MemoryPerTunnel)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any benchmark runs, so every benchmark runs with a
    // Qt application in place.
    QCoreApplication app(argc, argv);
    // Initialize takes Google Benchmark's own flags out of argc and argv before
    // RunSpecifiedBenchmarks runs the registered benchmarks that match its filter.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
