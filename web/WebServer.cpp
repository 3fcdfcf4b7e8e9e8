/*
 * Sets up the HTTP server and its routes, and runs it on a thread of its own. The constructor sets
 * the worker queue, timeouts and size limits, then registers the routes. start binds and then
 * listens, and stop ends the listener and joins the thread. Each route takes the current clock and
 * station status at request time. The data routes go through send, which adds the shared headers
 * and streams long bodies; the pages, assets and metrics set their own headers.
 */
#include "web/WebServer.h"

#include <httplib.h>

#include "archive/ArchiveLayout.h"
#include "web/BoundedTaskQueue.h"
#include "web/MetricsText.h"
#include "web/NetworkOverview.h"
#include "web/PageAssets.h"

namespace zuva::web {

namespace {

// Pages load nothing from elsewhere: scripts, styles and data come from this server.
constexpr std::size_t kStreamFrom = 64 * 1024;

// Images may also come as data: URIs; everything else is limited to this origin or refused.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:";

void text(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-cache");
    res.set_content(body, WebResponse::kText);
}

}  // namespace

WebServer::WebServer(Options options, Status status, Clock clock, Log log)
    : options_(std::move(options)), status_(std::move(status)), clock_(std::move(clock)), log_(std::move(log)),
      archive_(options_.archive), data_(archive_, options_.network), server_(std::make_unique<httplib::Server>()) {
    // httplib calls this factory when it starts serving. Both sizes are raised to at least 1, so a
    // zero or negative setting still gives one worker and one waiting slot. The stopping_ flag is
    // passed as a callable so the queue reads its current value.
    server_->new_task_queue = [this] {
        return new BoundedTaskQueue(static_cast<std::size_t>(std::max(1, options_.threads)),
                                    static_cast<std::size_t>(std::max(1, options_.maxWaiting)), log_,
                                    [this] { return stopping_.load(); });
    };
    server_->set_read_timeout(options_.readTimeoutSeconds, 0);
    server_->set_write_timeout(options_.writeTimeoutSeconds, 0);
    server_->set_keep_alive_timeout(5);
    server_->set_keep_alive_max_count(100);
    // Caps request bodies at 64 KiB.
    server_->set_payload_max_length(64 * 1024);
    server_->set_tcp_nodelay(true);
    data_.setLog(log_);
    routes();
}

WebServer::~WebServer() { stop(); }

// The answer is taken by value so its body can be moved out below.
void WebServer::send(httplib::Response& res, WebResponse answer) const {
    res.status = answer.status;
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Cache-Control", answer.cacheControl);
    res.set_header("X-Content-Type-Options", "nosniff");
    // With a 10 KiB answer, the body goes in as one string; with an answer of 64 KiB or more, it
    // is streamed.
    if (answer.body.size() < kStreamFrom) {
        res.set_content(answer.body.text(), answer.contentType.c_str());
        return;
    }
    // A long answer goes out piece by piece from where it was made or cached, each piece
    // in one write, without another copy into the response.
    auto body = std::make_shared<const ResponseBody>(std::move(answer.body));
    res.set_content_provider(body->size(), answer.contentType.c_str(),
                             [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return body->write(offset, length, [&sink](const char* d, std::size_t n) {
                                     return sink.write(d, n);
                                 });
                             });
}

void WebServer::routes() {
    httplib::Server& s = *server_;
    const auto data = [this](const httplib::Request& req, httplib::Response& res) {
        send(res, data_.data(req.params, clock_(), req.target));
    };
    // httplib matches paths exactly, so both spellings are registered.
    s.Get("/ws/data/", data);
    s.Get("/ws/data", data);
    const auto observatories = [this](const httplib::Request&, httplib::Response& res) { send(res, data_.observatories()); };
    s.Get("/ws/observatories/", observatories);
    s.Get("/ws/observatories", observatories);
    // This takes a three-letter code with an optional trailing slash and passes it on as given.
    s.Get(R"(/ws/observatories/([A-Za-z]{3})/?)", [this](const httplib::Request& req, httplib::Response& res) {
        send(res, data_.observatory(req.matches[1].str()));
    });
    // Metrics skip send, so they carry no CORS or nosniff header.
    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        const Overview o = NetworkOverview::build(archive_, status_(), clock_());
        res.set_header("Cache-Control", "no-cache");
        res.set_content(MetricsText::render(o), MetricsText::kContentType);
    });
    s.Get("/api/stations", [this](const httplib::Request&, httplib::Response& res) {
        const Overview o = NetworkOverview::build(archive_, status_(), clock_());
        WebResponse answer;
        answer.contentType = WebResponse::kJson;
        answer.body = NetworkOverview::json(o, options_.title);
        send(res, answer);
    });
    const auto page = [](httplib::Response& res, const std::string& html) {
        res.set_header("Cache-Control", "no-cache");
        res.set_header("Content-Security-Policy", kPagePolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(html, "text/html; charset=utf-8");
    };
    s.Get("/", [this, page](const httplib::Request&, httplib::Response& res) {
        page(res, PageAssets::statusPage(options_.title));
    });
    s.Get(R"(/station/([A-Za-z]{3}))", [this, page](const httplib::Request& req, httplib::Response& res) {
        // The station code is uppercased before it reaches the page; the observatory route above
        // does not do this.
        page(res, PageAssets::stationPage(options_.title, archive::ArchiveLayout::upper(req.matches[1].str())));
    });
    s.Get("/assets/zuva.js", [](const httplib::Request&, httplib::Response& res) {
        // Assets may be cached for five minutes.
        res.set_header("Cache-Control", "max-age=300");
        res.set_content(std::string(PageAssets::script()), "text/javascript; charset=utf-8");
    });
    s.Get("/assets/zuva.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "max-age=300");
        res.set_content(std::string(PageAssets::style()), "text/css; charset=utf-8");
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // A body a route already set is kept; only empty error answers get this text, and a 404
        // also names the data service.
        if (res.body.empty()) {
            res.set_header("Cache-Control", "no-cache");
            res.set_content("Error " + std::to_string(res.status) +
                                (res.status == 404 ? ": no such page; the data service is at /ws/data/\n" : "\n"),
                            WebResponse::kText);
        }
    });
    s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            // Rethrowing recovers the message; exceptions not derived from std::exception keep
            // "unknown error".
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        log_("Request " + req.path + " failed: " + what);
        text(res, 500, "Error 500: " + what + "\n");
    });
}

bool WebServer::start(std::string& problem) {
    // With port 0, httplib picks a free port and returns it; otherwise the bind result becomes the
    // configured port or -1.
    const int port = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                                        : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port <= 0) {
        // For port 0 the message names port 0, not a real port.
        problem = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) +
                  " (address in use or not on this machine)";
        return false;
    }
    // The port is stored before the thread starts, so port() is valid once start returns true.
    port_ = port;
    // listen_after_bind blocks this thread until the server is stopped.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void WebServer::stop() {
    // The flag is set before the server stops, so the queue can already see it while shutting
    // down.
    stopping_ = true;
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace zuva::web
