// Server load benchmark: many analysis streams with fast pacing at once against the reference
// server, beside a single stream as the peer. For each it prints how many streams completed,
// the health probe's latency (p50/p99) while the streams run, and the server's peak memory.
// Then 20 readers that ask for a 5 MB answer (an account's saved data) and never read it: the
// server's peak memory over its idle memory, beside the same with one reader that reads.
//
//   server_load_bench <sagewell-server binary> [streams, default 200]
//
// The streams are read by one thread over Asio rather than one thread each: the load generator
// runs on the same cores as the server, and 200 threads woken for every piece they receive would
// measure the scheduler's treatment of the generator as much as the server. The health probe is a
// thread of its own with a plain blocking client, as a monitoring probe would be.
// Boost 1.74 Asio uses std::exchange without including <utility>.
#include <utility>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of environ to the program; both spawns below pass this environment
// on, and run_command adds one entry to it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Used twice per measurement, for creating the account and for signing in, so the two always
// agree.
constexpr const char* kPassword = "bench password 1";

// One load run. When streams end without completing, completed stays below streams, and main turns
// that into a failing exit code.
struct Figures {
  int streams = 0;
  int completed = 0;
  double p50_ms = 0, p99_ms = 0;
  std::size_t probes = 0;
  double peak_mib = 0;
  double seconds = 0;
};

// Runs a program to its end with one extra NAME=value in its environment. Gives the exit code, or
// -1 when the program could not be started or was ended by a signal, so a caller needs to compare
// with 0 only.
int run_command(const std::vector<std::string>& args, const std::string& env_extra) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back(env_extra);
  // Pointers are taken only after env_text has its last entry: a push_back may move the strings
  // and leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] has to be a usable path to the binary.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server as a child process; its port read from its first line of output.
struct ServerProcess {
  pid_t pid = 0;
  int port = 0;

  // Starts the server on port 0, so the system picks a free port, and blocks until the server has
  // printed its first line. Once the constructor returns, port is the one that line named and
  // clients can connect to it.
  ServerProcess(const std::string& binary, const fs::path& data_dir) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; the child has no use for the read
    // end.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string dir = data_dir.string();
    // One account from one address stands for the many clients of the load, so their shares are
    // raised to the whole server's.
    std::vector<std::string> args = {binary, "serve", "--listen", "127.0.0.1:0", "--data-dir", dir,
                                     "--pacing", "fast", "--log-level", "error", "--max-connections", "2048",
                                     "--max-connections-per-address", "2048", "--max-streams-per-account", "2048"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + binary);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading. With it open, a server that dies
    // before printing a newline would never produce end of file, and the read loop below would
    // hang.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("listening on", 0) != 0 || colon == std::string::npos) {
      throw std::runtime_error("server did not start: " + line);
    }
    port = std::stoi(line.substr(colon + 1));
  }

  // Asks for an orderly stop and waits for it, so when the object is gone the process is too, and
  // the data folder can be removed.
  ~ServerProcess() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }

  // Current resident memory from the VmRSS line, which the kernel gives in KiB: 51200 gives 50
  // MiB. Gives 0 when the file or the line is not there, which cannot raise a peak taken with
  // std::max.
  double rss_mib() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
      if (key == "VmRSS:") {
        double kib = 0;
        in >> kib;
        return kib / 1024.0;
      }
      // Skips the remainder of the line, so that the next word read is again a key at the start of
      // a line.
      std::string rest;
      std::getline(in, rest);
    }
    return 0;
  }
};

namespace net = boost::asio;
namespace http = boost::beast::http;

