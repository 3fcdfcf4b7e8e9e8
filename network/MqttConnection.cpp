/*
 * Runs one MQTT client on its own thread. run() calls session() again and again, and each session
 * makes a fresh libmosquitto client, connects asynchronously and turns the loop's results into
 * Handler calls until the connection ends or stop() is asked for. The static callbacks get the
 * object back through the user pointer given to mosquitto_new, and they set the flags read by
 * isConnected and isSubscribed. When a session ends, its error is mapped to a Failure kind and a
 * log text and the client is destroyed; run() then waits a doubling pause while still calling
 * idle().
 */
#include "network/MqttConnection.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace zuva::network {

// Only the broker, the login, the TLS file and the client id come from the settings; the will,
// subscriptions and timings keep their defaults.
MqttConnection::Options MqttConnection::Options::from(const MqttSettings& settings) {
    Options o;
    o.host = settings.host;
    o.port = settings.port;
    o.username = settings.username;
    o.password = settings.password;
    o.caFile = settings.caFile;
    o.clientId = settings.clientId;
    return o;
}

namespace {

void initialiseLibrary() {
    static std::once_flag once;
    // call_once makes the library set-up happen once for all connections, whichever is constructed
    // first.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

MqttConnection::MqttConnection(Options options, Handler& handler) : options_(std::move(options)), handler_(handler) {
    initialiseLibrary();
}

MqttConnection::~MqttConnection() { stop(); }

void MqttConnection::start() {
    // A running thread is left alone; after stop() has joined it, start() makes a new one.
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void MqttConnection::stop() {
    {
        // Setting the flag under the mutex keeps pause() from checking it just before the notify
        // and then sleeping its full length.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MqttConnection::pause(std::chrono::milliseconds length) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns early once stopping_ is set, so stop() does not wait out a pause.
    wake_.wait_for(lock, length, [this] { return stopping_.load(); });
}

void MqttConnection::run() {
    std::chrono::milliseconds retry{500};
    while (!stopping_) {
        const bool wasConnected = session();
        if (stopping_) break;
        // With the default 10 s cap the pauses are 500, 1000, 2000, 4000, 8000 and then 10000 ms.
        // A session that got connected brings the next pause back to 500 ms.
        if (wasConnected) retry = std::chrono::milliseconds(500);
        // Waiting for the next try still serves the handler (it queues meanwhile).
        const auto until = std::chrono::steady_clock::now() + retry;
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            handler_.idle();
            pause(std::chrono::milliseconds(50));
        }
        retry = std::min(retry * 2, options_.maxRetryPause);
    }
}

std::string MqttConnection::describe(int rc) const {
    // With MOSQ_ERR_ERRNO the reason is in errno, not in the return code.
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

int MqttConnection::socketState(bool& up) const {
    const int fd = mosquitto_socket(mosq_);
    if (fd < 0) return 0;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // A peer address means the TCP connect has completed.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        up = true;
        return 0;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR returns and clears the socket's pending error, for example ECONNREFUSED.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) return error;
    // Not connected and no error left to fetch: still connecting, or the connect
    // failed and the library took the error (it does with TLS, and then spins until
    // the keep-alive time ends). A socket that polls as hung up or writable without a
    // peer has failed.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) return ECONNREFUSED;
    return 0;
}

std::string MqttConnection::noAnswer() const {
    // With the defaults, 15000 ms gives 15 s and the keep-alive gives 10 s, so the text says
    // "within 10 s".
    const auto seconds = std::min<long long>(options_.connectTimeout.count() / 1000, options_.keepAliveSeconds);
    return "accepts connections but does not answer: no answer from " + options_.host + ":" +
           std::to_string(options_.port) + " within " + std::to_string(seconds) + " s";
}

std::string MqttConnection::notTaken(long long seconds) const {
    return "cannot connect: " + options_.host + ":" + std::to_string(options_.port) +
           " did not take the connection within " + std::to_string(seconds) + " s";
}

std::string MqttConnection::tlsFailure() const {
    return "TLS handshake failed: the broker's certificate is not signed by the CA in " + options_.caFile +
           " or does not name " + options_.host;
}

bool MqttConnection::session() {
    mosq_ = mosquitto_new(options_.clientId.c_str(), options_.cleanSession, this);
    if (mosq_ == nullptr) {
        handler_.connectionFailed(Failure::Unreachable, "no MQTT client could be made: " + std::string(std::strerror(errno)));
        return false;
    }
    // These are reset for each attempt, since one object serves every session.
    connected_ = false;
    subscribed_ = false;
    subscriptionsOpen_ = 0;
    refusal_ = 0;
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttConnection::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttConnection::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttConnection::onPublish);
    mosquitto_message_callback_set(mosq_, &MqttConnection::onMessage);
    mosquitto_subscribe_callback_set(mosq_, &MqttConnection::onSubscribe);
    // Zero lifts the library's limit on messages in flight.
    mosquitto_max_inflight_messages_set(mosq_, 0);
    // A user name with an empty password logs in without a password.
    if (!options_.username.empty())
        mosquitto_username_pw_set(mosq_, options_.username.c_str(),
                                  options_.password.empty() ? nullptr : options_.password.c_str());
    // The will is sent with QoS 1.
    if (options_.will) {
        mosquitto_will_set(mosq_, options_.will->topic.c_str(), static_cast<int>(options_.will->payload.size()),
                           options_.will->payload.data(), 1, options_.will->retain);
    }
    bool wasConnected = false;
    // Every way out of the session destroys the client, so the next attempt starts from nothing.
    const auto finish = [this] {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        connected_ = false;
    };
    if (!options_.caFile.empty()) {
        int rc = mosquitto_tls_set(mosq_, options_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            handler_.connectionFailed(Failure::Tls, "the CA file " + options_.caFile + " cannot be used: " + describe(rc));
            finish();
            return false;
        }
    }
    int rc = mosquitto_connect_async(mosq_, options_.host.c_str(), options_.port, options_.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (rc == MOSQ_ERR_TLS) {
            handler_.connectionFailed(Failure::Tls, tlsFailure());
        } else {
            handler_.connectionFailed(Failure::Unreachable, "cannot connect: " + describe(rc));
        }
        finish();
        return false;
    }
    const auto began = std::chrono::steady_clock::now();
    bool tcpUp = false;  // the broker took the TCP connection
    while (!stopping_) {
        // Waits up to 50 ms for socket activity; the callbacks run inside this call, on this
        // thread.
        rc = mosquitto_loop(mosq_, 50, 1);
        // Latched, since connected_ can drop again before the loop ends.
        if (connected_) wasConnected = true;
        handler_.idle();
        // Any error ends the loop, and the reason is classified after it.
        if (rc != MOSQ_ERR_SUCCESS) break;
        if (!connected_ && !tcpUp) {
            // A refused TCP connect is told at once (with TLS the library would only
            // notice at the end of the keep-alive time).
            const int error = socketState(tcpUp);
            if (error != 0) {
                handler_.connectionFailed(Failure::Unreachable, std::string("cannot connect: ") + std::strerror(error));
                finish();
                return wasConnected;
            }
        }
        // The timeout applies only until a CONNACK is accepted; later silence is left to the
        // keep-alive.
        if (!connected_ && std::chrono::steady_clock::now() - began > options_.connectTimeout) {
            handler_.connectionFailed(Failure::Unreachable,
                                      tcpUp ? noAnswer() : notTaken(options_.connectTimeout.count() / 1000));
            finish();
            return wasConnected;
        }
    }
    if (stopping_) {
        if (connected_) {
            // What is in flight gets up to two seconds for its acknowledgement, then
            // the last words and the disconnect go out.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            handler_.idle();
            // Stops early when the handler reports settled, the connection drops or the loop
            // fails.
            while (connected_ && !handler_.settled() && std::chrono::steady_clock::now() < until &&
                   mosquitto_loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS) {
                handler_.idle();
            }
            if (connected_) {
                // closing() runs before the disconnect so that its messages leave ahead of it.
                handler_.closing();
                mosquitto_disconnect(mosq_);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                // Runs the loop up to 2 s more so that queued packets and the DISCONNECT are
                // written; it ends early when the loop reports an error.
                while (std::chrono::steady_clock::now() < end && mosquitto_loop(mosq_, 50, 1) == MOSQ_ERR_SUCCESS) {
                }
            }
        }
        finish();
        return wasConnected;
    }
    // CONNACK codes 4 and 5 of MQTT 3.1.1 mean a bad user name or password and not authorised. A
    // refusal is checked first, because it also ends the loop with an error.
    if (refusal_ == 4 || refusal_ == 5) {
        handler_.connectionFailed(Failure::Refused, "refused the login of user " + options_.username +
                                                        ": wrong user name or password, or not authorised");
    } else if (refusal_ != 0) {
        handler_.connectionFailed(Failure::Refused, std::string("refused the connection: ") +
                                                        mosquitto_connack_string(refusal_));
    } else if (rc == MOSQ_ERR_TLS) {
        handler_.connectionFailed(Failure::Tls, tlsFailure());
    } else if (wasConnected) {
        handler_.connectionFailed(Failure::Lost, "connection lost: " + describe(rc));
    } else if (rc == MOSQ_ERR_KEEPALIVE && tcpUp) {
        // The connection was taken but the broker let the keep-alive time pass in silence.
        handler_.connectionFailed(Failure::Unreachable, noAnswer());
    } else if (rc == MOSQ_ERR_KEEPALIVE) {
        handler_.connectionFailed(Failure::Unreachable, notTaken(options_.keepAliveSeconds));
    } else {
        handler_.connectionFailed(Failure::Unreachable, "cannot connect: " + describe(rc));
    }
    finish();
    return wasConnected;
}

int MqttConnection::publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
    // Outside a connected session there is no client to take the message.
    if (mosq_ == nullptr || !connected_) return -1;
    int mid = 0;
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                     retain);
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void MqttConnection::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* c = static_cast<MqttConnection*>(self);
    if (rc != 0) {
        // Only recorded here; session() reports it after its loop ends.
        c->refusal_ = rc;
        return;
    }
    c->connected_ = true;
    c->subscriptionsOpen_ = 0;
    // Only subscribe requests the library took are counted, and each then awaits its SUBACK in
    // onSubscribe.
    for (const auto& topic : c->options_.subscriptions)
        if (mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1) == MOSQ_ERR_SUCCESS) ++c->subscriptionsOpen_;
    // With none counted, the connection counts as subscribed at once, and handler.subscribed() is
    // not called.
    c->subscribed_ = c->subscriptionsOpen_ == 0;
    c->handler_.connected();
}

void MqttConnection::onDisconnect(mosquitto*, void* self, int) { static_cast<MqttConnection*>(self)->connected_ = false; }

void MqttConnection::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* c = static_cast<MqttConnection*>(self);
    // One SUBACK arrives per counted request, and the last one marks the connection subscribed.
    if (--c->subscriptionsOpen_ == 0) {
        c->subscribed_ = true;
        c->handler_.subscribed();
    }
}

void MqttConnection::onPublish(mosquitto*, void* self, int mid) { static_cast<MqttConnection*>(self)->handler_.published(mid); }

void MqttConnection::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    if (message == nullptr || message->topic == nullptr) return;
    // A negative length is taken as zero. The payload is copied with its length, so zero bytes
    // inside it are kept.
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(message->payloadlen > 0 ? message->payloadlen : 0));
    static_cast<MqttConnection*>(self)->handler_.message(message->topic, payload);
}

}  // namespace zuva::network
