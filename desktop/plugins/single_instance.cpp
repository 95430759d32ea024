/*
 * Keeps one running copy per user and app. acquire makes sure the folder is private, takes an
 * exclusive flock on a lock file and then tries the app's Unix socket. If a same-user copy
 * answers, this launch (working folder and arguments, NUL-separated) is sent to it and acquire
 * returns null. Otherwise any stale socket file is removed and a new socket is bound. The returned
 * SingleInstance's Listener accepts connections on the GLib main loop and reads each one until the
 * peer closes or a timeout fires, then decodes it and passes it to the second-launch callback.
 */
#include "desktop/single_instance.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib-unix.h>
#include <glib.h>

#include "desktop/error.hpp"
#include "desktop/log.hpp"

namespace desktop {

namespace fs = std::filesystem;

namespace {

// A hand-over is a few paths and URLs; anything larger is not one of ours.
constexpr std::size_t kMaxMessage = 1 << 20;
// Each accepted connection is closed if it has not finished within this many milliseconds.
constexpr guint kReadTimeoutMs = 5000;

// Move-only owner of a descriptor, closed on destruction. Move assignment swaps, so the previous
// descriptor is closed when the moved-from object dies.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership without closing; whoever takes the number must close it.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Reads errno right away, so it must be called before anything else can change errno.
[[noreturn]] void fail_errno(const std::string& what) {
    throw Error(what + ": " + std::strerror(errno));
}

// lstat, not stat, so a symlink at dir is seen as a link and refused rather than followed. EEXIST
// is tolerated in case another launch makes the folder between lstat and mkdir; the second lstat
// checks whatever is there by then.
void ensure_private_dir(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) fail_errno("cannot inspect the instance folder " + dir.string());
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            fail_errno("cannot make the instance folder " + dir.string());
        if (::lstat(dir.c_str(), &st) != 0)
            fail_errno("cannot inspect the instance folder " + dir.string());
    }
    // Someone else's folder (or a link planted in /tmp) would let another user answer as the
    // running copy, or read what a second launch hands over.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw Error("the instance folder " + dir.string() +
                    " is not a private folder of this user");
}

// SO_PEERCRED gives the credentials of the process at the other end of a connected Unix socket. A
// failed query counts as another user.
bool peer_is_same_user(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

// sun_path must hold the path plus its NUL, so a path of sizeof sun_path bytes or more is refused
// rather than truncated.
sockaddr_un socket_address(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    if (s.size() >= sizeof addr.sun_path) throw Error("the instance socket path is too long: " + s);
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return addr;
}

// Wire format: cwd, then each argument, each followed by a NUL. For example, cwd "/home" with args
// {"app","x"} gives "/home\0app\0x\0".
std::string encode(const Launch& launch) {
    std::string out;
    out.append(launch.cwd).push_back('\0');
    for (const auto& a : launch.args) out.append(a).push_back('\0');
    return out;
}

// The message must end in a NUL, so every find below hits one and end is never npos. The nonempty
// check guarantees a cwd field. "/a\0\0" decodes to cwd "/a" and one empty argument.
std::optional<Launch> decode(const std::string& message) {
    if (message.empty() || message.back() != '\0') return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < message.size()) {
        auto end = message.find('\0', start);
        fields.emplace_back(message, start, end - start);
        start = end + 1;
    }
    Launch launch;
    launch.cwd = fields.front();
    launch.args.assign(fields.begin() + 1, fields.end());
    return launch;
}

// MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE; the error comes back as EPIPE
// and throws. After a partial send, the loop continues from where it stopped.
void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno("cannot hand the launch to the running copy");
        }
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Runs on the GLib main loop. It owns the listening socket and its accept watch, plus each open
// connection keyed by its descriptor number.
struct SingleInstance::Listener {
    // One accepted connection holds the bytes read so far and two GLib source ids, for its read
    // watch and its timeout. Each id is 0 when that source is gone.
    struct Connection {
        Fd fd;
        std::string message;
        guint watch = 0;
        guint timeout = 0;
    };

    Fd fd;
    guint watch = 0;
    OnSecond on_second;
    std::map<int, std::unique_ptr<Connection>> connections;

    // Removes every source before the descriptors close, so no callback can run later with a
    // dangling self pointer.
    ~Listener() {
        for (auto& [_, c] : connections) drop_sources(*c);
        if (watch) g_source_remove(watch);
    }