// One analysis stream: sends the request, reads the whole chunked answer, and reports whether it
// ended with the terminal event (also when it could not connect or broke off).
class StreamClient : public std::enable_shared_from_this<StreamClient> {
 public:
  // Prepares the whole request but opens nothing yet. The io_context must outlive the client,
  // whose socket refers to it.
  StreamClient(net::io_context& ioc, int port, const std::string& token, std::string body,
               std::function<void(bool complete)> on_end)
      : socket_(ioc), endpoint_(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        on_end_(std::move(on_end)) {
    request_.method(http::verb::post);
    request_.target("/analysis/run/stream");
    request_.version(11);
    request_.set(http::field::host, "127.0.0.1");
    request_.set(http::field::authorization, "Bearer " + token);
    request_.set(http::field::content_type, "application/json");
    request_.body() = std::move(body);
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request_.prepare_payload();
    // 64 MiB, above Beast's default limit, as the whole event stream is collected in memory as one
    // body.
    parser_.body_limit(64 << 20);
  }

  // Chains connect, write and read, each begun in the handler of the one before. Every handler
  // holds a shared_ptr to the client, which keeps socket, buffer and parser alive while an
  // operation uses them; the object must therefore already be owned by a shared_ptr when this is
  // called.
  void start() {
    socket_.async_connect(endpoint_, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->end(false);
      http::async_write(self->socket_, self->request_, [self](boost::system::error_code ec2, std::size_t) {
        if (ec2) return self->end(false);
        http::async_read(self->socket_, self->buffer_, self->parser_, [self](boost::system::error_code ec3, std::size_t) {
          const auto& response = self->parser_.get();
          // A 200 is not enough: the status is sent before the analysis has run, so a stream can
          // still finish without the complete event in its body.
          self->end(!ec3 && response.result_int() == 200 &&
                    response.body().find("\"type\":\"complete\"") != std::string::npos);
        });
      });
    });
  }

 private:
  // Each path through the handlers gets here once, which lets the callback count ended streams.
  void end(bool complete) {
    boost::system::error_code ignored;
    socket_.close(ignored);
    on_end_(complete);
  }

