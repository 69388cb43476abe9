// Feeds arbitrary bytes as the server side of an FTP control connection.
#include "connection.h"
#include "ftp_client.h"
#include "melvox.h"
#include "net_fuzz_support.h"
#include "net_reporter.h"

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace melvox::net;
    if (size < 1 || size > 65536)
        return 0;
    ftp_settings settings;
    settings.passive = data[0] & 1;
    settings.reply_timeout = 10;
    settings.accept_timeout = 0;
    settings.connect_timeout = 10;
    ++data;
    --size;
    std::string text(reinterpret_cast<const char*>(data), size);
    announced_size(text);
    passive_port(text);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    fuzzing::widenBuffers(pair[0]);
    fuzzing::widenBuffers(pair[1]);
    send_all(pair[0], data, size);
    shutdown(pair[0], SHUT_WR);

    url target;
    parse_url("ftp://user:pass@127.0.0.1/song.mp3", &target);
    net_connection conn;
    conn.control = pair[1];
    int32_t length = 0;
    int result = ftp_converse(conn, target, &length, settings, silent_reporter());
    if (result == 0 || length < 0)
        __builtin_trap(); // no data connection can be made from here
    close(pair[0]);
    return 0;
}