    // Zeroing the ids keeps a later call from removing the same source twice.
    static void drop_sources(Connection& c) {
        if (c.watch) g_source_remove(c.watch);
        if (c.timeout) g_source_remove(c.timeout);
        c.watch = c.timeout = 0;
    }

    // Erasing destroys the Connection, which closes its descriptor. Unknown keys are ignored.
    void close_connection(int fd_key) {
        auto it = connections.find(fd_key);
        if (it == connections.end()) return;
        drop_sources(*it->second);
        connections.erase(it);
    }

    // The listener is nonblocking, so the loop accepts every pending connection and stops when
    // accept4 fails. A connection from another user is closed by conn's destructor on continue.
    static gboolean on_accept(gint, GIOCondition, gpointer self_ptr) {
        auto* self = static_cast<Listener*>(self_ptr);
        for (;;) {
            Fd conn(::accept4(self->fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (conn.get() < 0) break;
            if (!peer_is_same_user(conn.get())) {
                log::logger("desktop::single_instance")
                    ->warn("refused a hand-over from another user");
                continue;
            }
            auto c = std::make_unique<Connection>();
            // The descriptor number serves as the map key and as the timeout's key. It stays
            // unique while the Connection holds the descriptor open.
            int key = conn.get();
            c->fd = std::move(conn);
            c->watch = g_unix_fd_add(key, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                     &Listener::on_readable, self);
            // Heap context that the destroy notify frees when the timeout source goes, whether the
            // timeout fired or drop_sources removed it.
            auto* timeout_ctx = new std::pair<Listener*, int>(self, key);
            c->timeout = g_timeout_add_full(
                G_PRIORITY_DEFAULT, kReadTimeoutMs,
                [](gpointer p) -> gboolean {
                    auto [listener, k] = *static_cast<std::pair<Listener*, int>*>(p);
                    auto it = listener->connections.find(k);
                    if (it != listener->connections.end()) {
                        it->second->timeout = 0;  // this source ends by returning REMOVE
                        listener->close_connection(k);
                    }
                    return G_SOURCE_REMOVE;
                },
                timeout_ctx, [](gpointer p) { delete static_cast<std::pair<Listener*, int>*>(p); });
            self->connections.emplace(key, std::move(c));
        }
        return G_SOURCE_CONTINUE;
    }

    // Drains the socket until EAGAIN. A read of 0 means the peer shut down writing, which ends the
    // message.
    static gboolean on_readable(gint fd, GIOCondition, gpointer self_ptr) {
        auto* self = static_cast<Listener*>(self_ptr);
        auto it = self->connections.find(fd);
        if (it == self->connections.end()) return G_SOURCE_REMOVE;
        Connection& c = *it->second;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                c.message.append(buffer, static_cast<std::size_t>(n));
                // Once the message passes kMaxMessage, the connection is dropped without decoding.
                if (c.message.size() > kMaxMessage) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            if (n == 0) {
                auto launch = decode(c.message);
                c.watch = 0;  // this source ends by returning REMOVE
                self->close_connection(fd);
                // Delivered after the connection is erased, so the handler cannot see or disturb
                // its state. A message that fails to decode is dropped without a log line.
                if (launch) self->deliver(std::move(*launch));
                return G_SOURCE_REMOVE;
            }
            break;
        }
        // A read error or an oversized message.
        c.watch = 0;
        self->close_connection(fd);
        return G_SOURCE_REMOVE;
    }

    // Exceptions from the handler are logged and swallowed rather than unwinding through a GLib
    // callback.
    void deliver(Launch launch) {
        try {
            if (on_second) on_second(std::move(launch));
        } catch (const std::exception& e) {
            log::logger("desktop::single_instance")
                ->error("the second-launch handler failed: {}", log::escaped(e.what()));
        }
    }
};

// When XDG_RUNTIME_DIR is set, that folder itself is used. Otherwise the folder is a per-user one
// under /tmp named by app id and effective uid, such as "app-1000", which acquire checks for
// privacy.
fs::path SingleInstance::default_dir(const std::string& app_id) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return fs::path(runtime);
    return fs::path("/tmp") / (app_id + "-" + std::to_string(::geteuid()));
}