  net::ip::tcp::socket socket_;
  net::ip::tcp::endpoint endpoint_;
  std::function<void(bool)> on_end_;
  http::request<http::string_body> request_;
  boost::beast::flat_buffer buffer_;
  http::response_parser<http::string_body> parser_;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// One full run on a fresh data folder: create the account, start the server, sign in, then run the
// streams while a second thread probes health and memory.
Figures measure(const std::string& binary, int streams) {
  std::random_device random;
  const auto dir = fs::temp_directory_path() / ("sagewell-bench-" + std::to_string(random()));
  // The account is created by the same binary before the server starts, in the folder the server
  // will then open.
  if (run_command({binary, "user", "add", "bench", "--role", "client", "--data-dir", dir.string()},
                  std::string("SAGEWELL_PASSWORD=") + kPassword) != 0) {
    throw std::runtime_error("user add failed");
  }
  Figures figures;
  figures.streams = streams;
  {
    // The inner scope ends the server before remove_all deletes its folder.
    ServerProcess server(binary, dir);
    httplib::Client login("127.0.0.1", server.port);
    auto res = login.Post("/auth/login", nlohmann::json{{"username", "bench"}, {"password", kPassword}}.dump(),
                          "application/json");
    if (!res || res->status != 200) throw std::runtime_error("login failed");
    const std::string token = nlohmann::json::parse(res->body)["access_token"];

    // The only variable both threads touch at the same time. The prober alone uses latencies and
    // peak until it is joined.
    std::atomic<bool> running{true};
    std::vector<double> latencies;
    double peak = server.rss_mib();
    std::thread prober([&] {
      httplib::Client health("127.0.0.1", server.port);
      health.set_read_timeout(30, 0);
      while (running) {
        const auto start = Clock::now();
        auto probe = health.Get("/health");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // A failed or refused probe counts as 30 seconds, the read timeout, so an overloaded
        // server cannot improve its figures by dropping probes.
        latencies.push_back(probe && probe->status == 200 ? ms : 30'000.0);
        // Memory is sampled once per probe, so a spike between two probes can be missed.
        peak = std::max(peak, server.rss_mib());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });

    // Plain integers are enough: the handlers that change them all run on this thread, inside
    // ioc.run().
    int completed = 0, ended = 0;
    const auto started = Clock::now();
    {
      net::io_context ioc;
      // A stream that never ends is left uncounted rather than hanging the benchmark.
      net::steady_timer deadline(ioc, std::chrono::seconds(300));
      // Cancelling the timer also calls this handler, with an error set; only a real expiry stops
      // the loop.
      deadline.async_wait([&ioc](boost::system::error_code ec) {
        if (!ec) ioc.stop();
      });
      auto on_end = [&](bool complete) {
        if (complete) ++completed;
        // The pending timer would keep ioc.run() busy for the full 300 seconds, so the last stream
        // to end cancels it.
        if (++ended == streams) deadline.cancel();
      };
      for (int i = 0; i < streams; ++i) {
        const nlohmann::json body = {
            {"problem_statement", "Should we open a second bakery in Lyon for $250,000? Revenue is $42,000 per "
                                  "month. Variant " + std::to_string(i) + "."},
            {"analysis_mode", "simple"},
            {"effort_level", "medium"}};
        // The temporary pointer goes away at once; the pending connect handler keeps the client
        // alive.
        std::make_shared<StreamClient>(ioc, server.port, token, body.dump(), on_end)->start();
      }
      ioc.run();
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    running = false;
    // Joined before the figures are computed, since the prober is still writing to latencies and
    // peak until then.
    prober.join();
    figures.completed = completed;
    figures.p50_ms = percentile(latencies, 0.50);
    figures.p99_ms = percentile(latencies, 0.99);
    figures.probes = latencies.size();
    figures.peak_mib = peak;
  }
  fs::remove_all(dir);
  return figures;
}

// A client that sends its request and never reads the answer, with a small receive buffer so the
// kernel does not take the answer off the server's hands.
class StalledReader {
 public:
  // Connects and sends the request in blocking calls, so the request is on its way when the
  // constructor returns. Any failure throws, because a missing reader would make the server's
  // memory look better than it is.
  StalledReader(int port, const std::string& request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, because the receive window is negotiated when the connection is made.
    int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect failed");
    // MSG_NOSIGNAL turns a connection closed by the server into an error here instead of a SIGPIPE
    // that ends the benchmark.
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      throw std::runtime_error("send failed");
    }
  }
  ~StalledReader() { ::close(fd_); }
  // The object owns its descriptor; a copy would close it twice.
  StalledReader(const StalledReader&) = delete;
  StalledReader& operator=(const StalledReader&) = delete;

 private:
  int fd_ = -1;
};

// Memory around the stalled readers: idle before they connect, peak while they hold on, after once
// they have closed. one_reader_extra_mib is already a difference, the others are absolute.
struct StallFigures {
  int readers = 0;
  double answer_mb = 0;
  double idle_mib = 0, peak_mib = 0, after_mib = 0;
  double one_reader_extra_mib = 0;
  double p99_ms = 0;
};

StallFigures measure_stalled_readers(const std::string& binary, int readers) {
  std::random_device random;
  const auto dir = fs::temp_directory_path() / ("sagewell-bench-" + std::to_string(random()));
  if (run_command({binary, "user", "add", "bench", "--role", "client", "--data-dir", dir.string()},
                  std::string("SAGEWELL_PASSWORD=") + kPassword) != 0) {
    throw std::runtime_error("user add failed");
  }
  StallFigures figures;
  figures.readers = readers;
  {
    ServerProcess server(binary, dir);
    httplib::Client client("127.0.0.1", server.port);
    client.set_read_timeout(60, 0);
    auto res = client.Post("/auth/login", nlohmann::json{{"username", "bench"}, {"password", kPassword}}.dump(),
                           "application/json");
    if (!res || res->status != 200) throw std::runtime_error("login failed");
    const std::string token = nlohmann::json::parse(res->body)["access_token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    // 80 saved entries of 64 KiB: a 5 MB answer.
    for (int i = 0; i < 80; ++i) {
      // 80 * 65536 is 5242880 bytes of text, which fits the server's default limits of 8388608
      // bytes and 500 entries per account.
      const nlohmann::json entry = {{"label", "report part " + std::to_string(i)},
                                    {"content", std::string(64 << 10, static_cast<char>('a' + i % 26))}};
      auto saved = client.Post("/clients/bench/data", auth, entry.dump(), "application/json");
      if (!saved || saved->status != 201) throw std::runtime_error("saving data failed");
    }
    // Written out by hand because StalledReader sends raw bytes over its own socket.
    const std::string request = "GET /clients/bench/data HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                token + "\r\n\r\n";
    // Waits 1.5 seconds so the server can release what the last request used, then reads its
    // memory.
    auto settle = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return server.rss_mib();
    };
    // Fetched once before any baseline: memory the server keeps after its first such answer then
    // counts as idle, not as the cost of a reader.
    auto whole = client.Get("/clients/bench/data", auth);
    if (!whole || whole->status != 200) throw std::runtime_error("listing failed");
    figures.answer_mb = static_cast<double>(whole->body.size()) / 1e6;
    figures.idle_mib = settle();
    {
      // The peer: one reader that reads the whole answer.
      double peak = figures.idle_mib;
      std::atomic<bool> reading{true};
      std::thread sampler([&] {
        while (reading) {
          peak = std::max(peak, server.rss_mib());
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
      client.Get("/clients/bench/data", auth);
      reading = false;
      // The sampler writes peak until it is joined, so the difference is taken after this.
      sampler.join();
      figures.one_reader_extra_mib = peak - figures.idle_mib;
    }
    // A new baseline, so that whatever the single reader left behind is not charged to the stalled
    // ones.
    figures.idle_mib = settle();
    // Held by pointer, as StalledReader can be neither copied nor moved.
    std::vector<std::unique_ptr<StalledReader>> stalled;
    double peak = figures.idle_mib;
    std::vector<double> latencies;
    for (int i = 0; i < readers; ++i) stalled.push_back(std::make_unique<StalledReader>(server.port, request));
    httplib::Client health("127.0.0.1", server.port);
    health.set_read_timeout(30, 0);
    // The readers stay connected for five seconds while this thread alternates between sampling
    // memory and probing health.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
      peak = std::max(peak, server.rss_mib());
      const auto start = Clock::now();
      auto probe = health.Get("/health");
      latencies.push_back(probe && probe->status == 200
                              ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                              : 30'000.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    figures.peak_mib = peak;
    figures.p99_ms = percentile(latencies, 0.99);
    // Closes all the stalled connections, so that the next settle shows how much memory the server
    // gives back.
    stalled.clear();
    figures.after_mib = settle();
  }
  fs::remove_all(dir);
  return figures;
}

void print(const Figures& f) {
  std::printf("  %3d stream(s): completed %d/%d in %.1f s; health p50 %.1f ms, p99 %.1f ms (%zu probes); "
              "peak memory %.0f MiB\n",
              f.streams, f.completed, f.streams, f.seconds, f.p50_ms, f.p99_ms, f.probes, f.peak_mib);
}

}  // namespace

// The single stream runs first as the yardstick for the ratios. Both targets are only printed; the
// exit code is 0 when all streams of the large run completed, 1 when some did not or an error was
// thrown, and 2 for a missing argument.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: server_load_bench <sagewell-server> [streams]\n";
    return 2;
  }
  const std::string binary = argv[1];
  const int streams = argc > 2 ? std::stoi(argv[2]) : 200;
  try {
    std::printf("server load benchmark (fast pacing, loopback)\n");
    const auto single = measure(binary, 1);
    print(single);
    const auto many = measure(binary, streams);
    print(many);
    // A ratio is printed as 0 when its divisor is 0, for example when no memory figure could be
    // read.
    std::printf("  ratio %d/1: health p99 x%.2f, peak memory x%.2f\n", streams,
                single.p99_ms > 0 ? many.p99_ms / single.p99_ms : 0.0,
                single.peak_mib > 0 ? many.peak_mib / single.peak_mib : 0.0);
    const bool target = many.p99_ms < 100.0 && many.completed == many.streams;
    std::printf("  target (all complete, health p99 under 100 ms at %d streams): %s\n", streams,
                target ? "met" : "NOT met");

    const auto stall = measure_stalled_readers(binary, 20);
    const double extra = stall.peak_mib - stall.idle_mib;
    std::printf("  %d readers that never read a %.1f MB answer: idle %.0f MiB, peak %.0f MiB (+%.1f MiB), "
                "%.0f MiB after they closed; health p99 %.1f ms\n",
                stall.readers, stall.answer_mb, stall.idle_mib, stall.peak_mib, extra, stall.after_mib, stall.p99_ms);
    std::printf("  ratio %d stalled/1 reading reader: extra memory x%.2f (+%.1f MiB for the one that reads)\n",
                stall.readers, stall.one_reader_extra_mib > 0 ? extra / stall.one_reader_extra_mib : 0.0,
                stall.one_reader_extra_mib);
    const bool stall_target = extra < 64.0 && stall.p99_ms < 100.0;
    std::printf("  target (under 64 MB extra for %d stalled readers, health p99 under 100 ms): %s\n", stall.readers,
                stall_target ? "met" : "NOT met");
    return many.completed == many.streams ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "server_load_bench: " << e.what() << "\n";
    return 1;
  }
}
