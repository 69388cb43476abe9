// Feeds arbitrary bytes as an FTP server in active mode: the control replies
// and the file it sends on the data connection. The input is a 2-byte
// big-endian length, that many bytes of control replies (sent as the
// conversation starts), then the file. A pretend server on loopback answers
// the client's PORT by connecting to the port it names on 127.0.0.1 and
// sending the file; the client takes the data connection and reads it
// through the stream buffer to the size that the RETR reply announced.
#include "ftp_client.h"
#include "melvox.h"
#include "net_fuzz_support.h"
#include "net_reporter.h"
#include "stream_buffer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The port that "PORT h1,h2,h3,h4,p1,p2" names, or 0.
uint16_t named_port(const std::string& command)
{
    int numbers[6];
    if (std::sscanf(command.c_str(), "PORT %d,%d,%d,%d,%d,%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                    &numbers[4], &numbers[5]) != 6)
        return 0;
    return uint16_t(numbers[4] << 8 | numbers[5]);
}

// Sends the replies, then reads commands until the client closes; the file
// goes to the first data port named.
void serve(int control, std::string_view replies, std::string_view file, std::promise<void> sent)
{
    melvox::net::send_all(control, replies.data(), replies.size());
    shutdown(control, SHUT_WR); // no reply is waited for that will not come
    std::string command;
    bool data_sent = false;
    while (fuzzing::readUntil(control, "\r\n", &command)) {
        uint16_t port = named_port(command);
        if (port == 0 || data_sent)
            continue;
        int data = fuzzing::connectLoopback(port);
        if (data >= 0) {
            fuzzing::widenBuffers(data);
            melvox::net::send_all(data, file.data(), file.size());
            close(data);
        }
        data_sent = true;
        sent.set_value();
    }
    if (!data_sent)
        sent.set_value();
    close(control);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace melvox::net;
    if (size < 2 || size > 65536)
        return 0;
    size_t control_length = std::min<size_t>(size - 2, size_t(data[0] << 8 | data[1]));
    std::string_view replies(reinterpret_cast<const char*>(data) + 2, control_length);
    std::string_view file(reinterpret_cast<const char*>(data) + 2 + control_length, size - 2 - control_length);

    uint16_t port = 0;
    int listener = fuzzing::listenLoopback(&port);
    if (listener < 0)
        return 0;
    net_connection conn;
    conn.control = fuzzing::connectLoopback(port);
    int server_end = conn.control >= 0 ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    if (server_end < 0)
        return 0;
    fuzzing::widenBuffers(server_end);
    std::promise<void> sent;
    std::future<void> file_sent = sent.get_future();
    std::thread server(serve, server_end, replies, file, std::move(sent));

    ftp_settings settings;
    settings.reply_timeout = 1000;
    settings.accept_timeout = 1000;
    settings.connect_timeout = 1000;
    url target;
    parse_url("ftp://user:pass@127.0.0.1/song.mp3", &target);
    int32_t length = 0;
    if (ftp_converse(conn, target, &length, settings, silent_reporter()) == 0) {
        if (conn.stream == no_socket || length < 0)
            __builtin_trap();
        // The whole file is in the data connection before it is read.
        file_sent.wait_for(std::chrono::seconds(1));
        stream_settings stream = fuzzing::smallStreamSettings();
        stream_buffer ring;
        if (ring.allocate(stream) == 0) {
            ring.set_stall_limit(1000);
            ring.start_stream(uint64_t(length));
            fuzzing::readStream(ring, stream, conn);
        }
    }
    conn.close(); // ends the server's command loop
    server.join();
    return 0;
}
