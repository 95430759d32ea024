// An https front for the tests' HttpServer, on 127.0.0.1: it takes TLS connections with a
// self-signed certificate for 127.0.0.1 made when it starts, hands each request to the server
// behind it over plain HTTP and the answer back, one connection at a time. The certificate's
// PEM file is what a client under test is given to trust; nothing else trusts it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace desktop_test {

// All setup runs in the constructor before the serving thread starts: the certificate and its PEM
// file exist, the context holds them and the listener has its port, so a client may connect as
// soon as construction returns.
class TlsFront {
  public:
    // Serves in front of 127.0.0.1:`backend_port`; writes its certificate to `certificate`.
    TlsFront(int backend_port, std::filesystem::path certificate)
        : backend_port_(backend_port), certificate_(std::move(certificate)) {
        // The certificate and key have to exist before the context is made, because the context is
        // loaded with both, and the PEM file is written here before any connection can be served.
        make_certificate();
        ctx_.reset(SSL_CTX_new(TLS_server_method()));
        if (!ctx_ || SSL_CTX_use_certificate(ctx_.get(), cert_.get()) != 1 ||
            SSL_CTX_use_PrivateKey(ctx_.get(), key_.get()) != 1)
            throw std::runtime_error("the test's TLS context could not be made");
        // The address is left with port 0, so bind takes a free port from the system;
        // listen_on_loopback writes that port into port_, which origin() reports.
        listener_ = listen_on_loopback(port_);
        // The thread reads listener_, ctx_ and backend_port_, so it is started only after all
        // three are set.
        thread_ = std::thread([this] { serve(); });
    }

    ~TlsFront() {
        // serve() looks at stop_ at least every 50 ms and between connections; join waits for that
        // before the listener is closed, so the thread is no longer polling it.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    // The host is the IP address the certificate names in its subject alternative name, so a
    // client checking the host against the certificate accepts this origin.
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& certificate() const { return certificate_; }

  private:
    // One deleter type for all four OpenSSL handles; overloading on the pointer type picks the
    // matching free function.
    struct Free {
        void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
        void operator()(X509* p) const { X509_free(p); }
        void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
        void operator()(SSL* p) const { SSL_free(p); }
    };

    static int listen_on_loopback(int& port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // getsockname reads back the port the system chose; ntohs turns it from network to host
        // order.
        port = ntohs(addr.sin_port);
        return fd;
    }

    void make_certificate() {
        key_.reset(EVP_EC_gen("P-256"));
        cert_.reset(X509_new());
        X509* x = cert_.get();
        if (!key_ || !x) throw std::runtime_error("the test's certificate could not be made");
        // The version field counts from zero, so 2 marks an X.509 v3 certificate, which the
        // extensions below need.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from one minute back, so a small clock difference does not reject it, until one
        // hour ahead.
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, key_.get());
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, and the extension context names x as both issuer
        // and subject, making the certificate self-issued.
        X509_set_issuer_name(x, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            if (!ext) throw std::runtime_error("the test's certificate could not be made");
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        if (X509_sign(x, key_.get(), EVP_sha256()) == 0)
            throw std::runtime_error("the test's certificate could not be signed");
        // Only the certificate goes to the file; the private key stays in memory.
        FILE* out = std::fopen(certificate_.c_str(), "w");
        if (!out) throw std::runtime_error("the test's certificate could not be written");
        PEM_write_X509(out, x);
        std::fclose(out);
    }

    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // A 50 ms poll keeps the loop returning to stop_ while no client connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Every read and write of a connection ends within seconds, whatever the peer does.
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            // Connections are handled one at a time on this thread, so a stalled peer holds the
            // next one back for at most its 5 s read and write limits.
            relay(fd);
            ::close(fd);
            // Empties this thread's OpenSSL error queue, so errors from a failed handshake do not
            // carry over to the next connection.
            ERR_clear_error();
        }
    }

    // One request (a head, no body: the updater only GETs) in through TLS, out to the backend;
    // the backend's whole answer (it closes the connection) back through TLS.
    void relay(int fd) {
        std::unique_ptr<SSL, Free> ssl(SSL_new(ctx_.get()));
        // A failed handshake just returns; serve closes the socket.
        if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) return;
        std::string request;
        char buf[4096];
        // Reads until the blank line that ends the head; the size check comes before each read, so
        // the request may pass 65536 by up to one buffer.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = SSL_read(ssl.get(), buf, sizeof buf);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        int back = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{5, 0};
        ::setsockopt(back, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(backend_port_));
        std::string answer;
        // The backend is asked only when the whole request went out in one send; otherwise answer
        // stays empty.
        if (::connect(back, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(back, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
            // Reads until the backend closes or its 5 s receive limit runs out.
            for (;;) {
                ssize_t n = ::recv(back, buf, sizeof buf, 0);
                if (n <= 0) break;
                answer.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(back);
        // An empty answer writes nothing, so the client sees only the TLS close.
        if (!answer.empty()) SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl.get());
    }

    int backend_port_;
    std::filesystem::path certificate_;
    std::unique_ptr<EVP_PKEY, Free> key_;
    std::unique_ptr<X509, Free> cert_;
    std::unique_ptr<SSL_CTX, Free> ctx_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it on another thread while serve reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace desktop_test