// If current_path fails, cwd is left empty instead of throwing.
Launch SingleInstance::current_launch(int argc, char** argv) {
    Launch launch;
    for (int i = 0; i < argc; ++i) launch.args.emplace_back(argv[i]);
    std::error_code ec;
    launch.cwd = fs::current_path(ec).string();
    return launch;
}

// Returns null when the launch was handed to a running copy, or a SingleInstance when this process
// now owns the socket. Any failure throws Error.
std::unique_ptr<SingleInstance> SingleInstance::acquire(const fs::path& dir,
                                                        const std::string& app_id,
                                                        const Launch& self, OnSecond on_second) {
    ensure_private_dir(dir);
    fs::path socket_path = dir / (app_id + ".sock");
    fs::path lock_path = dir / (app_id + ".lock");
    sockaddr_un addr = socket_address(socket_path);

    // O_NOFOLLOW refuses a lock path that is a symlink. The exclusive lock serializes launches, so
    // two copies starting together cannot both find no listener and both bind.
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) fail_errno("cannot open the instance lock " + lock_path.string());
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) fail_errno("cannot take the instance lock");
    }
    // The lock is released when `lock` closes, on every path out of here.

    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) fail_errno("cannot make the instance socket");
    // A successful connect means a copy is listening.
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        if (!peer_is_same_user(sock.get()))
            throw Error("the instance socket belongs to another user");
        send_all(sock.get(), encode(self));
        ::shutdown(sock.get(), SHUT_WR);
        return nullptr;
    }
    // ECONNREFUSED means a socket file exists with no listener, and ENOENT means there is no file.
    // Any other error stops here.
    if (errno != ECONNREFUSED && errno != ENOENT) fail_errno("cannot reach the running copy");

    // Nobody listens: a socket file left by a copy that died is replaced.
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT)
        fail_errno("cannot remove the stale instance socket");
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0) fail_errno("cannot make the instance socket");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        fail_errno("cannot bind the instance socket");
    // Up to 16 hand-overs can wait to be accepted.
    if (::listen(listener.get(), 16) != 0) fail_errno("cannot listen on the instance socket");
    // The listening descriptor moves into the SingleInstance. The lock closes when this function
    // returns, so the flock is released only after bind and listen, and the next launch finds the
    // listener.
    return std::unique_ptr<SingleInstance>(
        new SingleInstance(socket_path, listener.release(), std::move(on_second)));
}

SingleInstance::SingleInstance(fs::path socket_path, int listen_fd, OnSecond on_second)
    : socket_path_(std::move(socket_path)), listener_(std::make_unique<Listener>()) {
    listener_->fd = Fd(listen_fd);
    listener_->on_second = std::move(on_second);
    // The watch's user data is the Listener's address, which stays fixed because the Listener is
    // held on the heap.
    listener_->watch = g_unix_fd_add(listen_fd, G_IO_IN, &Listener::on_accept, listener_.get());
}

// The Listener goes first, removing its sources and closing the socket; then the socket file is
// unlinked.
SingleInstance::~SingleInstance() {
    listener_.reset();
    ::unlink(socket_path_.c_str());
}

}  // namespace desktop

namespace desktop::plugins {

Plugin single_instance(OnSecondLaunch on_second) {
    Plugin p;
    p.name = "single-instance";
    // The holder is shared with setup, so the SingleInstance outlives setup and keeps listening as
    // long as the closure lives.
    auto holder = std::make_shared<std::unique_ptr<SingleInstance>>();
    p.setup = [holder, on_second](App& app) {
        const std::string& id = app.identity().identifier;
        Launch self;
        self.args = app.args();
        std::error_code ec;
        self.cwd = std::filesystem::current_path(ec).string();
        // The callback captures the app by address, not by copy.
        App* app_ptr = &app;
        try {
            *holder = SingleInstance::acquire(SingleInstance::default_dir(id), id, self,
                                              [app_ptr, on_second](Launch launch) {
                                                  if (on_second)
                                                      on_second(*app_ptr, std::move(launch));
                                              });
        } catch (const Error& e) {
            // Without the socket this copy still runs; it just cannot be found by later ones.
            log::logger("desktop::single_instance")
                ->error("single instance unavailable: {}", e.what());
            return;
        }
        // Null means the running copy received this launch, so logs are flushed and this process
        // exits with status 0 from inside setup.
        if (!*holder) {
            log::flush();
            std::exit(0);
        }
    };
    return p;
}

}  // namespace desktop::plugins
