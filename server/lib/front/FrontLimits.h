#pragma once
#include <cstddef>

namespace citydrive::server {

// What the HTTP front accepts from a client, each counted on the bytes and
// the time actually received; `serve` offers every one as an option.
struct FrontLimits {
    // A request body, chunked or not; a larger one is answered 413 as soon as
    // the excess arrives.
    std::size_t maxBodyBytes = std::size_t{64} * 1024;
    // The request line and header fields together, and the number of fields.
    std::size_t maxHeaderBytes = std::size_t{16} * 1024;
    std::size_t maxHeaderFields = 64;
    // From the first byte of a request (or the TLS handshake) to its last;
    // a slower sender is answered 408 and dropped.
    int requestSeconds = 10;
    // A connection waiting for its next request holds no worker, only a
    // socket; after this it is closed.
    int idleSeconds = 5;
    // Open connections in all and from one client address; beyond either a
    // new connection is answered 503 and closed.
    std::size_t maxConnections = 10000;
    std::size_t maxConnectionsPerAddress = 256;
    // On stop, how long requests in flight may take to finish.
    int stopSeconds = 10;
    // Threads that run the handlers and threads that move the bytes. A
    // handler holds its worker while it waits for its durable commit (or a
    // password hash), and only the writes of handlers waiting at once can
    // share a commit: so there are as many workers as one commit holds.
    int workers = 256;
    // With two, 32 clients posting scores found them busy: a request waited
    // ~100 µs to be read and its answer ~50 µs to be written, against ~65
    // and ~35 with four.
    int ioThreads = 4;
    // Threads that run the processor work of TLS handshakes (the key
    // exchange and the signature), so that a flood of new connections does
    // not hold up the reads and writes of established ones. 0: the I/O
    // threads run them.
    int handshakeThreads = 2;
    // 0: no limit. 1: every connection is closed after its answer.
    int requestsPerConnection = 0;
    // Refused connections held while their 503 goes out; beyond this they
    // are cut at once. Each holds a descriptor for up to a second.
    std::size_t maxRefusedInFlight = 1024;
};

}  // namespace citydrive::server
